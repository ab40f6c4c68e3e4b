#!/usr/bin/env python3
"""Times LOBSTER converters on one file, plain and gzip, against zcat:
alternating runs, ROUNDS rounds, the median wall time of each, its lowest
and highest, rows a second, and the peak resident memory (time(1)'s %M).

    bench/lobster_speed.py ROWS.csv ROUNDS NAME=COMMAND...

Each COMMAND (e.g. "python3 old/matcher-lobster" or
build/release/tools/matcher-lobster) converts ROWS.csv, and a gzip copy of
it when its NAME ends in "+gz", with -o into a scratch folder; the outputs
of every command must be the same bytes. zcat of the gzip copy to
/dev/null is timed beside them. Make ROWS.csv with bench/lobster_rows.py."""

import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"


def timed(command, work):
    """Wall seconds and peak KiB of one run."""
    stats = os.path.join(work, "time")
    start = time.perf_counter()
    subprocess.run([TIME, "-f", "%M", "-o", stats] + command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    with open(stats) as f:
        return wall, int(f.read().split()[-1])


def main():
    rows_file, rounds = sys.argv[1], int(sys.argv[2])
    commands = [arg.split("=", 1) for arg in sys.argv[3:]]
    with open(rows_file, "rb") as f:
        rows = sum(1 for _ in f)
    with tempfile.TemporaryDirectory() as work:
        packed = os.path.join(work, "rows.csv.gz")
        with open(packed, "wb") as out:
            subprocess.run(["gzip", "-c", rows_file], stdout=out, check=True)
        runs = []  # (name, command, output)
        for name, command in commands:
            words = shlex.split(command)
            runs.append((name, words + [rows_file], os.path.join(work, name + ".txt")))
            if name.endswith("+gz"):
                runs[-1] = (name, words + [packed], os.path.join(work, name + ".txt"))
        runs.append(("zcat", ["zcat", packed], None))
        results = {name: [] for name, _, _ in runs}
        for _ in range(rounds):
            for name, command, output in runs:
                full = command + (["-o", output] if output else [])
                results[name].append(timed(full, work))
            outputs = [output for _, _, output in runs if output]
            first = open(outputs[0], "rb").read()
            for output in outputs[1:]:
                if open(output, "rb").read() != first:
                    sys.exit(f"{output} differs from {outputs[0]}")
        print(f"{rows} rows, {os.path.getsize(rows_file)} bytes plain, "
              f"{os.path.getsize(packed)} gzip; {rounds} rounds")
        print("| run | median | lowest-highest | rows a second | peak memory |")
        print("|---|---|---|---|---|")
        for name, _, _ in runs:
            walls = [wall for wall, _ in results[name]]
            peak = max(kib for _, kib in results[name])
            median = statistics.median(walls)
            print(f"| {name} | {median:.3f} s | {min(walls):.3f}-{max(walls):.3f} s | "
                  f"{rows / median / 1e6:.2f} M | {peak / 1024:.1f} MiB |")


if __name__ == "__main__":
    main()
