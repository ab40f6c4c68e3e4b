"""tools/matcher-stats on a hand-checked flow and against matcher's own
report, and the realistic shape of matcher-workload measured by it.

    python3 tests/workload_shape_test.py MATCHER_WORKLOAD MATCHER
"""

import os
import subprocess
import sys
import unittest

from tool_module import TOOLS, load_tool

WORKLOAD = sys.argv.pop(1) if len(sys.argv) > 1 else "build/release/tools/matcher-workload"
MATCHER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/release/matcher"

stats_tool = load_tool("matcher-stats", "matcher_stats")


def measure(text, quotes=None):
    return stats_tool.measure(iter(text.split()), quotes)


def workload(*args):
    return subprocess.run([WORKLOAD, *args], capture_output=True, check=True).stdout.decode()


class StatsTest(unittest.TestCase):
    FLOW = """8
        BUY 10 100
        BUY 5 100
        SELL 4 101
        SELL 6 100
        CANCEL 2
        CANCEL 4
        CANCEL 1
        BUY 3 99
    """

    def test_a_hand_checked_flow(self):
        s = measure(self.FLOW)
        self.assertEqual((s.messages, s.orders, s.cancels), (8, 5, 3))
        # Only SELL 6 100 trades; it never rests, so its cancel misses.
        self.assertEqual((s.traded, s.hits), (1, 2))
        # Four rests; BUY 5 100 joins the level of BUY 10 100.
        self.assertEqual((s.rests, s.new_levels, s.level_max), (4, 3, 2))
        # Resting after each message: 1 2 3 3 2 2 1 2.
        self.assertEqual((s.resting_sum, s.resting_max), (16, 3))
        self.assertEqual((s.tail_sum, s.tail_messages), (2, 1))
        # CANCEL 2 is behind BUY 10 100; CANCEL 1 is at the front.
        self.assertEqual((sorted(s.ages), s.front), ([3, 6], 1))
        # No spread after CANCEL 1, which empties the buy side.
        self.assertEqual(sorted(s.spreads), [1, 1, 1, 1, 2])

    def test_the_table(self):
        done = subprocess.run([sys.executable, os.path.join(TOOLS, "matcher-stats"), "-",
                               "--names", "flow"], input=self.FLOW.encode(),
                              capture_output=True, check=True)
        lines = done.stdout.decode().splitlines()
        self.assertEqual(lines[:2], ["| | flow |", "|---|---|"])
        rows = dict([cell.strip() for cell in line.split("|")[1:3]] for line in lines[2:])
        self.assertEqual(rows["cancels that hit a resting order"], "66.7%")
        self.assertEqual(rows["resting orders, mean / max"], "2 / 3")
        self.assertEqual(rows["age of a cancelled order in messages, median / p99"], "3 / 6")
        self.assertEqual(rows["share of cancels at the front of their level"], "50.0%")
        self.assertEqual(rows["spread in ticks, median"], "1")

    def test_input_that_is_not_matcher_input(self):
        for text, fault in (("x", "the count is not a number"),
                            ("2 BUY 1 1 HOLD", "message 2: 'HOLD' is not BUY, SELL or CANCEL"),
                            ("2 BUY 1 1 CANCEL", "message 2: CANCEL without its numbers")):
            with self.subTest(text=text):
                done = subprocess.run([sys.executable, os.path.join(TOOLS, "matcher-stats"), "-"],
                                      input=text.encode(), capture_output=True, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode(), f"matcher-stats: -: {fault}\n")


class AgreesWithMatcherTest(unittest.TestCase):
    """matcher-stats's book against the one matcher keeps, on the same flow."""

    def test_trades_and_quotes_are_matcher_s(self):
        for shape, seed in (("realistic", "3"), ("market", "1"), ("deep", "2")):
            with self.subTest(shape=shape):
                flow = workload(shape, "20000", seed)
                report = subprocess.run([MATCHER], input=flow.encode(), capture_output=True,
                                        check=True).stdout.decode().splitlines()
                traded, quotes, trade_before = 0, [], False
                for words in map(str.split, report):
                    if words[0] == "TRADE":
                        trade_before = True
                        continue
                    traded += trade_before
                    trade_before = False
                    quotes.append(tuple(int(words[i]) for i in (1, 2, 4, 5)))
                measured = []
                s = measure(flow, measured)
                self.assertEqual(s.traded, traded)
                # Totals at the best levels tell which order a fill took
                # once a later cancel withdraws what is left of it.
                self.assertEqual(measured, quotes)
                self.assertEqual(s.spreads, [a - b for bt, b, at, a in quotes if bt and at])


class RealisticShapeTest(unittest.TestCase):
    # Bands around the real hour's figures that the shape is made to meet.
    BANDS = [
        ("cancels among messages", lambda s: s.cancels / s.messages, 0.45, 0.51),
        ("cancels that hit", lambda s: s.hits / s.cancels, 0.91, 0.95),
        ("orders that trade on arrival", lambda s: s.traded / s.orders, 0.06, 0.10),
        ("rests that open a level", lambda s: s.new_levels / s.rests, 0.53, 0.67),
        ("resting orders, mean", lambda s: s.resting_sum / s.messages, 250, 500),
        ("resting orders, max", lambda s: s.resting_max, 300, 700),
        ("most orders at one level", lambda s: s.level_max, 20, 60),
        ("age of a cancel, median", lambda s: stats_tool.rank(s.ages, 50), 12, 18),
        ("age of a cancel, p99", lambda s: stats_tool.rank(s.ages, 99), 2000, 3000),
        ("cancels at the front", lambda s: s.front / s.hits, 0.61, 0.76),
        ("spread, median", lambda s: stats_tool.rank(s.spreads, 50), 4, 19),
    ]

    def test_the_statistics_of_a_real_hour(self):
        for seed in ("1", "2"):
            s = measure(workload("realistic", "100000", seed))
            for name, value, low, high in self.BANDS:
                with self.subTest(seed=seed, statistic=name):
                    self.assertTrue(low <= value(s) <= high, f"{value(s)} not in {low}-{high}")

    def test_the_book_keeps_its_size(self):
        # Ten times as long: the book is no larger at the end.
        s = measure(workload("realistic", "1000000", "1"))
        self.assertLess(s.resting_max, 700)
        self.assertLess(s.tail_sum / s.tail_messages, 500)

    def test_help_names_the_shape(self):
        self.assertIn("market|deep|wide|realistic", workload("--help"))
        done = subprocess.run([WORKLOAD, "lifelike"], capture_output=True, check=False)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertIn(b"realistic  the shape of a real equity's", done.stderr)

    def test_the_same_arguments_give_the_same_bytes(self):
        first = workload("realistic", "5000", "7")
        self.assertEqual(first, workload("realistic", "5000", "7"))
        self.assertNotEqual(first, workload("realistic", "5000", "8"))
        self.assertEqual(first.split("\n", 1)[0], "5000")
        self.assertEqual(len(first.splitlines()), 5001)
        # A shorter run is the start of a longer one.
        self.assertTrue(workload("realistic", "6000", "7").split("\n", 1)[1]
                        .startswith(first.split("\n", 1)[1]))


if __name__ == "__main__":
    unittest.main()
