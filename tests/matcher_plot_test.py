"""tools/matcher-plot: what it draws from a report (the series, not the
pixels), its reduction of long runs, its answers to bad reports, and what it
says under a Python without matplotlib.

    python3 tests/matcher_plot_test.py
"""

import decimal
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
    """The filled bands (fill_between's), not the trades' markers."""
    from matplotlib.collections import PolyCollection
    return {band.get_label(): band for band in axes.collections
            if isinstance(band, PolyCollection) and band.get_label()}


def spread_line(axes):
    """The spread panel's line: the spread itself, or its rolling median."""
    lines = [line for label, line in lines_of(axes).items()
             if label == "spread" or label.startswith("median of")]
    assert len(lines) == 1, lines_of(axes)
    return lines[0]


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
        self.assertTrue(np.isnan(spread_line(spread).get_ydata()).all())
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
        self.assertTrue(same(spread_line(spread).get_ydata(), per_message([3, nan, 1, 2])))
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
        # The spread is 10 but for two one-message spikes (410 and 99): its
        # median and band over 1,000 messages stay at 10, where raw values
        # would draw the spikes as a dense band.
        self.assertEqual(picture.spread.window, 1000)
        for figure in (picture.spread.median, picture.spread.low, picture.spread.high):
            self.assertEqual(set(figure[~np.isnan(figure)]), {10})
        # Messages 50,001 to 51,000 (buckets 200 to 203) have no bid: a window
        # around any of their buckets holds fewer than 500 spreads, a gap;
        # around bucket 199 or 204, more.
        self.assertEqual(list(np.flatnonzero(np.isnan(picture.spread.median[0::2]))),
                         [200, 201, 202, 203])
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


# Trades whose taker the quotes before them tell, and one they do not:
# m3 takes the previous best ask (101) and then the next level (102), a
# buyer; m4 takes the previous best bid (99), a seller; m5 trades at 100,
# neither. (Hand-written: matcher would not trade at 100 here.)
TAKERS = """QUOTE 0 0 - 5 101
QUOTE 4 99 - 5 101
TRADE 5 101
TRADE 2 102
QUOTE 4 99 - 1 102
TRADE 3 99
QUOTE 1 99 - 1 102
TRADE 1 100
QUOTE 1 99 - 1 102
""".splitlines(keepends=True)
# The input of those messages, by kind: m5 is a BUY.
TAKERS_INPUT = b"5\nSELL 5 101\nBUY 4 99\nBUY 7 102\nSELL 3 99\nBUY 1 100\n"


def kinds_of(text):
    return list(plot.parse_input(text.splitlines(keepends=True)))


class TradeSideTest(unittest.TestCase):
    def test_the_quote_before_tells_the_taker(self):
        run = plot.parse_report(TAKERS)
        self.assertEqual(list(plot.trade_sides(run)),
                         [plot.BUYER, plot.BUYER, plot.SELLER, plot.UNKNOWN])
        for report, sides in (
                # No quote before the first message: the book is not known.
                (["TRADE 1 101\n", "QUOTE 0 0 - 1 101\n"], [plot.UNKNOWN]),
                # A bid at the sell side's placeholder price: with the sell
                # side empty, only a seller can have traded.
                (["QUOTE 2 99999 - 0 99999\n", "TRADE 1 99999\n", "QUOTE 1 99999 - 0 99999\n"],
                 [plot.SELLER]),
                # With --fills lines alike.
                (["QUOTE 2 99 - 3 100\n", "TRADE 1 100 2 1\n", "QUOTE 2 99 - 2 100\n",
                  "TRADE 2 99 3 1\n", "QUOTE 0 0 - 2 100\n"], [plot.BUYER, plot.SELLER])):
            with self.subTest(report=report):
                self.assertEqual(list(plot.trade_sides(plot.parse_report(report))), sides)

    def test_the_input_tells_the_taker_by_its_kind(self):
        run = plot.parse_report(TAKERS)
        kinds = kinds_of(TAKERS_INPUT)
        self.assertEqual(list(plot.trade_sides(run, np.array(kinds, dtype=np.int8), "in")),
                         [plot.BUYER, plot.BUYER, plot.SELLER, plot.BUYER])

    def test_an_input_that_does_not_fit_the_report(self):
        run = plot.parse_report(TAKERS)
        for text, said in (
                (b"5 SELL 5 101 BUY 4 99 CANCEL 1 SELL 3 99 BUY 1 100",
                 "line 3: a trade of message 3, which is a CANCEL in in.txt"),
                (b"5 SELL 5 101 BUY 4 99 HOLD SELL 3 99 BUY 1 100",
                 "line 3: a trade of message 3, which is neither a BUY, a SELL nor a CANCEL"),
                (b"4 SELL 5 101 BUY 4 99 BUY 7 102 SELL 3 99",
                 "line 8: a trade of message 5, but in.txt holds 4 messages")):
            with self.subTest(text=text):
                kinds = plot.parse_input([text])
                with self.assertRaisesRegex(plot.ReportError, "^" + re.escape(said)):
                    plot.trade_sides(run, kinds, "in.txt")
        fills = plot.parse_report(["QUOTE 2 99 - 0 99999\n", "TRADE 1 99 2 1\n",
                                   "QUOTE 1 99 - 0 99999\n"])
        with self.assertRaisesRegex(plot.ReportError, "^line 2: message 2 trades with message 1, "
                                                      "both a BUY in in.txt"):
            plot.trade_sides(fills, plot.parse_input([b"2 BUY 2 99 BUY 1 98"]), "in.txt")


class InputTest(unittest.TestCase):
    def test_messages_are_read_as_matcher_reads_them(self):
        S, B, C, O = plot.SELL, plot.BUY, plot.CANCEL, plot.OTHER
        for text, kinds in (
                (b"5\nSELL 5 101\nSELL 3 101\nBUY 6 102\nCANCEL 2\nBUY 1 100\n", [S, S, B, C, B]),
                # A field that is a keyword begins the next message; the
                # input's end leaves the last message empty.
                (b"4 BUY 5 SELL 3 101 HOLD", [B, S, O, O]),
                # Fields that are not numbers are still read.
                (b"3 BUY x y CANCEL", [B, C, O]),
                # Line breaks mean nothing; messages past the count are not read.
                (b"2\nBUY\n5\n\n10 SELL\t1\r\n1 BUY 9 9", [B, S]),
                (b"3 HOLD 5 7", [O, O, O]),
                (b"2 buy 5", [O, O]),
                (b"0 BUY 1 1", []), (b"-3 BUY 1 1", []), (b"", []), (b"\n \n", [])):
            with self.subTest(text=text):
                self.assertEqual(kinds_of(text), kinds)

    def test_a_count_that_is_not_a_number(self):
        for text, line in ((b"BUY 5 10", 1), (b"\n\n1e3 BUY 1 1", 3), (b"2147483648", 1)):
            with self.subTest(text=text):
                with self.assertRaisesRegex(plot.ReportError,
                                            f"^line {line}: the message count .* is not an "
                                            "integer"):
                    kinds_of(text)


# The two-sided messages of a report begin with message 4.
PARTIAL = """QUOTE 0 0 - 5 101
QUOTE 0 0 - 8 101
QUOTE 2 99 - 0 99999
QUOTE 2 99 - 8 101
QUOTE 2 99 - 8 102
""".splitlines(keepends=True)


class BookTest(unittest.TestCase):
    def test_the_mid_is_halfway_where_both_sides_are(self):
        prices = drawn(SPREAD).axes[0]
        self.assertTrue(same(lines_of(prices)["mid price"].get_ydata(),
                             per_message([99999.5, nan, 99997.5, 99998])))

    def test_a_book_that_starts_empty_is_said_and_shaded(self):
        for report, note, shaded in (
                (PARTIAL, "book starts empty: the first 3 messages show a partial book", 3.5),
                (PARTIAL[1:], "book starts empty: the first 2 messages show a partial book", 2.5),
                (PARTIAL[2:], "book starts empty: the first message shows a partial book", 1.5),
                (FIVE, "book starts empty and never has both sides", 5.5)):
            with self.subTest(messages=len(report)):
                figure = drawn(report)
                self.assertIn(note, figure._suptitle.get_text())
                prices = figure.axes[0]
                spans = [p for p in prices.patches if p.get_label() == "partial book"]
                self.assertEqual(len(spans), 1)
                xs = spans[0].get_xy()[:, 0]
                self.assertEqual((xs.min(), xs.max()), (0.5, shaded))
        figure = drawn(SPREAD)
        self.assertNotIn("book starts", figure._suptitle.get_text())
        self.assertNotIn("partial book", lines_of(figure.axes[0]))
        self.assertEqual([p for p in figure.axes[0].patches if p.get_label() == "partial book"],
                         [])


def marks_of(axes):
    return {c.get_label(): c for c in axes.collections if type(c).__name__ == "PathCollection"}


class MarksTest(unittest.TestCase):
    def test_each_trade_is_a_marker_at_its_price_sized_by_its_quantity(self):
        run = plot.parse_report(TAKERS)
        picture = plot.picture_of(run, 1200)
        marks = picture.marks
        # Message by message: m3's two fills at two prices are two marks.
        self.assertEqual(list(zip(marks.x, marks.price, marks.quantity, marks.side)),
                         [(3, 101, 5, plot.BUYER), (3, 102, 2, plot.BUYER),
                          (4, 99, 3, plot.SELLER), (5, 100, 1, plot.UNKNOWN)])
        drawn_marks = marks_of(plot.draw(picture, 1200).axes[0])
        self.assertEqual(set(drawn_marks), {"buyer took liquidity", "seller took liquidity",
                                            "taker unknown"})
        buyers = drawn_marks["buyer took liquidity"]
        self.assertTrue(same(buyers.get_offsets(), [[3, 101], [3, 102]]))
        # Areas in proportion to the quantities: 5 against 2, and 3 and 1.
        areas = {label: c.get_sizes() for label, c in drawn_marks.items()}
        self.assertAlmostEqual(areas["buyer took liquidity"][0] / areas["buyer took liquidity"][1],
                               5 / 2)
        self.assertAlmostEqual(areas["seller took liquidity"][0] / areas["taker unknown"][0], 3)

    def test_fills_of_one_price_and_side_are_one_marker(self):
        report = ["QUOTE 0 0 - 9 101\n", "TRADE 2 101\n", "TRADE 3 101\n", "TRADE 4 102\n",
                  "QUOTE 0 0 - 1 102\n"]
        marks = plot.picture_of(plot.parse_report(report), 1200).marks
        self.assertEqual(list(zip(marks.x, marks.price, marks.quantity)),
                         [(2, 101, 5), (2, 102, 4)])
        # In a long run, a bucket's trades: 1,000 messages in 400 buckets of
        # 2 or 3, each message after the first trading 1 at the ask before.
        long = ["QUOTE 0 0 - 9 101\n"]
        for _ in range(999):
            long += ["TRADE 1 101\n", "QUOTE 0 0 - 9 101\n"]
        marks = plot.picture_of(plot.parse_report(long), 400).marks
        self.assertEqual(marks.quantity.sum(), 999)
        self.assertEqual(set(marks.quantity), {1, 2, 3})
        self.assertEqual(marks.quantity[0], 1)
        self.assertEqual(set(marks.side), {plot.BUYER})
        self.assertEqual(len(marks.x), 400)
        self.assertTrue((np.diff(marks.x) > 0).all())


class SpreadBandTest(unittest.TestCase):
    def test_the_median_and_band_of_a_window_around_each_message(self):
        # Spreads 1 to 8; a window of 4 around message k holds k - 2 to
        # k + 1 (those there are). Nearest ranks: of {1, 2}, p10 and p50 1,
        # p90 2; of {1, 2, 3}: 1, 2, 3; of {1, 2, 3, 4}: 1, 2, 4; of
        # {2, 3, 4, 5}: 2, 3, 5; ... of {6, 7, 8}: 6, 7, 8.
        report = [f"QUOTE 1 100 - 1 {100 + s}\n" for s in range(1, 9)]
        band = plot.picture_of(plot.parse_report(report), 1200, window=4).spread
        self.assertTrue(same(band.median[0::2], [1, 2, 2, 3, 4, 5, 6, 7]))
        self.assertTrue(same(band.low[0::2], [1, 1, 1, 2, 3, 4, 5, 6]))
        self.assertTrue(same(band.high[0::2], [2, 3, 4, 5, 6, 7, 8, 8]))
        # Without a bid at messages 4 to 6, a window is a gap unless half of
        # it has both sides: around message 4 (2 to 5) spreads 2 and 3 are
        # half; around 5 (3 to 6) only 3 and around 6 (4 to 7) only 7 are
        # not; around 7 (5 to 8) 7 and 8 are, and around 8 (6 to 8) too.
        for i in (3, 4, 5):
            report[i] = "QUOTE 0 0 - 1 105\n"
        band = plot.picture_of(plot.parse_report(report), 1200, window=4).spread
        self.assertTrue(same(band.median[0::2], [1, 2, 2, 2, nan, nan, 7, 7]))

    def test_the_drawn_band_and_line(self):
        report = [f"QUOTE 1 100 - 1 {100 + s % 5 + 1}\n" for s in range(50)]
        spread = plot.draw(plot.picture_of(plot.parse_report(report), 1200, window=10),
                           1200).axes[1]
        self.assertEqual(set(bands_of(spread)), {"10th-90th percentile"})
        self.assertIn("median of 10 messages", lines_of(spread))


class UnitsTest(unittest.TestCase):
    def test_prices_in_currency_with_a_tick(self):
        report = ["QUOTE 3 58750 - 2 58755\n", "QUOTE 3 58748 - 2 58760\n"]
        figure = plot.draw(plot.picture_of(plot.parse_report(report), 1200), 1200,
                           decimal.Decimal("0.01"))
        figure.canvas.draw()
        prices, spread = figure.axes[:2]
        self.assertEqual((prices.get_ylabel(), spread.get_ylabel()), ("price ($)", "spread ($)"))
        labels = [t.get_text() for t in prices.get_yticklabels()]
        self.assertTrue(labels and all(re.fullmatch(r"58\d\.\d\d", t) for t in labels), labels)
        self.assertEqual(prices.yaxis.get_major_formatter()(58750), "587.50")
        self.assertEqual(spread.yaxis.get_major_formatter()(5), "0.05")
        for tick, price, text in (("0.0025", 4, "0.0100"), ("1", 7, "7"), ("0.5", 3, "1.5")):
            self.assertEqual(plot._price_text(decimal.Decimal(tick))(price), text)
        figure = drawn(report)
        self.assertEqual(figure.axes[0].get_ylabel(), "price (ticks)")


# Times of FIVE's messages: 09:30:00.5 to 09:30:04, the last two at once.
FIVE_TIMES = "34200.5 1\n34201 2\n34202.25 3\n34204 5\n34204 5\n"


class ClockTest(unittest.TestCase):
    def picture(self, report, times, buckets=1200):
        run = plot.parse_report(report)
        return plot.picture_of(run, buckets, plot.parse_times(times.splitlines(True), run.span))

    def test_messages_are_drawn_at_their_times(self):
        picture = self.picture(FIVE, FIVE_TIMES)
        self.assertTrue(picture.clock)
        # Each message from its time to the next's, the last for a pixel.
        self.assertTrue(same(picture.ask.x[:-1], [34200.5, 34201, 34201, 34202.25, 34202.25,
                                                   34204, 34204, 34204, 34204]))
        self.assertAlmostEqual(picture.ask.x[-1], 34204 + 3.5 / 1200)
        self.assertTrue(same(picture.marks.x, [34202.25]))
        figure = plot.draw(picture, 1200)
        figure.canvas.draw()
        totals = figure.axes[3]
        self.assertEqual(totals.get_xlabel(), "time of day (HH:MM:SS)")
        labels = [t.get_text() for t in totals.get_xticklabels() if t.get_text()]
        self.assertTrue(labels and all(re.fullmatch(r"09:30:0\d(\.\d+)?", t) for t in labels),
                        labels)

    def test_a_long_run_is_cut_into_equal_times(self):
        # 3,000 messages: 2,800 in the first second, then one every 0.3 s,
        # each trading 1; 400 buckets of 0.15 s.
        times = [34200 + i / 2800 for i in range(2800)]
        times += [34201 + i * 0.3 for i in range(200)]
        report = []
        for i in range(3000):
            report += ["TRADE 1 101\n", f"QUOTE 1 100 - 5 {101 + (i >= 2800)}\n"]
        text = "".join(f"{t:.6f} {i + 1}\n" for i, t in enumerate(times))
        picture = self.picture(report, text, buckets=400)
        self.assertTrue(picture.reduced)
        edges = picture.volume.x[0::2]
        self.assertTrue(np.allclose(np.diff(edges), np.diff(edges)[0]))
        # Nothing traded is lost; the first second's buckets hold most.
        self.assertEqual(picture.volume.y[0::2].sum(), 3000)
        first_second = edges < 34201
        self.assertGreater(picture.volume.y[0::2][first_second].sum(), 2790)
        # A bucket without a message keeps the price its last one left, and
        # is no gap.
        self.assertFalse(np.isnan(picture.ask.y).any())
        empty = picture.volume.y[0::2] == 0
        self.assertTrue(empty.any())
        self.assertTrue((picture.ask.last[0::2][empty] == 102).all())

    def test_two_conversions_of_one_file_line_up(self):
        # One file's events, as two numberings of messages over the same
        # times: the x axes and their labels are the same.
        one = self.picture(FIVE, FIVE_TIMES)
        two = self.picture(FIVE[:1] + FIVE[5:], "34200.5 1\n34204 5\n34204 5\n")
        figures = [plot.draw(p, 1200) for p in (one, two)]
        for figure in figures:
            figure.canvas.draw()
        self.assertEqual(figures[0].axes[3].get_xlim()[0], figures[1].axes[3].get_xlim()[0])
        self.assertEqual([t.get_text() for t in figures[0].axes[3].get_xticklabels()],
                         [t.get_text() for t in figures[1].axes[3].get_xticklabels()])

    def test_the_clock_is_written_in_hours_minutes_and_seconds(self):
        for seconds, decimals, text in ((34200, 0, "09:30:00"), (57599.999, 0, "15:59:59"),
                                        (34200.25, 2, "09:30:00.25"), (0, 0, "00:00:00"),
                                        (3661.5, 1, "01:01:01.5")):
            self.assertEqual(plot.clock_text(seconds, decimals), text)

    def test_each_bad_times_line_is_named(self):
        for text, said in (
                ("34200 1\n34201\n", "line 2: a times line is <seconds after midnight>"),
                ("34200 1\n9:30:01 2\n", "line 2: the time '9:30:01' is not seconds"),
                ("34200 1\n-3 2\n", "line 2: the time '-3' is not"),
                ("34200 1\n34201 0\n", "line 2: the LOBSTER line '0' is not a positive"),
                ("34200 1\n34201 x\n", "line 2: the LOBSTER line 'x' is not"),
                ("34200 1\n34199.5 2\n", "line 2: the time 34199.5 is before the time on the "
                                         "line before"),
                ("34200 1\n", "line 2: the file ends before the time of message 2, of 3"),
                ("", "line 1: the file ends before the time of message 1")):
            with self.subTest(text=text):
                with self.assertRaisesRegex(plot.ReportError, "^" + re.escape(said)):
                    plot.parse_times(text.splitlines(True), 3)
        # Lines beyond the report's messages (a report cut short) are not read.
        self.assertTrue(same(plot.parse_times(["1 1\n", "2 2\n", "x\n"], 2), [1, 2]))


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
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stderr, f"matcher-plot: {self.report}: line 8 is neither a TRADE "
                                     "nor a QUOTE line: 'HOLD'\n")

        open(self.report, "w").close()
        run = run_tool(self.report, cwd=self.work.name)
        self.assertEqual(run.returncode, 2)
        self.assertIn("the report is empty", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.work.name, "run.png")))

    def test_bad_arguments(self):
        for arguments in ([], [self.report, "-o", "run.jpg"], [self.report, "--width", "399"],
                          [self.report, "--width", "wide"], [self.report, "--colour"],
                          [self.report, "--tick", "0"], [self.report, "--tick", "cent"],
                          [self.report, "--tick", "0.0000000001"],
                          [self.report, "--spread-window", "0"],
                          ["-", "--times", "-"], [self.report, "--input", "-", "--times", "-"]):
            with self.subTest(arguments=arguments):
                run = run_tool(*arguments, cwd=self.work.name)
                self.assertEqual(run.returncode, 2)
                self.assertTrue(run.stderr.startswith("usage: matcher-plot"), run.stderr)
                self.assertEqual(os.listdir(self.work.name), ["report.txt"])

    def test_the_input_times_and_tick_from_the_command_line(self):
        times = os.path.join(self.work.name, "run.times")
        with open(times, "w") as f:
            f.write(FIVE_TIMES)
        messages = os.path.join(self.work.name, "messages.txt")
        with open(messages, "wb") as f:
            f.write(b"5\nSELL 5 101\nSELL 3 101\nBUY 6 102\nCANCEL 2\nBUY 1 100\n")
        picture = os.path.join(self.work.name, "run.svg")
        run = run_tool(self.report, "-o", picture, "--input", messages, "--times", times,
                       "--tick", "0.01", "--spread-window", "3")
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        with open(picture) as f:
            svg = f.read()
        for text in ("buyer took liquidity", "09:30:0", "price ($)", "1.01"):
            self.assertIn(text, svg)
        self.assertEqual(sorted(os.listdir(self.work.name)),
                         ["messages.txt", "report.txt", "run.svg", "run.times"])

    def test_a_bad_file_is_named_with_its_line_and_the_picture_kept(self):
        picture = os.path.join(self.work.name, "run.png")
        with open(picture, "wb") as f:
            f.write(b"an earlier picture")
        good_times = os.path.join(self.work.name, "good.times")
        with open(good_times, "w") as f:
            f.write(FIVE_TIMES)
        for name, text, options, said in (
                ("bad.times", "34200 1\n34201 1\nnoon 3\n", ["--times"],
                 "line 3: the time 'noon' is not seconds after midnight"),
                ("short.times", "34200 1\n", ["--times"],
                 "line 2: the file ends before the time of message 2, of 5 in the report"),
                ("bad.txt", "five BUY 1 1", ["--input"],
                 "line 1: the message count 'five' is not an integer"),
                ("cancel.txt", "5 SELL 5 101 SELL 3 101 CANCEL 1 CANCEL 2 BUY 1 100",
                 ["--input"], "line 3: a trade of message 3, which is a CANCEL in "),
                ("few.txt", "3 SELL 5 101 SELL 3 101 BUY 6 102", ["--input"],
                 "the report has 5 messages, more than the 3 of ")):
            with self.subTest(name=name):
                path = os.path.join(self.work.name, name)
                with open(path, "w") as f:
                    f.write(text)
                run = run_tool(self.report, "-o", picture, *options, path)
                self.assertEqual((run.returncode, run.stdout), (2, ""))
                # The report names the input's mismatch; the file itself its own.
                named = self.report if name == "cancel.txt" else path
                self.assertTrue(run.stderr.startswith(f"matcher-plot: {named}: {said}"),
                                run.stderr)
                self.assertEqual(run.stderr.count("\n"), 1)
                with open(picture, "rb") as f:
                    self.assertEqual(f.read(), b"an earlier picture")
        missing = os.path.join(self.work.name, "missing")
        for option in ("--times", "--input"):
            run = run_tool(self.report, "-o", picture, option, missing)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr, f"matcher-plot: cannot read {missing}: "
                                         "No such file or directory\n")
        run = run_tool(self.report, "-o", os.path.join(missing, "run.png"))
        self.assertEqual(run.returncode, 1)
        self.assertTrue(run.stderr.startswith(f"matcher-plot: cannot write {missing}"),
                        run.stderr)
        # A good run replaces the picture whole, and leaves nothing beside it.
        run = run_tool(self.report, "-o", picture, "--times", good_times)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        with open(picture, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertFalse([n for n in os.listdir(self.work.name) if n.startswith(".")])

    def test_help_names_every_option(self):
        run = run_tool("--help")
        self.assertEqual(run.returncode, 0)
        for option in ("--output", "--width", "--input", "--times", "--tick", "--spread-window",
                       "exit status", "taker", "partial book", "0.01"):
            self.assertIn(option, run.stdout)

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
