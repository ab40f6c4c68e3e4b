"""matcher-summary on small reports whose figures are worked out by hand
below, its CSV table read back with the csv module, every way it refuses
its input or arguments, and a check that its memory does not grow with the
report.

    python3 tests/matcher_summary_test.py SUMMARY [PEAK_RSS MATCHER WORKLOAD]
"""

import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest

SUMMARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/release/tools/matcher-summary"
PEAK_RSS = sys.argv.pop(1) if len(sys.argv) > 1 else None
MATCHER = sys.argv.pop(1) if len(sys.argv) > 1 else None
WORKLOAD = sys.argv.pop(1) if len(sys.argv) > 1 else None

# Eight messages; each line's message and, for a QUOTE with both sides, its
# spread.
REPORT = """\
QUOTE 0 0 - 5 101
QUOTE 3 98 - 5 101
TRADE 2 101
TRADE 1 102
QUOTE 3 98 - 4 102
QUOTE 3 98 - 4 102
TRADE 3 98
QUOTE 0 0 - 4 102
QUOTE 1 100 - 4 102
QUOTE 1 100 - 0 99999
QUOTE 0 0 - 0 99999
"""
# m1 buy side empty; m2 spread 3; m3 trades 2 at 101 and 1 at 102, spread 4;
# m4 spread 4; m5 trades 3 at 98, buy side empty; m6 spread 2; m7 sell side
# empty; m8 both empty.
#
# volume 2 + 1 + 3 = 6; notional 202 + 102 + 294 = 598; VWAP 598 / 6 =
# 99.66666..., 99.6667 to four decimals.
# Spreads sorted: 2 3 4 4. Nearest rank of n = 4: p10 rank ceil(0.4) = 1 ->
# 2; p50 rank 2 -> 3; p90 rank ceil(3.6) = 4 -> 4.
# Both sides: m2 m3 m4 m6, 4 of 8; buy side empty m1 m5 m8, 3 of 8 =
# 37.5%; sell side empty m7 m8, 2 of 8; either m1 m5 m7 m8, 4 of 8.
SUMMARY_OF_REPORT = """\
price_unit    tick
messages      8
trades        3
volume        6
vwap          99.6667
spread_p10    2
spread_p50    3
spread_p90    4
two_sided     4 50.0000%
buy_empty     3 37.5000%
sell_empty    2 25.0000%
either_empty  4 50.0000%
"""

# The same trades as matcher --fills writes them: the incoming message,
# whose QUOTE follows, and the resting order's message.
FILLS = REPORT.replace("TRADE 2 101\n", "TRADE 2 101 3 1\n").replace(
    "TRADE 1 102\n", "TRADE 1 102 3 2\n").replace("TRADE 3 98\n", "TRADE 3 98 5 2\n")

# A time for each message: minutes 09:30 (m1-m3, m3 a nanosecond before
# 09:31), 09:31 (m4, m5), none in 09:32, 09:33 (m6-m8).
TIMES = """\
34200.5 1
34230 2
34259.999999999 4
34260 5
34270 6
34400.25 9
34401 9
34402 10
"""


def run(*arguments, stdin=None, cwd=None):
    return subprocess.run([SUMMARY, *arguments], input=stdin, capture_output=True, text=True,
                          cwd=cwd)


class Files(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)

    def file(self, name, text):
        path = os.path.join(self.work.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path


class SummaryTest(Files):
    def test_the_figures_of_a_small_report(self):
        for name, text in (("plain", REPORT), ("fills", FILLS)):
            with self.subTest(name):
                done = run(self.file("run.report", text))
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual(done.stdout, SUMMARY_OF_REPORT)

    def test_standard_input_and_an_output_file(self):
        done = run("-", stdin=REPORT)
        self.assertEqual((done.returncode, done.stdout), (0, SUMMARY_OF_REPORT))
        out = os.path.join(self.work.name, "summary.txt")
        done = run(self.file("run.report", REPORT), "-o", out)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
        with open(out) as f:
            self.assertEqual(f.read(), SUMMARY_OF_REPORT)
        self.assertEqual(sorted(os.listdir(self.work.name)), ["run.report", "summary.txt"])

    def test_prices_in_currency_with_a_tick(self):
        report = self.file("run.report", REPORT)
        # 598 / 6 ticks of 0.01: 0.996666..., four decimals of a tick more
        # than a price's two.
        for tick, unit, vwap, spreads in (
                ("0.01", "0.01", "0.996667", ("0.02", "0.03", "0.04")),
                (".5", "0.5", "49.83333", ("1.0", "1.5", "2.0")),
                ("2", "2", "199.3333", ("4", "6", "8"))):
            with self.subTest(tick=tick):
                done = run(report, "--tick", tick)
                self.assertEqual(done.returncode, 0, done.stderr)
                figures = dict(line.split(None, 1) for line in done.stdout.splitlines())
                self.assertEqual(figures["price_unit"], unit)
                self.assertEqual(figures["vwap"], vwap)
                self.assertEqual((figures["spread_p10"], figures["spread_p50"],
                                  figures["spread_p90"]), spreads)
                self.assertEqual(figures["volume"], "6")

    def test_what_does_not_exist_is_a_dash(self):
        for text, figures in (
                # No trades and never both sides.
                ("QUOTE 0 0 - 5 101\nQUOTE 0 0 - 0 99999\n",
                 {"messages": "2", "vwap": "-", "spread_p50": "-", "two_sided": "0 0.0000%",
                  "either_empty": "2 100.0000%"}),
                # An empty report, as a count of 0 gives: no shares either.
                ("", {"messages": "0", "trades": "0", "vwap": "-", "spread_p10": "-",
                      "buy_empty": "0"})):
            with self.subTest(text=text):
                done = run(self.file("run.report", text))
                self.assertEqual(done.returncode, 0, done.stderr)
                shown = dict(line.split(None, 1) for line in done.stdout.splitlines())
                for name, value in figures.items():
                    self.assertEqual(shown[name], value, name)

    def test_a_spread_beyond_the_exact_range_is_given_by_its_bucket(self):
        # 1023 is the widest exact spread; above, a bucket spans 1/512 of a
        # power of two: 4097 falls in [4096, 4104), 100003 in [99968, 100096)
        # of [65536, 131072), the widest spread of all in [2^32 - 2^22, 2^32).
        for spread, shown in ((1023, "1023"), (1024, "1024"), (1025, "1024"), (4097, "4096"),
                              (100003, "99968"), (4294967295, "4290772992")):
            with self.subTest(spread=spread):
                bid = -2147483648 if spread > 2 ** 31 else 0
                text = f"QUOTE 1 {bid} - 1 {bid + spread}\n"
                done = run(self.file("run.report", text))
                self.assertIn(f"spread_p50    {shown}\n", done.stdout, done.stderr)

    def test_a_report_cut_short_counts_its_last_trades(self):
        # The TRADE lines of a ninth message whose QUOTE line never came.
        done = run(self.file("run.report", REPORT + "TRADE 4 99\nTRADE 1 98\n"))
        self.assertEqual(done.returncode, 0, done.stderr)
        shown = dict(line.split(None, 1) for line in done.stdout.splitlines())
        # volume 6 + 5 = 11; notional 598 + 396 + 98 = 1092; 1092 / 11 =
        # 99.272727...
        self.assertEqual((shown["messages"], shown["trades"], shown["volume"], shown["vwap"]),
                         ("8", "5", "11", "99.2727"))
        # Its time is the times file's ninth line.
        times = TIMES + "34500 11\n"
        done = run(self.file("run.report", REPORT + "TRADE 4 99\n"), "--times",
                   self.file("times", times), "--every", "1m")
        rows = list(csv.reader(io.StringIO(done.stdout)))
        self.assertEqual(rows[-1][:6], ["09:35:00", "09:36:00", "0", "1", "4", "99.0000"])
        self.assertEqual(len(rows), 1 + 6)

    def test_times_give_the_first_and_last_message(self):
        done = run(self.file("run.report", REPORT), "--times", self.file("times", TIMES))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, SUMMARY_OF_REPORT + "first_time    09:30:00.5\n"
                                                          "last_time     09:33:22\n")


# The rows worked out from TIMES:
# 09:30 m1-m3: trades of m3, volume 3, VWAP 304 / 3 = 101.3333; spreads 3 4:
#   p10 rank 1 -> 3, p50 rank 1 -> 3, p90 rank 2 -> 4; buy side empty 1 of 3.
# 09:31 m4 m5: the trade of m5, VWAP 98; spread 4; buy side empty 1 of 2.
# 09:32 no message: counts 0, every other figure empty.
# 09:33 m6-m8: no trade; spread 2; sell side empty 2 of 3, buy side 1 of 3.
ROWS = [
    ["09:30:00", "09:31:00", "3", "2", "3", "101.3333", "3", "3", "4",
     "0.333333", "0.000000", "0.333333", "1", "3"],
    ["09:31:00", "09:32:00", "2", "1", "3", "98.0000", "4", "4", "4",
     "0.500000", "0.000000", "0.500000", "4", "5"],
    ["09:32:00", "09:33:00", "0", "0", "0", "", "", "", "", "", "", "", "", ""],
    ["09:33:00", "09:34:00", "3", "0", "0", "", "2", "2", "2",
     "0.333333", "0.666667", "0.666667", "6", "8"],
]
HEADER = ["start", "end", "messages", "trades", "volume", "vwap", "spread_p10", "spread_p50",
          "spread_p90", "buy_empty_share", "sell_empty_share", "either_empty_share",
          "first_message", "last_message"]


class IntervalTest(Files):
    def table(self, *arguments, report=REPORT):
        done = run(self.file("run.report", report), "--times", self.file("times", TIMES),
                   *arguments)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        return list(csv.reader(io.StringIO(done.stdout, newline="")))

    def test_rows_per_minute_read_back(self):
        for report in (REPORT, FILLS):
            rows = self.table("--every", "1m", report=report)
            self.assertEqual(rows, [HEADER] + ROWS)

    def test_a_dict_reader_takes_every_row_whole(self):
        rows = list(csv.DictReader(io.StringIO(
            "\n".join(",".join(r) for r in self.table("--every=60s")) + "\n")))
        self.assertEqual(len(rows), 4)
        self.assertEqual(sum(int(r["messages"]) for r in rows), 8)
        self.assertEqual(sum(int(r["volume"]) for r in rows), 6)
        # An empty field is a figure that does not exist, never text.
        self.assertEqual([r["vwap"] for r in rows], ["101.3333", "98.0000", "", ""])

    def test_intervals_start_at_multiples_of_their_length(self):
        rows = self.table("--every", "1h")
        # 09:00 to 10:00 holds every message.
        self.assertEqual(rows[1:], [["09:00:00", "10:00:00", "8", "3", "6", "99.6667", "2", "3",
                                     "4", "0.375000", "0.250000", "0.500000", "1", "8"]])
        rows = self.table("--every", "100s")
        # 34200 is 342 * 100: m1-m5 before 34300, none before 34400, then
        # m6-m8.
        self.assertEqual([(r[0], r[2]) for r in rows[1:]],
                         [("09:30:00", "5"), ("09:31:40", "0"), ("09:33:20", "3")])

    def test_an_empty_report_is_a_header_alone(self):
        done = run(self.file("run.report", ""), "--times", self.file("times", ""), "--every", "5m")
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, ",".join(HEADER) + "\n",
                                                                        ""))

    def test_prices_of_the_table_in_currency(self):
        rows = self.table("--every", "1m", "--tick", "0.01")
        self.assertEqual(rows[1][5:9], ["1.013333", "0.03", "0.03", "0.04"])


class ArgumentsTest(Files):
    def test_help(self):
        for option in ("--help", "-h"):
            done = run(option)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            self.assertTrue(done.stdout.startswith("usage: matcher-summary REPORT"))
            for word in ("--times", "--every", "--tick", "-o", "spread_p50", "exit status",
                         "either_empty_share", "nearest rank"):
                self.assertIn(word, done.stdout)

    def test_bad_arguments_say_so_and_exit_2(self):
        report = self.file("run.report", REPORT)
        times = self.file("times", TIMES)
        for arguments, said in (
                ([], "no REPORT given"),
                ([report, report], "more than one report"),
                ([report, "--colour"], "unknown option --colour"),
                ([report, "--every", "5m"], "--every needs --times"),
                ([report, "--times"], "--times needs a value"),
                ([report, "--times="], "--times needs a file name"),
                ([report, "--times", times, "--every", "5"], '--every "5" is not a duration'),
                ([report, "--times", times, "--every", "0m"], '--every "0m" is not'),
                ([report, "--times", times, "--every", "25h"], '--every "25h" is not'),
                ([report, "--times", times, "--every", "1.5m"], '--every "1.5m" is not'),
                ([report, "--tick", "0"], '--tick "0" is not an amount'),
                ([report, "--tick", "-0.01"], '--tick "-0.01" is not'),
                ([report, "--tick", "0.0000000001"], '--tick "0.0000000001" is not'),
                ([report, "--tick", "1,5"], '--tick "1,5" is not'),
                (["-", "--times", "-"], "cannot both be standard input")):
            with self.subTest(arguments=arguments):
                done = run(*arguments)
                self.assertEqual((done.returncode, done.stdout), (2, ""))
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 2, done.stderr)
                self.assertTrue(lines[0].startswith("matcher-summary: "), lines[0])
                self.assertIn(said, lines[0])
                self.assertTrue(lines[1].startswith("usage: matcher-summary"))


class BadInputTest(Files):
    def refused(self, report, times=None, *, status=2):
        """Runs on the report (and times) with an existing output; checks
        that it is left as it was and returns the one line said."""
        out = self.file("out.txt", "kept\n")
        arguments = [self.file("run.report", report), "-o", out]
        if times is not None:
            arguments += ["--times", self.file("times", times), "--every", "1m"]
        done = run(*arguments)
        self.assertEqual((done.returncode, done.stdout), (status, ""), done.stderr)
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
        with open(out) as f:
            self.assertEqual(f.read(), "kept\n")
        self.assertEqual(sorted(os.listdir(self.work.name)),
                         sorted(["run.report", "out.txt"] + (["times"] if times else [])))
        return done.stderr

    def test_each_bad_report_line_is_named(self):
        cases = [
            ("HELLO 1 2", "neither a TRADE nor a QUOTE line: \"HELLO 1 2\""),
            ("", "neither a TRADE nor a QUOTE line: \"\""),
            ("quote 0 0 - 0 99999", "neither a TRADE nor a QUOTE line"),
            ("QUOTE 1 2 3 4 5", "a QUOTE line is QUOTE <total> <price> - <total> <price>"),
            ("QUOTE 1 2 - 3", "a QUOTE line is"),
            ("QUOTE 1 2 - 3 4 5", "a QUOTE line is"),
            ("QUOTE -1 2 - 3 4", "a QUOTE total is not an integer from 0"),
            ("QUOTE 18446744073709551616 2 - 3 4", "a QUOTE total is not"),
            ("QUOTE 1 2147483648 - 3 2147483649", "a QUOTE price is not an integer"),
            ("QUOTE 1 10 - 3 1e3", "a QUOTE price is not"),
            ("TRADE 1", "a TRADE line is TRADE <quantity> <price>"),
            ("TRADE 1 2 3", "a TRADE line is"),
            ("TRADE 1 2 3 4 5", "a TRADE line is"),
            ("TRADE 0 2", "the TRADE quantity is not an integer from 1"),
            ("TRADE -4 2", "the TRADE quantity is not"),
            ("TRADE 1 x", "the TRADE price is not an integer"),
            ("TRADE 1 2 0 1", "a TRADE message number is not an integer from 1"),
            ("TRADE 1 2 3 2147483648", "a TRADE message number is not"),
            # Lines that read but do not fit the run.
            ("QUOTE 1 101 - 1 101", "the QUOTE's ask 101 is not above its bid 101"),
            ("TRADE 1 101 2 1", "the TRADE names incoming message 2, but its QUOTE line is "
                                "message 3's"),
            ("TRADE 1 101 3 3", "the TRADE's resting message 3 is not before its incoming "
                                "message 3"),
            ("x" * 5000, "the line is longer than 4096 bytes"),
        ]
        lines = REPORT.splitlines(keepends=True)
        for bad, said in cases:
            with self.subTest(bad=bad[:40]):
                # Line 3, in message 3.
                stderr = self.refused("".join(lines[:2] + [bad + "\n"] + lines[2:]))
                self.assertTrue(stderr.startswith(
                    f"matcher-summary: {os.path.join(self.work.name, 'run.report')}:3: {said}"),
                    stderr)

    def test_a_line_is_shown_escaped_and_cut(self):
        stderr = self.refused("QUOTE 1 1 - 2 3\nBUY\t\x1b\"5\\ " + "y" * 50 + "\n")
        self.assertIn(r':2: neither a TRADE nor a QUOTE line: "BUY\x09\x1b\"5\\ yyy', stderr)
        self.assertTrue(stderr.endswith('y"...\n'), stderr)

    def test_spaces_tabs_and_carriage_returns_are_read(self):
        text = REPORT.replace("QUOTE 3 98 - 5 101\n", "QUOTE\t3  98 -  5 101\r\n").replace(
            "TRADE 2 101\n", " TRADE 2 101 \n")
        done = run(self.file("run.report", text))
        self.assertEqual((done.returncode, done.stdout), (0, SUMMARY_OF_REPORT), done.stderr)

    def test_each_bad_times_line_is_named(self):
        times = TIMES.splitlines(keepends=True)
        path = os.path.join(self.work.name, "times")
        report = os.path.join(self.work.name, "run.report")
        for bad, said in (
                ("34230", "a times line is <seconds after midnight> <LOBSTER line>"),
                ("34230 2 3", "a times line is"),
                ("9:30:30 2", "the time is not seconds after midnight"),
                ("34230.0000000001 2", "the time is not"),
                ("34230. 2", "the time is not"),
                ("-34230 2", "the time is not"),
                ("34230 0", "the LOBSTER line is not a positive integer"),
                ("34230 x", "the LOBSTER line is not"),
                ("34200.4 2", "the time 34200.4 is before the time on the line before, 34200.5")):
            with self.subTest(bad=bad):
                stderr = self.refused(REPORT, "".join(times[:1] + [bad + "\n"] + times[2:]))
                self.assertEqual(stderr, f"matcher-summary: {path}:2: {said}"
                                 + stderr[len(f"matcher-summary: {path}:2: {said}"):])
                self.assertTrue(stderr.endswith(f" ({report} line 2)\n"), stderr)

    def test_a_times_file_that_ends_early(self):
        stderr = self.refused(REPORT, "".join(TIMES.splitlines(keepends=True)[:4]))
        self.assertIn("times:5: the file ends before this line, the time of message 5 (", stderr)
        self.assertTrue(stderr.endswith("run.report line 7)\n"), stderr)

    def test_files_that_cannot_be_read_or_written_exit_1(self):
        report = self.file("run.report", REPORT)
        missing = os.path.join(self.work.name, "missing")
        for arguments, said in (
                ([missing], f"cannot read {missing}: No such file or directory"),
                ([report, "--times", missing], f"cannot read {missing}: No such file"),
                ([self.work.name], f"cannot read {self.work.name}: Is a directory"),
                ([report, "-o", os.path.join(missing, "out")],
                 f"cannot write {os.path.join(missing, 'out')}: No such file")):
            with self.subTest(arguments=arguments):
                done = run(*arguments)
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertTrue(done.stderr.startswith(f"matcher-summary: {said}"), done.stderr)
                self.assertEqual(done.stderr.count("\n"), 1)
        with open("/dev/full", "w") as full:
            done = subprocess.run([SUMMARY, report], stdout=full, stderr=subprocess.PIPE,
                                  text=True)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, "matcher-summary: cannot write standard output: "
                                      "No space left on device\n")


@unittest.skipIf(PEAK_RSS is None, "needs PEAK_RSS, MATCHER and WORKLOAD")
class StreamingTest(Files):
    def peak_kib(self, messages):
        """Peak resident memory of a summary of `messages` messages of the
        realistic shape, piped to it from the matcher."""
        measured = os.path.join(self.work.name, f"peak-{messages}")
        script = (f'"$1" realistic {messages} | "$2" | "$3" "$4" "$5" - >"$6"')
        done = subprocess.run(["sh", "-c", script, "sh", WORKLOAD, MATCHER, PEAK_RSS, measured,
                               SUMMARY, os.path.join(self.work.name, f"out-{messages}")],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.work.name, f"out-{messages}")) as f:
            self.assertIn(f"messages      {messages}\n", f.read())
        with open(measured) as f:
            return int(f.read())

    def test_memory_does_not_follow_the_report(self):
        small = self.peak_kib(100)
        large = self.peak_kib(3000000)
        # 3M messages are some 87 MB of report; the summary holds one block
        # of it and its two histograms, as for 100.
        self.assertLess(large - small, 1024, (small, large))
        self.assertLess(large, 16 * 1024, large)


if __name__ == "__main__":
    unittest.main()
