#!/usr/bin/env python3
"""Compares two LOBSTER converters byte for byte on a corpus of inputs and
command lines: standard output, standard error, the exit status and the
files written with -o.

    bench/lobster_compare.py OLD NEW MATCHER_WORKLOAD [SEED]

OLD and NEW are commands (OLD may be "python3 path/to/matcher-lobster",
the Python converter of commit 6671d90: git show 6671d90:tools/matcher-lobster).
The corpus: the rows of tests/matcher_lobster_test.py, rows made from
matcher-workload's flow as a market would record it, random rows of
every event type with faults put in, and random command lines. The
skipped-events line on standard error is compared by its count of events
of orders placed before the file, the one count the first converter gave.
New input forms (a header row, integers written as 5853300.0, gzip) are
compared as NEW on the new form against OLD on the plain one. Prints one
line per kind of case and exits 1 at the first difference."""

import gzip
import importlib.util
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def load_test_module(workload):
    path = os.path.join(HERE, "..", "tests", "matcher_lobster_test.py")
    saved = sys.argv
    sys.argv = [path, "matcher", workload, "matcher-lobster"]
    spec = importlib.util.spec_from_file_location("lobster_test", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    sys.argv = saved
    return module


def run(command, args, stdin=b"", cwd=None):
    done = subprocess.run(command + args, input=stdin, capture_output=True, check=False, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


SUMMARY = re.compile(rb"matcher-lobster: skipped \d+ of \d+ events? \([^)]*\): (.*)\n")


def help_form(done):
    """--help's text stands for itself: its epilog changed on purpose."""
    code, out, err = done
    if code == 0 and out.startswith(b"usage: matcher-lobster") and b"what is kept:" in out:
        out = b"HELP " + out[:out.index(b"what is kept:")]
    return code, out, err


def old_form(stderr):
    """The new skipped line as the first converter would have written it."""
    match = SUMMARY.search(stderr)
    if not match:
        return stderr
    unplaced = re.search(rb"(\d+) of (an order|orders) placed before the file starts",
                         match.group(1))
    replacement = b""
    if unplaced:
        count = int(unplaced.group(1))
        replacement = (b"matcher-lobster: skipped %d %s of orders placed before the file starts\n"
                       % (count, b"event" if count == 1 else b"events"))
    return stderr[:match.start()] + replacement + stderr[match.end():]


class Comparison:
    def __init__(self, old, new):
        self.old, self.new = old, new
        self.counts = {}

    def check(self, kind, args, data, new_data=None, new_args=None):
        """OLD on data and NEW on new_data (data by default): on standard
        output, and with -o into a fresh folder."""
        self.counts[kind] = self.counts.get(kind, 0) + 1
        new_data = data if new_data is None else new_data
        new_args = args if new_args is None else new_args
        old = help_form(run(self.old, args, data))
        new = help_form(run(self.new, new_args, new_data))
        new = (new[0], new[1], old_form(new[2]))
        if old != new:
            self.fail(kind, args, data, old, new)
        if any(a.startswith("-o") or a.startswith("--o") for a in args):
            return
        with tempfile.TemporaryDirectory() as folder:
            results = []
            for command, given, arguments in ((self.old, data, args),
                                              (self.new, new_data, new_args)):
                source = os.path.join(folder, "in.csv")
                with open(source, "wb") as f:
                    f.write(given)
                target = os.path.join(folder, "out.txt")
                code, out, err = help_form(run(command, [source, "-o", target] + arguments))
                written = None
                if os.path.exists(target):
                    with open(target, "rb") as f:
                        written = f.read()
                    os.unlink(target)
                listing = sorted(os.listdir(folder))
                os.unlink(source)
                results.append((code, out, old_form(err).replace(source.encode(), b"IN"), written,
                                listing))
            if results[0] != results[1]:
                self.fail(kind + " -o", args, data, results[0], results[1])

    def fail(self, kind, args, data, old, new):
        print(f"DIFFERENCE in {kind}: args {args!r}")
        print(f"  input {data[:300]!r}{'...' if len(data) > 300 else ''}")
        print(f"  old {old!r}"[:2000])
        print(f"  new {new!r}"[:2000])
        sys.exit(1)


MODES = [[], ["--executions", "match"], ["--round"], ["--tick", "1"], ["--tick", "500", "--round"],
         ["--executions", "match", "--round", "--tick", "3"]]


def lines(rows, crlf=False, bom=False):
    end = "\r\n" if crlf else "\n"
    return (b"\xef\xbb\xbf" if bom else b"") + "".join(r + end for r in rows).encode("latin-1")


def random_rows(rng, count, faults):
    """Rows of every type over a small set of ids, prices off the tick now
    and then, ids never placed, and with `faults` a fault put in now and
    then (a row of any form, a field of any spelling)."""
    rows = []
    live = {}
    next_id = rng.choice([1, 10**9, 2**62, 2**63 + 5])
    time = 34200.0
    for _ in range(count):
        time += rng.random() / 10
        kind = rng.choices([1, 2, 3, 4, 5, 6, 7], [40, 8, 30, 12, 4, 2, 1])[0]
        direction = rng.choice([1, -1])
        price = rng.randrange(9000, 11000) * rng.choice([100, 100, 100, 50, 1])
        if kind == 1 or not live:
            order, size = next_id, rng.randrange(1, 500)
            next_id += rng.randrange(1, 40)
            live[order] = [size, price, direction]
            kind = 1 if kind in (2, 3, 4) else kind
        else:
            order = rng.choice(list(live))
            left, price, direction = live[order]
            if rng.random() < 0.05:
                order = rng.randrange(1, 10**6)  # never placed
            size = rng.randrange(1, left + 1)
            if kind == 3:
                size = left
            if kind in (2, 3, 4) and order in live:
                live[order][0] -= size
                if live[order][0] == 0 or kind == 3:
                    del live[order]
        if kind == 7:
            order, size, price, direction = 0, 0, rng.choice([-1, 0, 1]), -1
        fields = [f"{time:.9f}".rstrip("0"), str(kind), str(order), str(size), str(price),
                  str(direction)]
        if faults and rng.random() < 0.02:
            fields = fault(rng, fields)
        row = ",".join(fields)
        if rng.random() < 0.02:
            row = rng.choice([" ", "\t", ""]) + row.replace(",", rng.choice([" ,", ", ", ","]))
        rows.append(row)
        if rng.random() < 0.01:
            rows.append(rng.choice(["", "  ", "\t"]))
    return rows


SPELLINGS = ["", " ", "x", "1e3", "+5", "-5", "007", "1_000", "5.5", "1.00", "-0", "+0", "0",
             "99999999999999999999999", "-99999999999999999999999", "2147483647", "2147483648",
             "18446744073709551615", "18446744073709551616", "9999999999", "-1", "8", "0x10",
             "'q'", "\"q\"", "a'b\"c", "\\", "\x0b5", "5\x1f", "\x7f", "a" * 50, "nan", "inf",
             "-inf", "1e400", "-1e-400", "-2.5e-324", "1__0", "1_0", ".5", "5.", "Infinity"]


def fault(rng, fields):
    choice = rng.random()
    if choice < 0.15:
        return fields[:rng.randrange(0, 6)]
    if choice < 0.25:
        return fields + [rng.choice(SPELLINGS)]
    if choice < 0.3:
        return [fields[0] + "\xe9"] + fields[1:]
    fields = list(fields)
    column = rng.randrange(6)
    spelling = rng.choice(SPELLINGS)
    # An id beyond 64 bits is an error of its own for a new order (the
    # first converter took it).
    while column == 2 and len(spelling) > 20:
        spelling = rng.choice(SPELLINGS)
    fields[column] = spelling
    return fields


ARGUMENT_WORDS = ["-h", "--help", "--he", "-o", "--output", "--out", "--o", "--tick", "--t",
                  "--tic", "--round", "--r", "--ro", "--executions", "--e", "--ex", "replay",
                  "match", "skip", "--", "-", "--frobnicate", "-x", "-hx", "-ho", "-oh", "-o=",
                  "--tick=5", "--tick=0", "--tick=", "--round=1", "--executions=match",
                  "--exec=replay", "--=", "---", "5", "0", "-5", "-1.5", " 7 ", "1_0", "a b",
                  "-a b", "cents", "--tick=+0_07", "x.csv", "-h=", "-r", "--help=x", "-oX",
                  "\xe9", "--tick=\xe9", "--executions=\xe9"]


def main():
    # Absolute, as the command lines run in folders of their own.
    old, new = ([os.path.abspath(w) if os.path.exists(w) else w for w in shlex.split(command)]
                for command in sys.argv[1:3])
    workload = sys.argv[3]
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    test = load_test_module(workload)
    compare = Comparison(old, new)

    # The test's own rows.
    fixtures = [test.EVERY_TYPE, test.MalformedRowTest.GOOD]
    fixtures += [test.MalformedRowTest.GOOD + [row] + test.MalformedRowTest.GOOD[:1]
                 for row, _ in test.MalformedRowTest.CASES]
    fixtures += [["1.0,1,7,40,500000,-1", "1.5,4,7,15,500000,-1", "2.0,4,7,25,500000,-1",
                  "3.0,3,7,1,500000,-1"],
                 ["", " 1.0 , 1 , 3 , 10 , 200000 , 1 ", "", "1.1,3,3,10,200000,1", ""], []]
    if os.environ.get("SKIP_TEST_ROWS") is None:
        for rows in fixtures:
            for mode in MODES:
                for crlf, bom in ((False, False), (True, True)):
                    compare.check("test rows", mode, lines(rows, crlf, bom))
        print(f"test rows: {compare.counts['test rows']} cases the same")

    # matcher-workload's flow as LOBSTER rows.
    for shape, count, seed in (("realistic", 20000, 5), ("realistic", 100000, 2),
                               ("market", 50000, 1), ("deep", 30000, 3), ("wide", 20000, 4)):
        flow = subprocess.run([workload, shape, str(count), str(seed)], capture_output=True,
                              check=True).stdout.decode()
        rows, _ = test.lobster_of(flow)
        data = lines(rows)
        for mode in MODES[:3]:
            compare.check("workload rows", mode, data)
        # The new input forms, against the plain rows.
        header = b"time,type,order_id,size,price,direction\n"
        point_zero = lines([",".join([r.split(",")[0]] + [f + ".0" for f in r.split(",")[1:]])
                            for r in rows[:3000]])
        # An empty line keeps the line numbers of errors where the header's do.
        compare.check("header row", [], b"\n" + lines(rows[:3000]), header + lines(rows[:3000]))
        compare.check("integers as 1.0", [], lines(rows[:3000]), point_zero)
        compare.check("gzip", [], data, gzip.compress(data))
        compare.check("two gzip members", [], data,
                      gzip.compress(data[:len(data) // 2]) + gzip.compress(data[len(data) // 2:]))
    print(f"workload rows: {compare.counts['workload rows']} cases the same; header, .0 and gzip "
          f"forms: {compare.counts['header row'] + compare.counts['integers as 1.0']}"
          f" + {compare.counts['gzip'] + compare.counts['two gzip members']}")

    # Random rows, clean and with faults.
    for i in range(300):
        rows = random_rows(rng, rng.randrange(1, 400), faults=i % 3 != 0)
        compare.check("random rows", rng.choice(MODES), lines(rows, rng.random() < 0.2,
                                                              rng.random() < 0.2))
    print(f"random rows: {compare.counts['random rows']} cases the same")

    # Random command lines over a small file.
    data = lines(test.EVERY_TYPE)
    for _ in range(1500):
        args = [rng.choice(ARGUMENT_WORDS) for _ in range(rng.randrange(0, 5))]
        if "x.csv" in args or "-o" in args or "--output" in args or "--out" in args:
            with tempfile.TemporaryDirectory() as folder:
                compare.counts["command lines"] = compare.counts.get("command lines", 0) + 1
                oldrun = help_form(run(old, args, data, cwd=folder))
                oldfiles = {n: open(os.path.join(folder, n), "rb").read()
                            for n in os.listdir(folder)}
                for n in os.listdir(folder):
                    os.unlink(os.path.join(folder, n))
                newrun = help_form(run(new, args, data, cwd=folder))
                newfiles = {n: open(os.path.join(folder, n), "rb").read()
                            for n in os.listdir(folder)}
                newrun = (newrun[0], newrun[1], old_form(newrun[2]))
                if (oldrun, oldfiles) != (newrun, newfiles):
                    compare.fail("command lines", args, data, (oldrun, oldfiles),
                                 (newrun, newfiles))
        else:
            compare.check("command lines", args, data)
    print(f"command lines: {compare.counts['command lines']} cases the same")


if __name__ == "__main__":
    main()
