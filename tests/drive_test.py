"""examples/drive.py against the built matcher: replies as data, an
unrecognised word and a rejected message included; and its command line.

    python3 tests/drive_test.py MATCHER
"""

import os
import subprocess
import sys
import unittest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
sys.path.insert(0, EXAMPLES)
import drive  # noqa: E402

MATCHER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/release/matcher"


class DriveTest(unittest.TestCase):
    def test_each_message_gets_its_own_reply(self):
        matcher = drive.Matcher(8, MATCHER)
        replies = [matcher.send(m) for m in
                   ["SELL 5 101", "SELL 3 101", "BUY 6 102", "CANCEL 2", "BUY 1 100"]]
        self.assertEqual([r.trades for r in replies], [[], [], [(5, 101), (1, 101)], [], []])
        self.assertEqual([r.quote.ask for r in replies], [(5, 101), (8, 101), (2, 101), None, None])
        self.assertEqual(replies[-1].quote.bid, (1, 100))
        self.assertEqual(replies[3].quote, drive.Quote(0, 0, 0, 99999))

        # A word that is no keyword is a message of its own.
        hold = matcher.send("HOLD")
        self.assertEqual((hold.trades, hold.diagnostics), ([], []))
        self.assertEqual(hold.quote.bid, (1, 100))

        # A rejected message: its diagnostic, then its QUOTE line.
        rejected = matcher.send("BUY x 100")
        self.assertEqual(len(rejected.diagnostics), 1)
        self.assertTrue(rejected.diagnostics[0].startswith(
            'matcher: message 7: BUY ignored: quantity "x"'), rejected.diagnostics)
        self.assertEqual(rejected.quote.bid, (1, 100))

        self.assertEqual(matcher.send("SELL 1 100").trades, [(1, 100)])
        with self.assertRaises(ValueError):
            matcher.send("BUY 1 1")
        self.assertEqual(matcher.close(), 0)


def run_example(*arguments):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, "drive.py"), *arguments],
                          capture_output=True, text=True, timeout=60)


class CommandLineTest(unittest.TestCase):
    def test_help_is_its_usage(self):
        for option in ("--help", "-h"):
            with self.subTest(option=option):
                run = run_example(option)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertTrue(run.stdout.startswith("usage: drive.py [-h] [MATCHER]"),
                                run.stdout)
                self.assertIn("MATCHER", run.stdout)

    def test_bad_arguments_are_a_usage_error(self):
        for arguments in (["--bogus"], [MATCHER, "extra"], ["-x", MATCHER]):
            with self.subTest(arguments=arguments):
                run = run_example(*arguments)
                self.assertEqual((run.returncode, run.stdout), (2, ""))
                self.assertTrue(run.stderr.startswith("usage: drive.py"), run.stderr)
                self.assertEqual(run.stderr.count("\n"), 2, run.stderr)

    def test_a_matcher_that_cannot_run(self):
        missing = os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-such-matcher")
        run = run_example(missing)
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertEqual(run.stderr, f"drive.py: cannot run {missing}: No such file or directory\n")

    def test_a_reader_that_goes_away_ends_it_quietly(self):
        example = subprocess.Popen([sys.executable, os.path.join(EXAMPLES, "drive.py"), MATCHER],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        example.stdout.close()  # before its first line, as `drive.py | head -n 0` does
        stderr = example.stderr.read().decode()
        example.stderr.close()
        self.assertEqual(example.wait(timeout=60), 1)
        self.assertEqual(stderr, "")

    def test_the_class_and_the_script_run_one_default(self):
        program = drive.default_program()
        self.assertTrue(os.access(program, os.X_OK), program)
        matcher = drive.Matcher(1)
        self.assertEqual(matcher.send("BUY 1 1").quote.bid, (1, 1))
        self.assertEqual(matcher.close(), 0)
        plain, named = run_example(), run_example(program)
        self.assertEqual((plain.returncode, plain.stderr), (0, ""))
        self.assertEqual(plain.stdout, named.stdout)

    def test_help_says_how_to_import_it(self):
        run = run_example("--help")
        self.assertIn("from drive import Matcher", run.stdout)
        self.assertIn("matcher.send(", run.stdout)

    def test_it_runs_its_example(self):
        run = run_example(MATCHER)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertIn("3: BUY 6 102\n   traded 5 at 101\n   traded 1 at 101\n", run.stdout)
        self.assertIn("7: BUY x 100\n   matcher: message 7: BUY ignored", run.stdout)


if __name__ == "__main__":
    unittest.main()
