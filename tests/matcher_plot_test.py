"""tools/matcher-plot: what it draws from a report (the series, not the
pixels), its reduction of long runs, and its answers to bad reports.

    python3 tests/matcher_plot_test.py
"""

import importlib.machinery
import importlib.util
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "matcher-plot")
_loader = importlib.machinery.SourceFileLoader("matcher_plot", TOOL)
_spec = importlib.util.spec_from_loader("matcher_plot", _loader)
plot = importlib.util.module_from_spec(_spec)
_loader.exec_module(plot)

# The bundled example's report: the buy side empty until the last message,
# both sides empty after the fourth.
FIVE = """QUOTE 0 0 - 5 101
QUOTE 0 0 - 8 101
TRADE 5 101
TRADE 1 101
QUOTE 0 0 - 2 101
QUOTE 0 0 - 0 99999
QUOTE 1 100 - 0 99999
""".splitlines(keepends=True)


def same(a, b):
    """Equal arrays, NaN matching NaN."""
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


def lines_of(axes):
    return {line.get_label(): line for line in axes.get_lines()}


class DrawnSeriesTest(unittest.TestCase):
    def test_a_small_report_is_drawn_point_for_point(self):
        figure = plot.draw(plot.picture_of(plot.parse_report(FIVE), 1200), 1200)
        prices, totals = figure.axes
        nan = math.nan
        drawn = lines_of(prices)
        self.assertTrue(same(drawn["best bid"].get_xdata(), [1, 2, 3, 4, 5]))
        # Empty sides are gaps, never their placeholder prices 0 and 99999.
        self.assertTrue(same(drawn["best bid"].get_ydata(), [nan, nan, nan, nan, 100]))
        self.assertTrue(same(drawn["best ask"].get_ydata(), [101, 101, 101, nan, nan]))
        # Both trades of message 3, at the resting price.
        (trades,) = prices.collections
        self.assertTrue(same(trades.get_offsets(), [[3, 101], [3, 101]]))
        drawn = lines_of(totals)
        self.assertTrue(same(drawn["total at best bid"].get_ydata(), [0, 0, 0, 0, 1]))
        self.assertTrue(same(drawn["total at best ask"].get_ydata(), [5, 8, 2, 0, 0]))

    def test_a_long_run_keeps_every_buckets_extremes(self):
        messages = 100000
        lines = []
        for i in range(messages):
            ask = 500 if i == 54321 else 100
            bid = 1 if i == 77777 else 90
            if i == 12345:
                lines.append("TRADE 1 3\n")
            lines.append(f"QUOTE 4 {bid} - 6 {ask}\n" if i != 99000 else "QUOTE 0 0 - 6 100\n")
        picture = plot.picture_of(plot.parse_report(lines), 400)
        self.assertEqual(len(picture.ask.y), 800)  # lowest and highest of 400 buckets
        # The one-message spikes survive, where sampling would drop them.
        self.assertEqual(np.nanmax(picture.ask.y), 500)
        self.assertEqual(np.nanmin(picture.bid.y), 1)
        self.assertEqual(list(picture.trade_points.y), [3])
        self.assertLess(abs(picture.trade_points.x[0] - 12346), messages / 400)
        # A one-message gap in a bucket with prices keeps the prices.
        self.assertFalse(np.isnan(picture.bid.y).any())


class BadReportTest(unittest.TestCase):
    def test_a_line_that_is_neither_names_its_number(self):
        for bad in ["HELLO 1 2\n", "QUOTE 1 2 3 4 5\n", "TRADE 1 x\n", "matcher: message 2: ...\n"]:
            with self.subTest(bad=bad):
                with self.assertRaisesRegex(plot.ReportError, "^line 3 is neither"):
                    plot.parse_report(FIVE[:2] + [bad] + FIVE[2:])

    def test_the_command_line(self):
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.txt")
            with open(report, "w") as f:
                f.writelines(FIVE)
            picture = os.path.join(work, "run.svg")
            run = subprocess.run([sys.executable, TOOL, report, "-o", picture],
                                 capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stderr), (0, ""))
            with open(picture) as f:
                self.assertIn("<svg", f.read())

            with open(report, "a") as f:
                f.write("HOLD\n")
            run = subprocess.run([sys.executable, TOOL, report, "-o", picture],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("line 8 is neither a TRADE nor a QUOTE line: 'HOLD'", run.stderr)

            open(report, "w").close()
            run = subprocess.run([sys.executable, TOOL, report], capture_output=True, text=True,
                                 cwd=work)
            self.assertEqual(run.returncode, 1)
            self.assertIn("the report is empty", run.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "run.png")))


if __name__ == "__main__":
    unittest.main()
