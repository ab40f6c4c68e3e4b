#!/usr/bin/env python3
"""Deletes each check of the book's audit in turn and names the tests that fail.

usage: tests/audit_sweep.py [--build DIR] [--jobs N] [--list] [NAME ...]

The differential test and the fuzz target find a fault only if the audit
they call does: book_and_table_fault() (src/order_table_check.cc), with
the book_fault() it calls (src/book/book_check.cc), the tree's check()
(src/book/level_tree_check.h) and the order table's fault()
(src/order_table.cc).
For every check of those, and for each part of a condition that tests two
things, this makes the condition (or the part) `(false && (...))` in a copy
of the sources, builds the unit tests there, runs each test in a process of
its own, and reports the tests that fail, crash or time out. A deletion that
no test notices is reported as unnoticed, and so is one that no longer
builds or whose text is not found; either makes the exit status 1.

The copy and its build live under build/sweep (or --build); the working
tree is never written. Each deletion rebuilds what includes the file, so a
full sweep takes about half an hour. NAMEs pick deletions by a part of
their name.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BOOK = "src/book/book_check.cc"
BOOK_AND_TABLE = "src/order_table_check.cc"
TREE = "src/book/level_tree_check.h"
TABLE = "src/order_table.cc"

# (name, file, text, replacement): `text` must occur exactly once in the
# file. A replacement of None makes it `(false && (text))`, which deletes the
# check it is the condition of, or the part of one condition, and leaves
# every name it reads in use.
DELETIONS = [
    ("level at its own price", BOOK, "level.price != price", None),
    ("level not empty", BOOK, "level.orders.empty()", None),
    ("nothing before the head", BOOK, "level.orders.head->prev != nullptr", None),
    ("ids ascend along a queue", BOOK, "before != nullptr && order->id <= before->id", None),
    ("each order links back to the one before", BOOK, "order->prev != before", None),
    ("resting quantity positive", BOOK, "order->quantity <= 0", None),
    ("order at its level's price", BOOK, "order->price != price", None),
    ("order on its message's side", BOOK, "is_buy(order->id) != buy_side", None),
    ("order names its level", BOOK, "order->level != &level", None),
    ("tail is the last order", BOOK, "level.orders.tail != before", None),
    ("lag within its queue", BOOK, "!lag_seen", None),
    ("level total is its orders' sum", BOOK, "sum != level.total", None),
    ("side's index sound", BOOK, 'if (!fault.empty()) return name + " index: "',
     'if (false) return name + " index: "'),
    ("best level is the first", BOOK, "side.best() != first", None),
    ("cache holds the side's levels", BOOK, "fault.empty() && side.indexed_level(price) != level",
     None),
    ("book not crossed", BOOK, "bid >= ask", None),

    ("order is the table's slot", BOOK_AND_TABLE, "table.find(order->id) != order", None),
    ("table's own bookkeeping", BOOK_AND_TABLE, 'if (!fault.empty()) return "order table: "',
     'if (false) return "order table: "'),
    ("table files positive quantities", BOOK_AND_TABLE, "fault.empty() && order.quantity <= 0",
     None),
    ("table files what rests", BOOK_AND_TABLE, "table.size() != book_orders", None),

    ("empty tree holds nothing", TREE,
     "tree.size_ != 0 || tree.first_ != nullptr || tree.height_ != 0 ||\n"
     "          tree.live_leaves_ + tree.live_inners_ != 0", None),
    ("empty tree: size", TREE, "tree.size_ != 0", None),
    ("empty tree: first leaf", TREE, "tree.first_ != nullptr", None),
    ("empty tree: height", TREE, "tree.height_ != 0", None),
    ("empty tree: live nodes", TREE, "tree.live_leaves_ + tree.live_inners_ != 0", None),
    ("size is the entries", TREE, "audit.entries != tree.size_", None),
    ("chain ends at the last leaf", TREE,
     "(audit.last_leaf == nullptr || audit.last_leaf->next != nullptr)", None),
    ("live node counts", TREE,
     "(audit.leaves != tree.live_leaves_ || audit.inners != tree.live_inners_)", None),
    ("live node counts: leaves", TREE, "audit.leaves != tree.live_leaves_", None),
    ("live node counts: inner nodes", TREE, "audit.inners != tree.live_inners_", None),
    ("spares bounded", TREE, "(spare_leaves > kSpareNodes || spare_inners > kSpareNodes)", None),
    ("spares bounded: leaves", TREE, "(spare_leaves > kSpareNodes ||",
     "((false && (spare_leaves > kSpareNodes)) ||"),
    ("spares bounded: inner nodes", TREE, "|| spare_inners > kSpareNodes)",
     "|| (false && (spare_inners > kSpareNodes)))"),
    ("chain visits each leaf in order", TREE, "expected != &leaf", None),
    ("leaf fill", TREE, "leaf.count < least || leaf.count > tree.leaf_slots_", None),
    ("leaf fill: least", TREE, "leaf.count < least", None),
    ("leaf fill: most", TREE, "leaf.count > tree.leaf_slots_", None),
    ("leaf free slots padded", TREE, "leaf.keys[i] != kPad", None),
    ("leaf slots past the restricted fill padded", TREE, "i < kLeafSlots;", "i < tree.leaf_slots_;"),
    ("leaf keys within separators", TREE, "!in_bounds(leaf.keys[i])", None),
    ("keys above the separator before", TREE, "(low == nullptr || less(*low, key))", "true"),
    ("keys at most the separator after", TREE, "(high == nullptr || !less(*high, key))", "true"),
    ("leaf keys ascend", TREE, "i > 0 && !less(leaf.keys[i - 1], leaf.keys[i])", None),
    ("inner fill", TREE, "inner.count + 1 < least || inner.count > tree.inner_slots_", None),
    ("inner fill: least", TREE, "inner.count + 1 < least", None),
    ("inner fill: most", TREE, "inner.count > tree.inner_slots_", None),
    ("inner free slots padded", TREE, "inner.keys[i] != kPad", None),
    ("inner slots past those in use padded", TREE, "i < kInnerSlots; ++i) {\n      if (i >= inner",
     "i < tree.inner_slots_; ++i) {\n      if (i >= inner"),
    ("separators within the parent's", TREE, "!in_bounds(inner.keys[i])", None),
    ("separators ascend", TREE, "i > 0 && !less(inner.keys[i - 1], inner.keys[i])", None),

    ("entry a carved slot", TABLE, "number >= slots_carved_", None),
    ("entry filed once", TABLE, "seen[number] != 0", None),
    ("entry carries its number", TABLE, "carried != number", None),
    ("ring entry in its id's cell", TABLE, "(static_cast<uint32_t>(order.id) & ring_mask_) != cell",
     None),
    ("index entry within the moved range", TABLE,
     "order.id > newest_indexed_ || order.id < oldest_indexed_", None),
    ("moved range: newest", TABLE, "order.id > newest_indexed_", None),
    ("moved range: oldest", TABLE, "order.id < oldest_indexed_", None),
    ("index entry near its home", TABLE, "((cell - home(order.id)) & index_mask_) > kMaxDisplacement",
     None),
    ("index entry found by its id", TABLE, "find(order.id) != &order", None),
    ("index count", TABLE, "filed != index_count_ + in_ring", None),
    ("free slot carved here", TABLE,
     "order->slot >= slots_carved_ || &slot(order->slot) != order", None),
    ("free slot carved here: number", TABLE, "order->slot >= slots_carved_", None),
    ("free slot carved here: chunk", TABLE, "&slot(order->slot) != order", None),
    ("free slot neither filed nor free twice", TABLE, "seen[order->slot] != 0", None),
    ("put()'s slot not filed", TABLE, "seen[pending_->slot] != 0", None),
    ("every slot filed or free", TABLE, "filed + spare != slots_carved_", None),
]


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def source_files():
    """The working tree's files, committed or not, but not ignored; every file
    but the build folder's where the tree is no git checkout."""
    listed = subprocess.run(
        ["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True)
    if listed.returncode == 0:
        return listed.stdout.decode().split("\0")
    names = []
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = [d for d in subfolders if folder != ROOT or d not in ("build", ".git")]
        names += [os.path.relpath(os.path.join(folder, f), ROOT) for f in files]
    return names


def copy_sources(source):
    """Brings the copy up to the working tree: a file whose bytes differ is
    written anew, so that its time tells the build to compile it again,
    even where a sweep cut short left a deletion in it."""
    wanted = set()
    for name in filter(None, source_files()):
        origin = os.path.join(ROOT, name)
        if not os.path.isfile(origin):
            continue  # deleted from the working tree but not from the index
        wanted.add(os.path.normpath(name))
        target = os.path.join(source, name)
        with open(origin, "rb") as f:
            content = f.read()
        if os.path.isfile(target):
            with open(target, "rb") as f:
                if f.read() == content:
                    continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(content)
        shutil.copymode(origin, target)
    for folder, _, files in os.walk(source):
        for file in files:
            path = os.path.join(folder, file)
            if os.path.relpath(path, source) not in wanted:
                os.remove(path)


def test_names(binary):
    out = subprocess.run([binary, "--gtest_list_tests"], check=True, capture_output=True,
                         text=True).stdout
    names, suite = [], ""
    for line in out.splitlines():
        if not line.strip() or line.startswith("Running main"):
            continue
        if not line.startswith(" "):
            suite = line.split()[0]
        else:
            names.append(suite + line.split()[0])
    return names


def failing_tests(binary, names, jobs, timeout):
    """The tests that fail, each run alone, with how: 'fails', 'crashes' or
    'times out'."""
    def one(name):
        try:
            done = subprocess.run([binary, "--gtest_filter=" + name], capture_output=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return name, "times out"
        if done.returncode == 0:
            return name, None
        return name, "fails" if done.returncode == 1 else "crashes"

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(one, names))
    return [(name, how) for name, how in results if how is not None]


def mutate(text, old, new):
    if text.count(old) != 1:
        return None
    if new is None:
        new = "(false && (" + old + "))"
    return text.replace(old, new)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "sweep"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--timeout", type=int, default=120, help="seconds a test may take")
    parser.add_argument("--list", action="store_true",
                        help="list the deletions, with any whose text is not found once, and stop")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()

    chosen = [d for d in DELETIONS if not args.names or any(n in d[0] for n in args.names)]
    if args.list:
        # Each with how often its text occurs, when that is not once: a
        # check moved or reworded leaves its deletion behind.
        misplaced = 0
        for name, path, old, _ in chosen:
            with open(os.path.join(ROOT, path), encoding="utf-8") as f:
                found = f.read().count(old)
            note = "" if found == 1 else f" (its text is found {found} times)"
            misplaced += found != 1
            print(f"{path}: {name}{note}")
        return 1 if misplaced else 0

    source = os.path.join(args.build, "source")
    build = os.path.join(args.build, "build")
    copy_sources(source)
    # A sweep cut short may have built a deletion into the objects of these
    # files, which the copy then put back as they were: they are compiled
    # again whatever their times say.
    for path in sorted({d[1] for d in DELETIONS}):
        os.utime(os.path.join(source, path))
    # Unoptimised for short rebuilds, without asserts, so that a test fails
    # through what it checks and not through an assert of the code under it.
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
         "-DCMAKE_CXX_FLAGS=-DNDEBUG", "-DMATCHER_TESTS=ON", "-DMATCHER_BENCH=OFF",
         "-DMATCHER_PGO=OFF"], stdout=subprocess.DEVNULL)
    binary = os.path.join(build, "tests", "matcher_tests")
    build_tests = ["cmake", "--build", build, "--target", "matcher_tests"]
    run(build_tests, stdout=subprocess.DEVNULL)
    names = test_names(binary)
    broken = failing_tests(binary, names, args.jobs, args.timeout)
    if broken:
        print("the unit tests fail before any deletion:", ", ".join(n for n, _ in broken))
        return 1

    unnoticed = []
    for name, path, old, new in chosen:
        file = os.path.join(source, path)
        with open(file, encoding="utf-8") as f:
            original = f.read()
        mutated = mutate(original, old, new)
        if mutated is None:
            print(f"{name}: the text to delete is not found once in {path}", flush=True)
            unnoticed.append(name)
            continue
        try:
            with open(file, "w", encoding="utf-8") as f:
                f.write(mutated)
            built = subprocess.run(build_tests, capture_output=True).returncode == 0
            failed = failing_tests(binary, names, args.jobs, args.timeout) if built else None
        finally:
            with open(file, "w", encoding="utf-8") as f:
                f.write(original)
        if failed is None:
            print(f"{name}: does not build without it", flush=True)
            unnoticed.append(name)
        elif not failed:
            print(f"{name}: UNNOTICED", flush=True)
            unnoticed.append(name)
        else:
            described = ", ".join(t if how == "fails" else f"{t} ({how})" for t, how in failed)
            print(f"{name}: {described}", flush=True)
    print(f"{len(chosen) - len(unnoticed)} of {len(chosen)} deletions noticed")
    return 1 if unnoticed else 0


if __name__ == "__main__":
    sys.exit(main())
