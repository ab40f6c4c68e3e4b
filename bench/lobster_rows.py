#!/usr/bin/env python3
"""Writes a LOBSTER-like message file for measuring matcher-lobster: the
rows a market would record for matcher-workload's realistic flow (new
orders, deletions, partial cancels, visible executions: the test's
lobster_of()), with NASDAQ-like increasing order ids, times in
nanoseconds, and besides them hidden executions (3% of rows), cross
trades, a halt and events of orders placed before the file (1%).

    bench/lobster_rows.py MATCHER_WORKLOAD MESSAGES [SEED] >rows.csv

About 1.2 rows a message: 1,700,000 messages give some 2M rows."""

import importlib.util
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def lobster_of():
    path = os.path.join(HERE, "..", "tests", "matcher_lobster_test.py")
    saved = sys.argv
    sys.argv = [path]
    spec = importlib.util.spec_from_file_location("lobster_test", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    sys.argv = saved
    return module.lobster_of


def main():
    workload, messages = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    flow = subprocess.run([workload, "realistic", str(messages), str(seed)], capture_output=True,
                          check=True).stdout.decode()
    rows, _ = lobster_of()(flow)
    out = []
    time_ns = 34200 * 10**9
    halt_at = len(rows) // 2
    for index, row in enumerate(rows):
        _, kind, order, size, price, direction = row.split(",")
        time_ns += rng.randrange(1, 2 * 10**7)
        stamp = f"{time_ns // 10**9}.{time_ns % 10**9:09d}"
        out.append(f"{stamp},{kind},{16000000 + int(order) * 7},{size},{price},{direction}")
        draw = rng.random()
        if draw < 0.03:
            out.append(f"{stamp},5,0,{rng.randrange(1, 300)},{price},{rng.choice((1, -1))}")
        elif draw < 0.04:
            kind = rng.choice((2, 3, 4))
            out.append(f"{stamp},{kind},{rng.randrange(1000000, 15000000)},"
                       f"{rng.randrange(1, 100)},{price},{rng.choice((1, -1))}")
        elif draw < 0.0402:
            out.append(f"{stamp},6,{rng.randrange(1, 10**9)},{rng.randrange(100, 10**5)},"
                       f"{price},1")
        if index == halt_at:
            out.append(f"{stamp},7,0,0,-1,-1")
            out.append(f"{stamp},7,0,0,1,-1")
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
