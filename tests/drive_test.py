"""examples/drive.py against the built matcher: replies as data, an
unrecognised word and a rejected message included.

    python3 tests/drive_test.py MATCHER
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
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


if __name__ == "__main__":
    unittest.main()
