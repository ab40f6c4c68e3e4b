"""tools/matcher-plot: what it draws from a report (the series, not the
pixels), its reduction of long runs, its answers to bad reports, and what it
says under a Python without matplotlib.

    python3 tests/matcher_plot_test.py
"""

import math
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile
import unittest

import numpy as np

from tool_module import TOOLS, load_tool

TOOL = os.path.join(TOOLS, "matcher-plot")
plot = load_tool("matcher-plot", "matcher_plot")

nan = math.nan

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

# Both sides, a spread that changes, a side that empties, and trades of two
# messages, around the prices the market workload writes.
SPREAD = """QUOTE 3 99998 - 2 100001
QUOTE 3 99998 - 0 99999
TRADE 2 99998
TRADE 1 99998
QUOTE 7 99997 - 4 99998
TRADE 4 99998
QUOTE 7 99997 - 1 99999
""".splitlines(keepends=True)


def same(a, b):
    """Equal arrays, NaN matching NaN."""
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    return a.shape == b.shape and bool(np.all((a == b) | (np.isnan(a) & np.isnan(b))))


def per_message(values):
    """A series as drawn for a short run: each message's value at both
    edges of its own column."""
    return np.repeat(np.asarray(values, dtype=float), 2)


def lines_of(axes):
    return {line.get_label(): line for line in axes.get_lines()}


def bands_of(axes):
    return {band.get_label(): band for band in axes.collections if band.get_label()}


def drawn(report, width=1200):
    return plot.draw(plot.picture_of(plot.parse_report(report), width), width)


class DrawnSeriesTest(unittest.TestCase):
    def test_a_small_report_is_drawn_message_for_message(self):
        prices, spread, volume, totals = drawn(FIVE).axes
        edges = [0.5, 1.5, 1.5, 2.5, 2.5, 3.5, 3.5, 4.5, 4.5, 5.5]
        line = lines_of(prices)
        self.assertTrue(same(line["best bid"].get_xdata(), edges))
        # Empty sides are gaps, never their placeholder prices 0 and 99999.
        self.assertTrue(same(line["best bid"].get_ydata(), per_message([nan, nan, nan, nan, 100])))
        self.assertTrue(same(line["best ask"].get_ydata(), per_message([101, 101, 101, nan, nan])))
        # The two sides are never both there, so there is no spread to draw.
        self.assertTrue(np.isnan(lines_of(spread)["best ask \N{MINUS SIGN} best bid"]
                                 .get_ydata()).all())
        # Both trades of message 3, 5 and 1.
        line = lines_of(volume)["quantity traded by a message"]
        self.assertTrue(same(line.get_xdata(), edges))
        self.assertTrue(same(line.get_ydata(), per_message([0, 0, 6, 0, 0])))
        # The ask total is drawn downwards, so that neither side covers the other.
        line = lines_of(totals)
        self.assertTrue(same(line["total at best bid"].get_ydata(), per_message([0, 0, 0, 0, 1])))
        self.assertTrue(same(line["total at best ask"].get_ydata(),
                             per_message([-5, -8, -2, 0, 0])))
        # A short run draws no bands: a message's lowest is its highest.
        self.assertEqual(bands_of(prices), {})

    def test_spread_volume_and_totals_of_both_sides(self):
        prices, spread, volume, totals = drawn(SPREAD).axes
        self.assertTrue(same(lines_of(prices)["best bid"].get_ydata(),
                             per_message([99998, 99998, 99997, 99997])))
        self.assertTrue(same(lines_of(prices)["best ask"].get_ydata(),
                             per_message([100001, nan, 99998, 99999])))
        # A gap while the sell side is empty, not 99999 - 99998.
        self.assertTrue(same(lines_of(spread)["best ask \N{MINUS SIGN} best bid"].get_ydata(),
                             per_message([3, nan, 1, 2])))
        self.assertTrue(same(lines_of(volume)["quantity traded by a message"].get_ydata(),
                             per_message([0, 0, 3, 4])))
        line = lines_of(totals)
        self.assertTrue(same(line["total at best bid"].get_ydata(), per_message([3, 3, 7, 7])))
        self.assertTrue(same(line["total at best ask"].get_ydata(), per_message([-2, 0, -4, -1])))

    def test_numbers_are_written_as_the_report_writes_them(self):
        figure = drawn(SPREAD)
        figure.canvas.draw()
        prices, spread, volume, totals = figure.axes
        for axes in (prices, spread, volume, totals):
            with self.subTest(axes=axes.get_ylabel()):
                labels = [t.get_text() for t in axes.get_yticklabels()]
                self.assertTrue(labels)
                self.assertTrue(all(re.fullmatch(r"\d+", label) for label in labels), labels)
                self.assertEqual(axes.yaxis.get_offset_text().get_text(), "")
        # The prices themselves, not their offsets from 1e5.
        prices_shown = [int(t.get_text()) for t in prices.get_yticklabels()]
        self.assertTrue(all(99990 <= price <= 100010 for price in prices_shown), prices_shown)
        # The ask total is below zero and labelled with its own, positive, value.
        self.assertEqual(totals.yaxis.get_major_formatter()(-4, 0), "4")

    def test_one_price_is_still_labelled_in_whole_numbers(self):
        figure = drawn(["QUOTE 1 100000 - 0 99999\n"] * 3)
        figure.canvas.draw()
        labels = [t.get_text() for t in figure.axes[0].get_yticklabels()]
        self.assertIn("100000", labels)
        self.assertEqual(len(labels), len(set(labels)), labels)

    def test_legends_stay_off_the_data(self):
        lines = [f"QUOTE {1 + i % 7} {100 - i % 3} - {2 + i % 5} {102 + i % 4}\n"
                 for i in range(3000)]
        for width, report in ((1200, SPREAD), (1200, lines), (400, lines)):
            figure = drawn(report, width)
            figure.canvas.draw()
            renderer = figure.canvas.get_renderer()
            for axes in figure.axes:
                with self.subTest(width=width, messages=len(report), axes=axes.get_ylabel()):
                    legend = axes.get_legend()
                    self.assertIsNotNone(legend)
                    box = legend.get_window_extent(renderer)
                    data = axes.get_window_extent(renderer)
                    self.assertGreaterEqual(box.y0, data.y1 - 0.5)
                    self.assertTrue(0 <= box.x0 and box.x1 <= figure.bbox.x1 + 0.5)


class ReductionTest(unittest.TestCase):
    def long_run(self):
        """100,000 messages with one-message spikes, gaps and trades."""
        lines = []
        self.traded = 0
        for i in range(100000):
            message = i + 1
            if message in (1, 12346, 12347, 99999, 100000):
                quantity = message % 7 + 1
                lines.append(f"TRADE {quantity} 100\n")
                self.traded += quantity
            ask = 500 if message == 54322 else 100
            bid = 1 if message == 77778 else 90
            if message == 99001 or 50001 <= message <= 51000:
                lines.append(f"QUOTE 0 0 - 6 {ask}\n")  # the buy side empty
            else:
                lines.append(f"QUOTE 4 {bid} - 6 {ask}\n")
        # A report cut short: the trade of a message whose QUOTE line is missing.
        lines.append("TRADE 9 100\n")
        self.traded += 9
        return plot.parse_report(lines)

    def test_a_long_run_keeps_every_buckets_extremes(self):
        picture = plot.picture_of(self.long_run(), 400)
        self.assertTrue(picture.reduced)
        self.assertEqual(len(picture.ask.y), 800)  # lowest and highest of 400 buckets
        # The one-message spikes survive, where sampling would drop them.
        self.assertEqual(np.nanmax(picture.ask.y), 500)
        self.assertEqual(np.nanmin(picture.bid.y), 1)
        self.assertEqual((np.nanmin(picture.spread.y), np.nanmax(picture.spread.y)), (10, 410))
        # The lines are each bucket's last quote, where the ask is above the bid.
        both = ~np.isnan(picture.bid.last) & ~np.isnan(picture.ask.last)
        self.assertTrue((picture.ask.last[both] > picture.bid.last[both]).all())
        self.assertEqual(set(picture.ask.last), {100})
        # Messages 50,001 to 51,000 are buckets 200 to 203: a gap, not 0.
        self.assertTrue(np.isnan(picture.bid.y[400:408]).all())
        self.assertTrue(np.isnan(picture.bid.last[400:408]).all())
        self.assertFalse(np.isnan(picture.bid.y[398:400]).any())
        self.assertFalse(np.isnan(picture.bid.y[408:410]).any())
        self.assertNotIn(0, picture.bid.y)
        # A one-message gap in a bucket with prices keeps the prices.
        self.assertFalse(np.isnan(picture.bid.y[792:794]).any())
        self.assertEqual(list(picture.bid_total.y[792:794]), [0, 4])

    def test_a_long_run_keeps_all_its_traded_quantity(self):
        picture = plot.picture_of(self.long_run(), 400)
        per_bucket = picture.volume.y[0::2]
        self.assertEqual(per_bucket.sum(), self.traded)
        self.assertTrue(same(picture.volume.y[0::2], picture.volume.y[1::2]))
        # 250 messages a bucket (250.0025 with the unfinished 100,001st).
        self.assertEqual(per_bucket[0], 2)
        self.assertEqual(per_bucket[49], 12346 % 7 + 1 + 12347 % 7 + 1)
        self.assertEqual(per_bucket[-1], 99999 % 7 + 1 + 100000 % 7 + 1 + 9)
        self.assertEqual(np.count_nonzero(per_bucket), 3)

    def test_buckets_cover_every_message_once(self):
        for messages, buckets, reduced in ((399, 400, False), (400, 400, False),
                                           (401, 400, True), (1001, 400, True),
                                           (100000, 1200, True)):
            with self.subTest(messages=messages, buckets=buckets):
                values = np.arange(1, messages + 1, dtype=np.float64)
                series = plot.reduce_series(values, buckets)
                self.assertEqual(len(series.x), 2 * min(messages, buckets))
                self.assertEqual((series.x[0], series.x[-1]), (0.5, messages + 0.5))
                # Each bucket starts where the one before it ends.
                self.assertTrue(same(series.x[1:-1:2], series.x[2::2]))
                # An increasing series: a bucket's lowest is its first message,
                # its highest and its last value its last message.
                self.assertTrue(same(series.y, series.x + [0.5, -0.5] * min(messages, buckets)))
                self.assertTrue(same(series.last[1::2], series.x[1::2] - 0.5))
                run = plot.parse_report(["QUOTE 1 1 - 1 2\n"] * messages)
                self.assertEqual(plot.picture_of(run, buckets).reduced, reduced)

    def test_the_drawn_bands_reach_the_spikes(self):
        picture = plot.picture_of(self.long_run(), 400)
        prices = plot.draw(picture, 400).axes[0]
        bands = bands_of(prices)
        self.assertEqual(set(bands), {"bid range", "ask range"})
        tops = np.concatenate([path.vertices[:, 1] for path in bands["ask range"].get_paths()])
        bottoms = np.concatenate([path.vertices[:, 1] for path in bands["bid range"].get_paths()])
        self.assertEqual((tops.max(), bottoms.min()), (500, 1))
        self.assertTrue(same(lines_of(prices)["best ask"].get_ydata(), picture.ask.last))


class BadReportTest(unittest.TestCase):
    def test_a_line_that_is_neither_names_its_number(self):
        for bad in ["HELLO 1 2\n", "QUOTE 1 2 3 4 5\n", "QUOTE 1 2 - 3\n", "TRADE 1 x\n",
                    "TRADE 1 2 3\n", "quote 0 0 - 0 99999\n", "\n",
                    "matcher: message 2: ...\n"]:
            with self.subTest(bad=bad):
                with self.assertRaisesRegex(plot.ReportError, "^line 3 is neither"):
                    plot.parse_report(FIVE[:2] + [bad] + FIVE[2:])

    def test_an_empty_report(self):
        with self.assertRaisesRegex(plot.ReportError, "the report is empty"):
            plot.parse_report([])


def run_tool(*arguments, **options):
    return subprocess.run([sys.executable, TOOL, *arguments], capture_output=True, text=True,
                          **options)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.report = os.path.join(self.work.name, "report.txt")
        with open(self.report, "w") as f:
            f.writelines(FIVE)

    def test_reports_good_and_bad(self):
        picture = os.path.join(self.work.name, "run.svg")
        run = run_tool(self.report, "-o", picture)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        with open(picture) as f:
            self.assertIn("<svg", f.read())

        with open(self.report, "a") as f:
            f.write("HOLD\n")
        run = run_tool(self.report, "-o", picture)
        self.assertEqual(run.returncode, 1)
        self.assertIn("line 8 is neither a TRADE nor a QUOTE line: 'HOLD'", run.stderr)

        open(self.report, "w").close()
        run = run_tool(self.report, cwd=self.work.name)
        self.assertEqual(run.returncode, 1)
        self.assertIn("the report is empty", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.work.name, "run.png")))

    def test_bad_arguments(self):
        for arguments in ([], [self.report, "-o", "run.jpg"], [self.report, "--width", "399"],
                          [self.report, "--width", "wide"], [self.report, "--colour"]):
            with self.subTest(arguments=arguments):
                run = run_tool(*arguments, cwd=self.work.name)
                self.assertEqual(run.returncode, 2)
                self.assertTrue(run.stderr.startswith("usage: matcher-plot"), run.stderr)
                self.assertEqual(os.listdir(self.work.name), ["report.txt"])

    def stub(self, module):
        """A folder for PYTHONPATH whose `module` fails to import, as it does
        for a Python that lacks it."""
        folder = os.path.join(self.work.name, f"without-{module}")
        os.makedirs(os.path.join(folder, module), exist_ok=True)
        with open(os.path.join(folder, module, "__init__.py"), "w") as f:
            f.write(f"raise ModuleNotFoundError(\"No module named '{module}'\")\n")
        return folder

    def test_help_needs_no_matplotlib(self):
        for option in ("--help", "-h"):
            with self.subTest(option=option):
                run = run_tool(option, env=dict(os.environ, PYTHONPATH=self.stub("matplotlib")
                                                + os.pathsep + self.stub("numpy")))
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertTrue(run.stdout.startswith("usage: matcher-plot"), run.stdout)
                self.assertIn("python3-matplotlib", run.stdout)

    def test_a_python_without_matplotlib_says_so_in_one_line(self):
        picture = os.path.join(self.work.name, "run.png")
        # A python3 first on the path that does see matplotlib.
        bin = os.path.join(self.work.name, "bin")
        os.mkdir(bin)
        other = os.path.join(bin, "python3")
        with open(other, "w") as f:
            f.write(f"#!/bin/sh\nunset PYTHONPATH\nexec {shlex.quote(sys.executable)} \"$@\"\n")
        os.chmod(other, stat.S_IRWXU)
        with_other = os.pathsep.join([bin, os.environ.get("PATH", "")])
        for missing, names, path, hint in (
                ("matplotlib", "matplotlib", os.environ.get("PATH", ""), None),
                ("numpy", "numpy and matplotlib", os.environ.get("PATH", ""), None),
                ("matplotlib", "matplotlib", with_other, other)):
            with self.subTest(missing=missing, other=hint):
                env = dict(os.environ, PYTHONPATH=self.stub(missing), PATH=path)
                run = run_tool(self.report, "-o", picture, env=env)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, "")
                self.assertNotIn("Traceback", run.stderr)
                self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
                self.assertTrue(run.stderr.startswith(
                    f"matcher-plot: this python3 ({sys.executable}) cannot import {names}"),
                    run.stderr)
                self.assertIn("python3-matplotlib", run.stderr)
                if hint is None:
                    # Every python3 here sees the same failing module.
                    self.assertNotIn("can: run it as", run.stderr)
                else:
                    self.assertIn(f"; {hint} can: run it as "
                                  + shlex.join([hint, TOOL, self.report, "-o", picture]) + "\n",
                                  run.stderr)
                self.assertFalse(os.path.exists(picture))


if __name__ == "__main__":
    unittest.main()
