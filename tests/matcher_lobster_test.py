"""The built matcher-lobster on small LOBSTER files written here, and a
round trip of its output through the built matcher.

    python3 tests/matcher_lobster_test.py MATCHER MATCHER_WORKLOAD MATCHER_LOBSTER
"""

import gzip
import os
import subprocess
import sys
import tempfile
import unittest

MATCHER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/release/matcher"
WORKLOAD = sys.argv.pop(1) if len(sys.argv) > 1 else "build/release/tools/matcher-workload"
TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "build/release/tools/matcher-lobster"

# Rows: time, type, order id, size, price (dollars times 10,000), direction.
# Every event type; order 99 was placed before the file starts.
EVERY_TYPE = [
    "34200.01,1,11,100,1000000,1",   # buy 100 at 100.00
    "34200.02,1,12,50,1000100,-1",   # sell 50 at 100.01
    "34200.03,4,11,30,1000000,1",    # 30 of the buy executed
    "34200.04,2,11,20,1000000,1",    # 20 of the buy cancelled, 50 left
    "34200.05,3,99,5,1000000,1",     # deletion of an order from before the file
    "34200.06,5,0,10,1000050,-1",    # hidden execution
    "34200.07,6,0,10,1000050,1",     # cross trade
    "34200.08,3,11,50,1000000,1",    # the rest of the buy deleted
    "34200.09,7,0,0,-1,-1",          # halt
]


def lobster(rows, bom=False, crlf=False):
    text = "".join(row + ("\r\n" if crlf else "\n") for row in rows).encode("ascii")
    return (b"\xef\xbb\xbf" if bom else b"") + text


def run(args=(), stdin=b""):
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, check=False)


def messages(rows, *args):
    """The converted messages of rows, the count checked against them."""
    done = run(args, lobster(rows))
    if done.returncode != 0:
        raise AssertionError(done.stderr.decode())
    lines = done.stdout.decode("ascii").splitlines()
    if int(lines[0]) != len(lines) - 1:
        raise AssertionError(f"count {lines[0]} for {len(lines) - 1} messages")
    return lines[1:]


def matcher_report(converted):
    text = f"{len(converted)}\n" + "".join(m + "\n" for m in converted)
    done = subprocess.run([MATCHER], input=text.encode(), capture_output=True, check=True)
    return done.stdout.decode().splitlines()


class EventTypesTest(unittest.TestCase):
    def test_replay_writes_each_execution_as_an_order_and_its_cancel(self):
        done = run(["--executions", "replay"], lobster(EVERY_TYPE))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode().splitlines(), [
            "7",
            "BUY 100 10000",
            "SELL 50 10001",
            "SELL 30 10000",  # the execution, from the other side
            "CANCEL 3",       # at once withdrawn
            "CANCEL 1",       # the partial cancel: the buy withdrawn...
            "BUY 50 10000",   # ... and placed again for the rest
            "CANCEL 6",       # the deletion names the message of the rest
        ])
        self.assertEqual(done.stderr.decode(),
                         "matcher-lobster: skipped 4 of 9 events (44.4%): 1 hidden execution, "
                         "1 cross trade, 1 trading halt, 1 of an order placed before the file "
                         "starts\n")

    def test_replay_is_the_default(self):
        self.assertEqual(messages(EVERY_TYPE), messages(EVERY_TYPE, "--executions", "replay"))

    def test_match_writes_nothing_for_an_execution_but_counts_it(self):
        self.assertEqual(messages(EVERY_TYPE, "--executions", "match"), [
            "BUY 100 10000",
            "SELL 50 10001",
            "CANCEL 1",       # 30 executed, 20 cancelled: 50 rest
            "BUY 50 10000",
            "CANCEL 4",
        ])

    def test_an_execution_of_all_that_is_left_ends_the_order(self):
        rows = ["1.0,1,7,40,500000,-1", "1.5,4,7,15,500000,-1", "2.0,4,7,25,500000,-1"]
        self.assertEqual(messages(rows), ["SELL 40 5000", "BUY 15 5000", "CANCEL 2",
                                          "BUY 25 5000", "CANCEL 4"])
        # Whatever comes for it after that is a fault of the file.
        done = run([], lobster(rows + ["3.0,3,7,1,500000,-1"]))
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"4: order 7 (placed on line 1) is already gone", done.stderr)


class PartialCancelTest(unittest.TestCase):
    def test_the_rest_is_a_new_order_and_cancelling_all_of_it_a_deletion(self):
        rows = [
            "1.0,1,1,100,200000,1",  # message 1
            "1.1,1,2,10,200000,1",   # message 2, behind it
            "1.2,2,1,30,200000,1",   # 70 left: messages 3 and 4
            "1.3,2,1,60,200000,1",   # 10 left: messages 5 and 6
            "1.4,2,1,10,200000,1",   # all that is left: message 7 only
            "1.5,2,2,10,200000,1",   # the other order whole: message 8 only
        ]
        self.assertEqual(messages(rows), [
            "BUY 100 2000", "BUY 10 2000",
            "CANCEL 1", "BUY 70 2000",
            "CANCEL 4", "BUY 10 2000",
            "CANCEL 6",
            "CANCEL 2",
        ])

    def test_the_rest_loses_its_place_in_the_queue(self):
        rows = ["1.0,1,1,100,200000,1", "1.1,1,2,10,200000,1", "1.2,2,1,30,200000,1",
                "1.3,1,3,5,199900,-1"]
        report = matcher_report(messages(rows))
        # The seller meets order 2, which was second before the partial cancel.
        self.assertEqual(report[-2:], ["TRADE 5 2000", "QUOTE 75 2000 - 0 99999"])
        converted = messages(rows)
        self.assertEqual(converted[3], "BUY 70 2000")

    def test_more_than_is_left_is_an_error(self):
        for kind in ("2", "4"):
            with self.subTest(kind=kind):
                done = run([], lobster(["1.0,1,1,10,200000,1", "1.1,4,1,4,200000,1",
                                        f"1.2,{kind},1,7,200000,1"]))
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode(),
                                 "matcher-lobster: 3: size 7 is more than the 6 left of order 1 "
                                 "(placed on line 1)\n")
                self.assertEqual(done.stdout, b"")


class BeforeTheFileTest(unittest.TestCase):
    def test_events_of_unknown_orders_are_skipped_and_counted(self):
        rows = [
            "1.0,2,500,10,200000,1",
            "1.1,1,1,10,200100,-1",
            "1.2,3,501,10,200000,1",
            "1.3,4,502,10,200000,1",
            "1.4,4,1,3,200100,-1",
        ]
        for mode, expected in (("replay", ["SELL 10 2001", "BUY 3 2001", "CANCEL 2"]),
                               ("match", ["SELL 10 2001"])):
            with self.subTest(mode=mode):
                done = run(["--executions", mode], lobster(rows))
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stdout.decode().splitlines()[1:], expected)
                self.assertEqual(done.stderr.decode(),
                                 "matcher-lobster: skipped 3 of 5 events (60.0%): 3 of orders "
                                 "placed before the file starts\n")

    def test_nothing_is_said_when_nothing_was_skipped(self):
        done = run([], lobster(["1.0,1,1,10,200100,-1"]))
        self.assertEqual((done.returncode, done.stderr), (0, b""))


class EncodingTest(unittest.TestCase):
    def test_byte_order_mark_and_crlf_are_accepted(self):
        plain = run([], lobster(EVERY_TYPE))
        self.assertEqual(plain.returncode, 0)
        for bom, crlf in ((True, False), (False, True), (True, True)):
            with self.subTest(bom=bom, crlf=crlf):
                done = run([], lobster(EVERY_TYPE, bom=bom, crlf=crlf))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, plain.stdout)

    def test_a_mark_anywhere_but_at_the_start_is_an_error(self):
        done = run([], lobster(EVERY_TYPE[:1]) + b"\xef\xbb\xbf" + lobster(EVERY_TYPE[1:2]))
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"matcher-lobster: 2: ", done.stderr)

    def test_empty_lines_and_spaces_around_fields(self):
        rows = ["", " 1.0 , 1 , 3 , 10 , 200000 , 1 ", "", "1.1,3,3,10,200000,1", ""]
        self.assertEqual(messages(rows), ["BUY 10 2000", "CANCEL 1"])

    def test_an_empty_file_is_no_message(self):
        done = run([], b"")
        self.assertEqual((done.returncode, done.stdout), (0, b"0\n"))


class PriceTest(unittest.TestCase):
    def test_tick_divides_the_price(self):
        rows = ["1.0,1,1,10,1234500,1"]
        for tick, price in (("1", 1234500), ("100", 12345), ("500", 2469), ("1234500", 1)):
            with self.subTest(tick=tick):
                self.assertEqual(messages(rows, "--tick", tick), [f"BUY 10 {price}"])

    def test_round_goes_to_the_passive_side_and_executions_follow_their_order(self):
        rows = ["1.0,1,1,10,1000050,1", "1.1,1,2,10,1000150,-1", "1.2,4,1,4,1000050,1",
                "1.3,4,2,4,1000150,-1"]
        converted = messages(rows, "--round")
        self.assertEqual(converted, ["BUY 10 10000", "SELL 10 10002", "SELL 4 10000",
                                     "CANCEL 3", "BUY 4 10002", "CANCEL 5"])
        report = matcher_report(converted)
        self.assertEqual([line for line in report if line.startswith("TRADE")],
                         ["TRADE 4 10000", "TRADE 4 10002"])
        self.assertEqual(report[-1], "QUOTE 6 10000 - 6 10002")

    def test_whole_ticks_need_no_rounding(self):
        rows = ["1.0,1,1,10,1000000,1", "1.1,1,2,10,1000100,-1"]
        self.assertEqual(messages(rows, "--round"), messages(rows))


FIELDS = "(time, type, order id, size, price, direction)"


class MalformedRowTest(unittest.TestCase):
    GOOD = ["34200.1,1,1,10,1000000,1", "34200.2,1,2,10,1000100,-1"]
    CASES = [
        ("34200.3,1,3,10,1000000", f"5 fields, not 6 {FIELDS}"),
        ("34200.3,1,3,10,1000000,1,0", f"7 fields, not 6 {FIELDS}"),
        ("noon,1,3,10,1000000,1", "time 'noon' is not a number of seconds"),
        ("-1,1,3,10,1000000,1", "time '-1' is not a number of seconds"),
        ("34200.3,new,3,10,1000000,1", "type 'new' is not an integer"),
        ("34200.3,1,x3,10,1000000,1", "order id 'x3' is not an integer"),
        ("34200.3,1,3,1e3,1000000,1", "size '1e3' is not an integer"),
        ("34200.3,1,3,10,100.00,1", "price '100.00' is not an integer"),
        ("34200.3,1,3,10,1000000,", "direction '' is not an integer"),
        ("34200.3,8,3,10,1000000,1", "unknown event type 8"),
        ("34200.3,0,3,10,1000000,1", "unknown event type 0"),
        ("34200.3,1,3,10,1000000,0", "direction 0 is neither 1 (buy) nor -1 (sell)"),
        ("34200.3,4,1,10,1000000,2", "direction 2 is neither 1 (buy) nor -1 (sell)"),
        ("34200.3,1,3,0,1000000,1", "size 0 is not positive"),
        ("34200.3,1,3,-5,1000000,1", "size -5 is not positive"),
        ("34200.3,2,1,0,1000000,1", "size 0 is not positive"),
        ("34200.3,1,3,2147483648,1000000,1", "size 2147483648 is above 2147483647"),
        ("34200.3,1,3,10,1000050,1",
         "price 1000050 is not a whole number of ticks of 100 (--round rounds it)"),
        ("34200.3,1,3,10,0,1", "price 0 is not positive"),
        ("34200.3,1,3,10,214748364800,1",
         "price 214748364800 is 2147483648 ticks, above 2147483647"),
        ("34200.3,1,2,10,1000100,-1", "order id 2 was placed before, on line 2"),
        ("34200.3,1,3,10,1000000,1\xe9", "a byte that is not ASCII"),
    ]

    def test_each_fault_stops_with_its_line_and_writes_nothing(self):
        for row, fault in self.CASES:
            with self.subTest(row=row), tempfile.TemporaryDirectory() as folder:
                data = lobster(self.GOOD).decode() + row + "\n" + lobster(self.GOOD[:1]).decode()
                source = os.path.join(folder, "in.csv")
                with open(source, "wb") as f:
                    f.write(data.encode("latin-1"))
                target = os.path.join(folder, "out.txt")
                done = run([source, "-o", target])
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode(), f"matcher-lobster: 3: {fault}\n")
                self.assertEqual(sorted(os.listdir(folder)), ["in.csv"])
                # On standard output, too, nothing is written.
                piped = run([], data.encode("latin-1"))
                self.assertEqual((piped.returncode, piped.stdout), (2, b""))

    def test_a_failed_conversion_leaves_the_old_output_as_it_was(self):
        with tempfile.TemporaryDirectory() as folder:
            target = os.path.join(folder, "out.txt")
            with open(target, "w") as f:
                f.write("old\n")
            done = run(["-o", target], lobster(self.GOOD + ["34200.3,9,3,10,1000000,1"]))
            self.assertEqual(done.returncode, 2)
            with open(target) as f:
                self.assertEqual(f.read(), "old\n")
            self.assertEqual(os.listdir(folder), ["out.txt"])


class OutputTest(unittest.TestCase):
    def test_the_file_holds_what_standard_output_would(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "in.csv")
            with open(source, "wb") as f:
                f.write(lobster(EVERY_TYPE))
            target = os.path.join(folder, "out.txt")
            done = run([source, "-o", target])
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout, b"")
            with open(target, "rb") as f:
                self.assertEqual(f.read(), run([], lobster(EVERY_TYPE)).stdout)
            self.assertEqual(sorted(os.listdir(folder)), ["in.csv", "out.txt"])
            # A new file as any other: readable by others when the mask lets it.
            mask = os.umask(0)
            os.umask(mask)
            self.assertEqual(os.stat(target).st_mode & 0o777, 0o666 & ~mask)
            # "-" is standard input.
            self.assertEqual(run(["-"], lobster(EVERY_TYPE)).stdout,
                             run([source]).stdout)

    def test_a_file_that_cannot_be_read_or_written(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = run([os.path.join(folder, "none.csv")])
            self.assertEqual(missing.returncode, 1)
            self.assertIn(b"matcher-lobster: cannot read ", missing.stderr)
            unwritable = run(["-o", os.path.join(folder, "no", "out.txt")], lobster(EVERY_TYPE))
            self.assertEqual(unwritable.returncode, 1)
            self.assertIn(b"matcher-lobster: cannot write ", unwritable.stderr)


class ArgumentsTest(unittest.TestCase):
    def test_help_says_what_is_kept_and_lost(self):
        done = run(["--help"])
        self.assertEqual(done.returncode, 0)
        text = done.stdout.decode()
        self.assertTrue(text.startswith("usage: matcher-lobster"))
        for words in ("what is kept:", "what is lost:", "loses its place in the queue",
                      "--executions replay (the default)", "--round", "before the file starts",
                      "[--book ORDERBOOK]", "the book before the file (--book ORDERBOOK):"):
            self.assertIn(words, text)

    def test_bad_arguments_give_the_usage(self):
        for args in (["--tick", "0"], ["--tick", "cents"], ["--executions", "skip"],
                     ["--frobnicate"], ["a.csv", "b.csv"]):
            with self.subTest(args=args):
                done = run(args)
                self.assertEqual(done.returncode, 2)
                self.assertTrue(done.stderr.startswith(b"usage: matcher-lobster"), done.stderr)
                self.assertEqual(done.stdout, b"")


class TimesTest(unittest.TestCase):
    """--times FILE: the market's clock of every message, line k for message k."""

    def convert_with_times(self, rows, *args):
        with tempfile.TemporaryDirectory() as folder:
            out, times = os.path.join(folder, "out.txt"), os.path.join(folder, "times.txt")
            done = run(["-o", out, "--times", times, *args], lobster(rows))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(sorted(os.listdir(folder)), ["out.txt", "times.txt"])
            with open(out) as f:
                converted = f.read().splitlines()[1:]
            with open(times) as f:
                clock = f.read().splitlines()
        return converted, clock

    def test_each_message_gets_its_rows_time_and_line(self):
        rows = ["", "34200.010000,1,11,100,1000000,1"] + EVERY_TYPE[1:]
        for mode, expected in (
                ("replay", ["34200.010000 2", "34200.02 3", "34200.03 4", "34200.03 4",
                            "34200.04 5", "34200.04 5", "34200.08 9"]),
                ("match", ["34200.010000 2", "34200.02 3", "34200.04 5", "34200.04 5",
                           "34200.08 9"])):
            with self.subTest(mode=mode):
                converted, clock = self.convert_with_times(rows, "--executions", mode)
                self.assertEqual(clock, expected)
                self.assertEqual(converted, messages(rows, "--executions", mode))

    def test_the_clock_follows_a_long_flow_row_by_row(self):
        flow = subprocess.run([WORKLOAD, "realistic", "3000", "3"], capture_output=True,
                              check=True).stdout.decode()
        rows, _ = lobster_of(flow)
        header = ["time,type,order_id,size,price,direction"]
        converted, clock = self.convert_with_times(header + rows)
        self.assertEqual(len(clock), len(converted))
        written = {"1": 1, "3": 1, "4": 2, "2": 2}
        expected = []
        for number, row in enumerate(rows, start=2):
            fields = row.split(",")
            expected += [f"{fields[0]} {number}"] * written[fields[1]]
        self.assertEqual(clock, expected)

    def test_a_failed_conversion_leaves_the_clock_as_it_was(self):
        with tempfile.TemporaryDirectory() as folder:
            out, times = os.path.join(folder, "out.txt"), os.path.join(folder, "times.txt")
            with open(times, "w") as f:
                f.write("old\n")
            done = run(["-o", out, "--times", times],
                       lobster(EVERY_TYPE[:2] + ["34200.3,9,3,10,1000000,1"]))
            self.assertEqual((done.returncode, done.stderr),
                             (2, b"matcher-lobster: 3: unknown event type 9\n"))
            with open(times) as f:
                self.assertEqual(f.read(), "old\n")
            self.assertEqual(os.listdir(folder), ["times.txt"])
            # A clock that cannot be written: neither file is placed.
            done = run(["-o", out, "--times", os.path.join(folder, "no", "t.txt")],
                       lobster(EVERY_TYPE))
            self.assertEqual(done.returncode, 1)
            self.assertIn(b"matcher-lobster: cannot write ", done.stderr)
            self.assertEqual(os.listdir(folder), ["times.txt"])

    def test_abbreviations_of_the_older_options_still_hold(self):
        self.assertEqual(messages(EVERY_TYPE[:1], "--t", "5"), ["BUY 100 200000"])
        done = run(["--tim", "t.txt"], lobster(EVERY_TYPE))
        self.assertEqual(done.returncode, 2)


class RoundTripTest(unittest.TestCase):
    """The converted messages through the built matcher."""

    def test_replay_trades_where_the_market_did(self):
        report = matcher_report(messages(EVERY_TYPE))
        self.assertEqual(report, [
            "QUOTE 100 10000 - 0 99999",
            "QUOTE 100 10000 - 50 10001",
            "TRADE 30 10000",              # the replayed execution
            "QUOTE 70 10000 - 50 10001",
            "QUOTE 70 10000 - 50 10001",   # its cancel finds nothing left
            "QUOTE 0 0 - 50 10001",
            "QUOTE 50 10000 - 50 10001",
            "QUOTE 0 0 - 50 10001",
        ])

    def test_match_leaves_executed_orders_to_the_book(self):
        # The market filled the buy at once; in matcher's book it still
        # rests, and the later sell, which rested in the market, trades.
        rows = ["1.0,1,1,100,1000000,1", "1.1,4,1,100,1000000,1", "1.2,1,2,40,1000000,-1"]
        self.assertEqual(matcher_report(messages(rows, "--executions", "match")), [
            "QUOTE 100 10000 - 0 99999",
            "TRADE 40 10000",
            "QUOTE 60 10000 - 0 99999",
        ])
        self.assertEqual(matcher_report(messages(rows, "--executions", "replay")), [
            "QUOTE 100 10000 - 0 99999",
            "TRADE 100 10000",
            "QUOTE 0 0 - 0 99999",
            "QUOTE 0 0 - 0 99999",
            "QUOTE 0 0 - 40 10000",
        ])

    def test_a_replayed_book_ends_as_the_tool_left_it(self):
        # A busier file: two levels a side, executions at the front, partial
        # cancels, deletions; what rests at the end is the file's own book.
        rows = [
            "1,1,1,10,1000000,1", "2,1,2,20,1000000,1", "3,1,3,30,999900,1",
            "4,1,4,15,1000200,-1", "5,1,5,25,1000200,-1", "6,1,6,35,1000300,-1",
            "7,4,1,10,1000000,1", "8,4,2,5,1000000,1", "9,2,5,5,1000200,-1",
            "10,4,4,15,1000200,-1", "11,4,5,8,1000200,-1", "12,3,3,30,999900,1",
            "13,1,7,12,999800,1", "14,2,6,35,1000300,-1",
        ]
        report = matcher_report(messages(rows))
        trades = [line for line in report if line.startswith("TRADE")]
        self.assertEqual(trades, ["TRADE 10 10000", "TRADE 5 10000", "TRADE 15 10002",
                                  "TRADE 8 10002"])
        # Left: buys 15 at 10000 and 12 at 9998; sells 12 at 10002.
        self.assertEqual(report[-1], "QUOTE 15 10000 - 12 10002")


def lobster_of(flow, keep_place_every=0):
    """LOBSTER rows for matcher input, as the market would record it: an
    order that trades on arrival is seen only through the executions of
    the orders it meets, and what is left of it as a new order. Every
    third deletion comes as a partial cancel of half and then a deletion,
    which leaves the same book. Also gives, for each message, how many rows
    stood before its end.

    With keep_place_every k, before every k-th message the order at the
    front of each side's best level, when others queue behind it, is
    partly cancelled, a third of what is left, and keeps its place, as in
    the market: the rows are then a market of their own, which the flow's
    report no longer shows."""
    words = iter(flow.split())
    count = int(next(words))
    sides = {1: {}, -1: {}}  # direction -> price -> {order: size}, in time order
    placed = {}  # order -> (direction, price)
    rows, ends, deletions = [], [], 0

    def row(kind, order, size, price, direction):
        rows.append(f"{34200 + len(rows) / 1000:.3f},{kind},{order},{size},{price * 100},"
                    f"{direction}")

    for number in range(1, count + 1):
        for direction in (1, -1) if keep_place_every and number % keep_place_every == 0 else ():
            if sides[direction]:
                price = max(sides[direction]) if direction == 1 else min(sides[direction])
                level = sides[direction][price]
                first = next(iter(level))
                if len(level) > 1 and level[first] > 2:
                    row(2, first, level[first] // 3, price, direction)
                    level[first] -= level[first] // 3
        word = next(words)
        if word == "CANCEL":
            k = int(next(words))
            if k in placed:
                direction, price = placed.pop(k)
                level = sides[direction][price]
                size = level.pop(k)
                if not level:
                    del sides[direction][price]
                deletions += 1
                if deletions % 3 == 0 and size > 1:
                    row(2, k, size // 2, price, direction)
                    size -= size // 2
                row(3, k, size, price, direction)
        else:
            direction = 1 if word == "BUY" else -1
            size, price = int(next(words)), int(next(words))
            other = sides[-direction]
            while size > 0 and other:
                best = max(other) if direction == -1 else min(other)
                if (best > price) if direction == 1 else (best < price):
                    break
                level = other[best]
                first = next(iter(level))
                fill = min(size, level[first])
                row(4, first, fill, best, -direction)
                size -= fill
                level[first] -= fill
                if level[first] == 0:
                    del level[first]
                    del placed[first]
                    if not level:
                        del other[best]
            if size > 0:
                row(1, number, size, price, direction)
                sides[direction].setdefault(price, {})[number] = size
                placed[number] = (direction, price)
        ends.append(len(rows))
    return rows, ends


class RealisticRoundTripTest(unittest.TestCase):
    def test_a_replayed_market_gives_the_report_of_its_own_flow(self):
        flow = subprocess.run([WORKLOAD, "realistic", "20000", "5"], capture_output=True,
                              check=True).stdout.decode()
        rows, ends = lobster_of(flow)
        self.assertEqual({row.split(",")[1] for row in rows}, {"1", "2", "3", "4"})
        converted = messages(rows)
        # Messages written for each row, from the lines of every kind.
        written = {"1": 1, "3": 1, "4": 2, "2": 2}
        after_row = [0]
        for row in rows:
            after_row.append(after_row[-1] + written[row.split(",")[1]])
        self.assertEqual(after_row[-1], len(converted))

        original = subprocess.run([MATCHER], input=flow.encode(), capture_output=True,
                                  check=True).stdout.decode().splitlines()
        replayed = matcher_report(converted)
        self.assertEqual([line for line in replayed if line.startswith("TRADE")],
                         [line for line in original if line.startswith("TRADE")])
        replayed_quotes = ["QUOTE 0 0 - 0 99999"] + [line for line in replayed
                                                     if line.startswith("QUOTE")]
        original_quotes = [line for line in original if line.startswith("QUOTE")]
        self.assertEqual([replayed_quotes[after_row[end]] for end in ends], original_quotes)


def market_book(rows, resting=(), levels=2):
    """The order-book rows of LOBSTER rows, from a book of the test's own:
    `resting` are orders (id, direction, size, price) there before the
    file's first row."""
    orders = {order: [direction, size, price] for order, direction, size, price in resting}
    book = []
    for row in rows:
        _, kind, order, size, price, direction = row.split(",")
        order, size = int(order), int(size)
        if kind == "1":
            orders[order] = [int(direction), size, int(price)]
        elif kind in "234" and order in orders:
            orders[order][1] -= orders[order][1] if kind == "3" else size
            if orders[order][1] == 0:
                del orders[order]
        fields = []
        totals = {1: {}, -1: {}}
        for side, left, at in orders.values():
            totals[side][at] = totals[side].get(at, 0) + left
        asks, bids = sorted(totals[-1].items()), sorted(totals[1].items(), reverse=True)
        for i in range(levels):
            ask = asks[i] if i < len(asks) else (9999999999, 0)
            bid = bids[i] if i < len(bids) else (-9999999999, 0)
            fields += [ask[0], ask[1], bid[0], bid[1]]
        book.append(",".join(map(str, fields)))
    return book


def check_lines(rows, book, *args, seeded=False):
    """check's lines for rows converted with args, and with --book when
    seeded, run through matcher."""
    with tempfile.TemporaryDirectory() as folder:
        paths = [os.path.join(folder, name) for name in ("m.csv", "b.csv", "r.txt")]
        with open(paths[0], "wb") as f:
            f.write(lobster(rows))
        with open(paths[1], "wb") as f:
            f.write(lobster(book))
        book_args = ["--book", paths[1]] if seeded else []
        with open(paths[2], "w") as f:
            f.write("".join(line + "\n"
                            for line in matcher_report(messages(rows, *args, *book_args))))
        done = run(["check", *args, *(["--book"] if seeded else []), *paths])
        if done.returncode != 0:
            raise AssertionError(done.stderr.decode())
        return done.stdout.decode().splitlines()


class CheckTest(unittest.TestCase):
    """matcher-lobster check: matcher's book against the order-book file."""

    def check(self, rows, book, *args, seeded=False):
        return check_lines(rows, book, *args, seeded=seeded)

    def test_a_book_of_the_files_own_orders_agrees_everywhere(self):
        flow = subprocess.run([WORKLOAD, "realistic", "5000", "7"], capture_output=True,
                              check=True).stdout.decode()
        rows, _ = lobster_of(flow)
        lines = self.check(rows, market_book(rows))
        self.assertEqual(lines, [
            f"compared: {len(rows)} events of {len(rows)}",
            f"best prices agree: {len(rows)} (100.0%)",
            f"best sizes agree: {len(rows)} (100.0%)",
            "first departure: none",
            "departures: 0; before the file 0, partial cancel 0, hidden 0, unnamed 0",
        ])

    def test_orders_resting_before_the_file_are_named(self):
        rows = ["34200.001,1,1,10,1000000,1", "34200.002,1,2,20,1000200,-1",
                "34200.003,4,900,30,1000100,-1", "34200.004,3,2,20,1000200,-1",
                "34200.005,1,3,5,999900,1"]
        # 50 to sell at 100.01 before the file: the best ask until 30 of
        # it trade and, of the 20 left, the book shows them.
        book = market_book(rows, resting=[(900, -1, 50, 1000100)])
        self.assertEqual(book[0], "1000100,50,1000000,10,9999999999,0,-9999999999,0")
        lines = self.check(rows, book)
        self.assertEqual(lines, [
            "compared: 5 events of 5",
            "best prices agree: 0 (0.0%)",
            "best sizes agree: 1 (20.0%)",  # 20 left of each ask on line 3
            "first departure: line 1, time 34200.001: market 10 10000 - 50 10001, "
            "matcher 10 10000 - 0 99999",
            "departures: 1; before the file 1, partial cancel 0, hidden 0, unnamed 0",
        ])
        # Seeded from the book, matcher holds the 50 from the start.
        self.assertEqual(self.check(rows, book, seeded=True)[1:4], [
            "best prices agree: 5 (100.0%)",
            "best sizes agree: 5 (100.0%)",
            "first departure: none",
        ])

    def test_a_partial_cancel_that_moved_an_order_back(self):
        # Order 1 is partly cancelled and goes behind order 2 in matcher's
        # queue; the market's execution then fills order 1, matcher's fills
        # order 2, and the deletion of order 1 leaves them apart.
        rows = ["1.0,1,1,100,200000,1", "1.1,1,2,10,200000,1", "1.2,2,1,30,200000,1",
                "1.3,4,1,10,200000,1", "1.4,3,1,60,200000,1"]
        lines = self.check(rows, market_book(rows))
        self.assertEqual(lines[1:3], ["best prices agree: 4 (80.0%)",
                                      "best sizes agree: 4 (80.0%)"])
        self.assertEqual(lines[3], "first departure: line 5, time 1.4: market 10 2000 - 0 99999, "
                                   "matcher 0 0 - 0 99999")
        self.assertEqual(lines[4], "departures: 1; before the file 0, partial cancel 1, "
                                   "hidden 0, unnamed 0")
        # With --book order 1 keeps its place, and the execution fills it.
        self.assertEqual(self.check(rows, market_book(rows), seeded=True)[1:4], [
            "best prices agree: 5 (100.0%)",
            "best sizes agree: 5 (100.0%)",
            "first departure: none",
        ])

    def test_bad_files_name_their_line(self):
        rows = ["1.0,1,1,100,200000,1", "1.1,1,2,10,200000,1"]
        with tempfile.TemporaryDirectory() as folder:
            m, b, r = (os.path.join(folder, name) for name in ("m.csv", "b.csv", "r.txt"))
            with open(m, "wb") as f:
                f.write(lobster(rows))
            with open(r, "w") as f:
                f.write("QUOTE 100 2000 - 0 99999\nQUOTE 110 2000 - 0 99999\n")
            for book, report, fault in (
                    (["1,2,3", ""], None, f"{b}:1: 3 fields, not 4 a level"),
                    (["9999999999,0,200000,100", "x,0,200000,110"], None,
                     f"{b}:2: price 'x' is not an integer"),
                    (market_book(rows), "QUOTE 1 2\n", f"{r}:1: neither a TRADE nor a QUOTE")):
                with self.subTest(fault=fault):
                    with open(b, "wb") as f:
                        f.write(lobster(book))
                    if report is not None:
                        with open(r, "w") as f:
                            f.write(report)
                    done = run(["check", m, b, r])
                    self.assertEqual((done.returncode, done.stdout), (2, b""))
                    self.assertTrue(done.stderr.decode().startswith(f"matcher-lobster: {fault}"),
                                    done.stderr)
            done = run(["check", m, b])
            self.assertEqual(done.returncode, 2)
            self.assertIn(b"the following arguments are required", done.stderr)


def shares(lines):
    """The shares of events whose best prices and whose best sizes agree, in
    percent, from check's lines."""
    return tuple(float(line.split("(")[1].rstrip("%)")) for line in lines[1:3])


class BookTest(unittest.TestCase):
    """--book ORDERBOOK: matcher's book seeded with the market's before the
    first event, and the market's queues kept."""

    def cut_day(self, levels, start=2000):
        """The rows of a day from the row `start` on, and their order-book
        rows of `levels` levels, written from a book of the test's own: the
        file's first rows show orders it never placed."""
        flow = subprocess.run([WORKLOAD, "realistic", "5000", "7"], capture_output=True,
                              check=True).stdout.decode()
        rows, _ = lobster_of(flow, keep_place_every=5)
        return rows[start:], market_book(rows, levels=levels)[start:]

    def test_a_file_cut_from_a_day_replays_from_the_markets_book(self):
        rows, book = self.cut_day(levels=10)
        placed = {row.split(",")[2] for row in rows if row.split(",")[1] == "1"}
        before = [row for row in rows if row.split(",")[1] in "234"
                  and row.split(",")[2] not in placed]
        self.assertGreater(len(before), 100)
        self.assertGreater(sum(1 for row in rows if row.split(",")[1] == "2"), 100)
        self.assertEqual(check_lines(rows, book, seeded=True), [
            f"compared: {len(rows)} events of {len(rows)}",
            f"best prices agree: {len(rows)} (100.0%)",
            f"best sizes agree: {len(rows)} (100.0%)",
            "first departure: none",
            "departures: 0; before the file 0, partial cancel 0, hidden 0, unnamed 0",
        ])
        # From an empty book, matcher lacks the orders from before the file,
        # and its partial cancels move orders back.
        lines = check_lines(rows, book)
        prices, sizes = shares(lines)
        self.assertLess(prices, 100)
        self.assertLess(sizes, 100)
        self.assertTrue(lines[3].startswith("first departure: line 1,"), lines[3])
        departures = lines[4].split("; ")[1].split(", ")
        self.assertNotEqual(departures[0], "before the file 0")
        self.assertNotEqual(departures[1], "partial cancel 0")

    def test_levels_beyond_those_shown_stay_unknown(self):
        rows, book = self.cut_day(levels=2)
        seeded, empty = shares(check_lines(rows, book, seeded=True)), shares(check_lines(rows, book))
        self.assertLess(seeded, (100.0, 100.0))
        self.assertGreater(seeded[0], empty[0])
        self.assertGreater(seeded[1], empty[1])

    def test_the_seeds_come_first_in_either_way_with_executions(self):
        # 30 to sell at 100.02 before the file; the first event deletes 10
        # of it, the second execution takes 5 more.
        rows = ["", "34200.5,3,900,10,1000200,-1", "34200.6,1,1,10,1000000,1",
                "34200.7,4,901,5,1000200,-1"]
        book = ["1000200,20,-9999999999,0", "1000200,20,1000000,10", "1000200,15,1000000,10"]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "b.csv.gz")
            with open(path, "wb") as f:
                f.write(gzip_bytes(lobster(["ask,size,bid,size"] + book)))
            self.assertEqual(messages(rows, "--book", path), [
                "SELL 30 10002", "CANCEL 1", "SELL 20 10002", "BUY 10 10000", "BUY 5 10002",
                "CANCEL 5"])
            self.assertEqual(messages(rows, "--book", path, "--executions", "match"), [
                "SELL 30 10002", "CANCEL 1", "SELL 20 10002", "BUY 10 10000"])
            out, times = os.path.join(folder, "out.txt"), os.path.join(folder, "times.txt")
            done = run(["-o", out, "--times", times, "--book", path], lobster(rows))
            self.assertEqual((done.returncode, done.stderr.decode()), (
                0, f"matcher-lobster: seeded 1 level from {path}:2; 2 events of orders placed "
                   "before the file were taken from it\n"))
            with open(times) as f:
                self.assertEqual(f.read().splitlines(), [
                    "34200.5 2", "34200.5 2", "34200.5 2", "34200.6 3", "34200.7 4",
                    "34200.7 4"])

    def test_an_order_book_file_that_does_not_fit_names_its_line(self):
        rows = ["1.0,1,1,10,1000000,1", "1.1,1,2,20,1000200,-1", "1.2,3,1,10,1000000,1"]
        book = market_book(rows, levels=1)
        self.assertEqual(book, ["9999999999,0,1000000,10", "1000200,20,1000000,10",
                                "1000200,20,-9999999999,0"])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "b.csv")
            with open(path, "wb") as f:
                f.write(lobster(book))
            done = run(["--book", path], lobster(rows))
            self.assertEqual((done.returncode, done.stderr.decode()), (
                0, f"matcher-lobster: seeded no levels from {path}:1: the book before the first "
                   "event is empty\n"))
        for messages_rows, book_rows, fault in (
                (rows, book[:2], "m.csv:3: no order-book row for this event: b.csv ends after "
                                 "2 rows"),
                (rows, [], "m.csv:1: no order-book row for this event: b.csv ends after 0 rows"),
                (rows, book + book[2:], "b.csv:4: a row past the last event of m.csv (3 events)"),
                ([], book[:1], "b.csv:1: a row past the last event of m.csv (0 events)"),
                (rows, book[:1] + ["1000200,20,1000000,10,9999999999,0,-9999999999,0"] + book[2:],
                 "b.csv:2: 8 fields, where the first row has 4 (1 level)"),
                (rows, ["9999999999,0,1000000,5"] + book[1:],
                 "b.csv:1: the first event places 10 at bid price 1000000, but this row shows "
                 "only 5 there"),
                (rows, ["x,0,1000000,10"] + book[1:], "b.csv:1: price 'x' is not an integer"),
                (rows[:2] + ["1.2,9,1,10,1000000,1"], book, "m.csv:3: unknown event type 9")):
            with self.subTest(fault=fault), tempfile.TemporaryDirectory() as folder:
                for name, data in (("m.csv", messages_rows), ("b.csv", book_rows)):
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(lobster(data))
                with open(os.path.join(folder, "out.txt"), "w") as f:
                    f.write("old\n")
                for args in (["m.csv", "--book", "b.csv", "-o", "out.txt"],
                             ["m.csv", "--book", "b.csv"]):
                    done = subprocess.run([TOOL, *args], cwd=folder, capture_output=True,
                                          check=False)
                    self.assertEqual((done.returncode, done.stdout), (2, b""))
                    self.assertEqual(done.stderr.decode(), f"matcher-lobster: {fault}\n")
                self.assertEqual(sorted(os.listdir(folder)), ["b.csv", "m.csv", "out.txt"])
                with open(os.path.join(folder, "out.txt")) as f:
                    self.assertEqual(f.read(), "old\n")
        done = run(["--book", os.path.join(FIXTURES, "none.csv")], lobster(rows))
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertEqual(done.stderr.decode(), f"matcher-lobster: cannot read "
                         f"{os.path.join(FIXTURES, 'none.csv')}: No such file or directory\n")


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lobster")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


class FirstConverterTest(unittest.TestCase):
    """Outputs the first converter (a Python script) wrote for these files,
    kept beside them: the same bytes, and the same count of events of
    orders placed before the file (it said 6 for every_kind.csv)."""

    def test_the_same_bytes_as_the_first_converter(self):
        for source, args, expected in (
                ("market.csv", [], "market.replay.expected"),
                ("market.csv", ["--executions", "match"], "market.match.expected"),
                ("every_kind.csv", ["--round", "--tick", "3"], "every_kind.round.expected")):
            with self.subTest(source=source, args=args):
                done = run([os.path.join(FIXTURES, source)] + args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, fixture(expected))
        done = run([os.path.join(FIXTURES, "every_kind.csv"), "--round", "--tick", "3"])
        self.assertEqual(done.stderr.decode(),
                         "matcher-lobster: skipped 17 of 160 events (10.6%): 7 hidden executions, "
                         "3 cross trades, 1 trading halt, 6 of orders placed before the file "
                         "starts\n")


def gzip_bytes(data):
    return gzip.compress(data, mtime=0)


class NewInputFormsTest(unittest.TestCase):
    def test_a_header_row_is_skipped_where_it_may_stand(self):
        header = "time,type,order_id,size,price,direction"
        for before in ([], [""], ["", "  "]):
            with self.subTest(before=before):
                self.assertEqual(messages(before + [header] + EVERY_TYPE), messages(EVERY_TYPE))
        # The header counts as a line: a fault after it names its own.
        done = run([], lobster([header, EVERY_TYPE[0], "34200.3,9,3,10,1000000,1"], bom=True))
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertEqual(done.stderr, b"matcher-lobster: 3: unknown event type 9\n")
        # Anywhere else it is a row with a fault.
        done = run([], lobster(EVERY_TYPE[:1] + [header]))
        self.assertEqual(done.stderr,
                         b"matcher-lobster: 2: time 'time' is not a number of seconds\n")

    def test_integers_written_with_a_fraction_of_zero(self):
        pandas = [",".join([r.split(",")[0]] + [f + ".0" for f in r.split(",")[1:]])
                  for r in EVERY_TYPE]
        self.assertEqual(pandas[0], "34200.01,1.0,11.0,100.0,1000000.0,1.0")
        self.assertEqual(messages(pandas), messages(EVERY_TYPE))
        for row, fault in (("1,1,3,10,5853300.5,1", "price '5853300.5' is not an integer"),
                           ("1,1,3,10.5,5853300,1", "size '10.5' is not an integer"),
                           ("1,1.5,3,10,5853300,1", "type '1.5' is not an integer"),
                           ("1,1,3.1,10,5853300,1", "order id '3.1' is not an integer"),
                           ("1,1,3,10,5853300,-1.00", "direction '-1.00' is not an integer")):
            with self.subTest(row=row):
                done = run([], lobster(EVERY_TYPE[:2] + [row]))
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertEqual(done.stderr.decode(), f"matcher-lobster: 3: {fault}\n")

    def test_gzip_is_told_by_its_magic_from_a_file_or_a_pipe(self):
        done = run([], lobster(EVERY_TYPE))
        plain = (done.returncode, done.stdout, done.stderr)
        data = lobster(EVERY_TYPE, bom=True, crlf=True)
        half = len(data) // 2
        with tempfile.TemporaryDirectory() as folder:
            for name, packed in (("rows.csv", gzip_bytes(data)),
                                 ("rows.csv.gz", gzip_bytes(data[:half]) + gzip_bytes(data[half:]))):
                with self.subTest(name=name):
                    source = os.path.join(folder, name)
                    with open(source, "wb") as f:
                        f.write(packed)
                    for done in (run([source]), run(["-"], packed)):
                        self.assertEqual((done.returncode, done.stdout, done.stderr), plain)

    def test_broken_gzip_data_cannot_be_read(self):
        packed = gzip_bytes(many_orders(2000))
        for packed, fault in ((packed[:-12], "the gzip data ends early"),
                              (packed + b"\0\0", "the gzip data is corrupt (incorrect header check)")):
            with self.subTest(fault=fault), tempfile.TemporaryDirectory() as folder:
                target = os.path.join(folder, "out.txt")
                done = run(["-o", target], packed)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(), f"matcher-lobster: cannot read -: {fault}\n")
                self.assertEqual(os.listdir(folder), [])


def many_orders(count, fault=None):
    """count orders, each placed, partly executed and deleted: four messages
    an order in replay, one live at a time."""
    rows = []
    for i in range(1, count + 1):
        rows.append(f"{34200 + i / 1000:.3f},1,{i},100,{1000000 + i % 50 * 100},1")
        rows.append(f"{34200 + i / 1000:.3f},4,{i},30,{1000000 + i % 50 * 100},1")
        rows.append(f"{34200 + i / 1000:.3f},3,{i},70,{1000000 + i % 50 * 100},1")
    if fault is not None:
        rows.append(fault)
    return lobster(rows)


class StreamingTest(unittest.TestCase):
    """Outputs larger than the block held in memory go through a temporary
    file: the same bytes, and nothing left of it."""

    def test_a_large_output_to_a_file_and_to_standard_output(self):
        data = many_orders(60000)  # 240,000 messages, some 3.5 MB
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as spool:
            target = os.path.join(folder, "out.txt")
            done = run(["-o", target], data)
            self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
            with open(target, "rb") as f:
                written = f.read()
            self.assertTrue(written.startswith(b"240000\nBUY 100 10001\nSELL 30 10001\nCANCEL 2\n"
                                               b"CANCEL 1\nBUY 100 10002\n"))
            self.assertEqual(written.count(b"\n"), 240001)
            self.assertTrue(written.endswith(b"\nBUY 100 10000\nSELL 30 10000\nCANCEL 239998\n"
                                             b"CANCEL 239997\n"))
            piped = subprocess.run([TOOL], input=data, capture_output=True, check=False,
                                   env=dict(os.environ, TMPDIR=spool))
            self.assertEqual(piped.stdout, written)
            self.assertEqual(os.listdir(folder), ["out.txt"])
            self.assertEqual(os.listdir(spool), [])

    def test_where_the_temporary_file_cannot_be(self):
        data = many_orders(60000)
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "none")
            piped = subprocess.run([TOOL], input=data, capture_output=True, check=False,
                                   env=dict(os.environ, TMPDIR=missing))
            self.assertEqual((piped.returncode, piped.stdout), (1, b""))
            self.assertEqual(piped.stderr.decode(),
                             f"matcher-lobster: cannot write standard output's temporary file in "
                             f"{missing}: No such file or directory\n")
            done = run(["-o", os.path.join(missing, "out.txt")], data)
            self.assertEqual(done.returncode, 1)
            self.assertEqual(done.stderr.decode(), f"matcher-lobster: cannot write "
                             f"{os.path.join(missing, 'out.txt')}: No such file or directory\n")
            # A malformed row is told first, wherever it comes.
            done = run(["-o", os.path.join(missing, "out.txt")],
                       many_orders(60000, "1,1,1,10,1000000,1"))
            self.assertEqual(done.returncode, 2)
            self.assertEqual(done.stderr.decode(),
                             "matcher-lobster: 180001: order id 1 was placed before, on line 1\n")


TIME = "/usr/bin/time"


@unittest.skipUnless(os.environ.get("LOBSTER_MEMORY_TEST"), "run as the test lobster_memory")
class MemoryTest(unittest.TestCase):
    def peak_kib(self, args, source):
        # Measured by time(1): a child of this process would count this
        # process's memory as its own, from before it became the converter.
        with open(source, "rb") as rows:
            done = subprocess.run([TIME, "-f", "%M", TOOL] + args, stdin=rows,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        return int(done.stderr.decode().split()[-1])

    @unittest.skipUnless(os.path.exists(TIME), "needs time(1) (Debian: time)")
    def test_memory_follows_the_live_orders_not_the_length(self):
        peaks = []
        with tempfile.TemporaryDirectory() as folder:
            for count in (100000, 1000000):
                source = os.path.join(folder, "in.csv")
                with open(source, "wb") as f:
                    f.write(many_orders(count))
                peaks.append(self.peak_kib(["-o", os.path.join(folder, "out.txt")], source))
                peaks.append(self.peak_kib([], source))
        # A file ten times as long, 3 million rows and 95 MB, in as little
        # memory, to a file or through the spool, and all in less than 16 MiB.
        self.assertLess(max(peaks[2:]), min(peaks[:2]) + 1024, peaks)
        self.assertLess(max(peaks), 16 * 1024, peaks)

    @unittest.skipUnless(os.path.exists(TIME), "needs time(1) (Debian: time)")
    def test_with_the_order_book_beside_it_too(self):
        peaks = []
        with tempfile.TemporaryDirectory() as folder:
            for count in (100000, 1000000):
                source, book = os.path.join(folder, "in.csv"), os.path.join(folder, "book.csv")
                with open(source, "wb") as f:
                    f.write(many_orders(count))
                with open(book, "w") as f:
                    for i in range(1, count + 1):
                        price = 1000000 + i % 50 * 100
                        f.write(f"9999999999,0,{price},100\n9999999999,0,{price},70\n"
                                "9999999999,0,-9999999999,0\n")
                peaks.append(self.peak_kib(["-o", os.path.join(folder, "out.txt"),
                                            "--book", book], source))
        self.assertLess(peaks[1], peaks[0] + 1024, peaks)
        self.assertLess(max(peaks), 16 * 1024, peaks)


if __name__ == "__main__":
    unittest.main()
