#!/usr/bin/env python3
"""Drives matcher one message at a time, the way a program uses it.

    python3 examples/drive.py [MATCHER]

Starts MATCHER (default: the first of build/example/matcher and
build/release/matcher beside this file's folder that is built, else
`matcher` on the PATH) with standard error merged into standard output,
sends messages one at a time and gets back each message's TRADE lines,
diagnostics and QUOTE line as data. Standard library only; use the Matcher
class from your own program, or run this file to see it drive the bundled
example and two odd messages.

From your own program:

    import sys
    sys.path.insert(0, "/path/to/matcher/examples")
    from drive import Matcher
    matcher = Matcher(3)              # the count, then one send() a message
    reply = matcher.send("SELL 5 101")
    print(reply.trades, reply.quote.ask)
    matcher.close()

The rules a client follows, all of them from matcher's line-synchronous
report:
- Send the message count first: the run ends after that many messages, and
  input that ends early gives every missing message a QUOTE line.
- Every message gets its TRADE lines, then exactly one QUOTE line; a
  diagnostic of a rejected message comes before its QUOTE line.
- A message gets nothing until its last field has arrived, so send whole
  messages: a keyword and its fields, or a single word. Every token counts:
  an unrecognised word is a message of its own.
- Read standard error too, or merge it as here: matcher blocks once a pipe
  that nobody reads is full.
- An empty side shows the price 0 (buy) or 99999 (sell), which real prices
  can also take; its total of 0 tells it apart.
"""

import argparse
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass, field
from typing import List, Optional, Tuple


@dataclass
class Quote:
    buy_total: int
    buy_price: int
    sell_total: int
    sell_price: int

    @property
    def bid(self) -> Optional[Tuple[int, int]]:
        """(total, price) of the best bid, or None when the buy side is empty."""
        return None if self.buy_total == 0 else (self.buy_total, self.buy_price)

    @property
    def ask(self) -> Optional[Tuple[int, int]]:
        """(total, price) of the best ask, or None when the sell side is empty."""
        return None if self.sell_total == 0 else (self.sell_total, self.sell_price)


@dataclass
class Reply:
    """What one message gave."""

    quote: Quote
    trades: List[Tuple[int, int]] = field(default_factory=list)  # (quantity, price)
    diagnostics: List[str] = field(default_factory=list)


HERE = os.path.dirname(os.path.abspath(__file__))
BUILT_MATCHERS = [os.path.join(HERE, "..", "build", "example", "matcher"),
                  os.path.join(HERE, "..", "build", "release", "matcher")]


def default_program() -> str:
    """The matcher a Matcher runs when given none: one built beside these
    examples if there is one, else `matcher` on the PATH."""
    for path in BUILT_MATCHERS:
        if os.access(path, os.X_OK):
            return os.path.normpath(path)
    return shutil.which("matcher") or "matcher"


class Matcher:
    """A running matcher that takes `count` messages, one send() each.
    `program` is default_program() unless given."""

    def __init__(self, count: int, program: Optional[str] = None):
        if program is None:
            program = default_program()
        self._left = count
        self._process = subprocess.Popen(
            [program],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
        )
        self._write(f"{count}\n")

    def send(self, message: str) -> Reply:
        """Sends one whole message and returns what it gave."""
        if self._left <= 0:
            raise ValueError("all the messages the count announced were sent")
        self._left -= 1
        self._write(message + "\n")
        trades = []
        diagnostics = []
        while True:
            line = self._process.stdout.readline()
            if not line:
                raise RuntimeError("matcher ended before the message's QUOTE line")
            words = line.split()
            if words[0] == "TRADE":
                trades.append((int(words[1]), int(words[2])))
            elif words[0] == "QUOTE":
                quote = Quote(int(words[1]), int(words[2]), int(words[4]), int(words[5]))
                return Reply(quote, trades, diagnostics)
            else:
                diagnostics.append(line.rstrip("\n"))

    def close(self) -> int:
        """Ends the input and returns matcher's exit status."""
        self._process.stdin.close()
        self._process.stdout.read()
        self._process.stdout.close()
        return self._process.wait()

    def _write(self, text: str) -> None:
        self._process.stdin.write(text)
        self._process.stdin.flush()


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="drive.py",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Drives matcher one message at a time and prints what each message gave: "
        "the bundled example and two odd messages.",
        epilog="from your own program:\n"
        "  import sys\n"
        "  sys.path.insert(0, \"/path/to/matcher/examples\")\n"
        "  from drive import Matcher\n"
        "  matcher = Matcher(3)  # the count; then one send() a message\n"
        "  reply = matcher.send(\"SELL 5 101\")  # reply.trades, reply.quote.ask, ...\n"
        "  matcher.close()\n")
    parser.add_argument("matcher", nargs="?", metavar="MATCHER",
                        help="the matcher program to run (default: build/example/matcher or "
                        "build/release/matcher beside these examples, whichever is built "
                        "first, else matcher on the PATH)")
    args = parser.parse_args(argv)
    if args.matcher is None:
        args.matcher = default_program()
    messages = ["SELL 5 101", "SELL 3 101", "BUY 6 102", "CANCEL 2", "BUY 1 100", "HOLD", "BUY x 100"]
    try:
        matcher = Matcher(len(messages), args.matcher)
    except OSError as error:
        print(f"drive.py: cannot run {args.matcher}: {error.strerror}", file=sys.stderr)
        return 1
    try:
        for number, message in enumerate(messages, 1):
            reply = matcher.send(message)
            print(f"{number}: {message}")
            for quantity, price in reply.trades:
                print(f"   traded {quantity} at {price}")
            for line in reply.diagnostics:
                print(f"   {line}")
            print(f"   best bid {reply.quote.bid}, best ask {reply.quote.ask}", flush=True)
    except BrokenPipeError:
        # Our reader went away (drive.py | head): end quietly, as a filter
        # does, without a second error when Python flushes at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    return matcher.close()


if __name__ == "__main__":
    sys.exit(main())
