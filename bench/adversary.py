#!/usr/bin/env python3
"""Inputs made to find the worst of matcher's structures, for measurements.

    bench/adversary.py crowd MESSAGES    one crowded run of index cells, then
                                         cancels that name no order walk it
    bench/adversary.py crowd-control MESSAGES
                                         the same messages, the orders
                                         resting at ids the input does not
                                         choose by their hash

    bench/adversary.py memory ORDERS     the book that holds the most memory
                                         per order resting (doc/design.md,
                                         "A bound on memory")
    bench/adversary.py memory-quarter ORDERS
                                         the same with every leaf thinned to
                                         2 entries and inner nodes left at 17

`crowd` knows a hash that multiplies the id by 2^64 over the golden ratio
and keeps the top bits: it rests the ids whose product has its two top bits
clear (so they fall in the index's first quarter at every size), moves
them all to the index with orders of quantity 0 one ring length later
(which claim their ring cells and do not rest), and then sends CANCEL 1,
which names message 1, never an order, until the count is reached. A hash
keyed by a seed the input cannot know spreads the same ids over the whole
index. The ring is at its first size of 16384 cells, and fewer than a
quarter as many orders rest, so that it never grows.
"""
import sys

RING = 16384
MULTIPLIER = 0x9E3779B97F4A7C15


def crowd(messages, chosen):
    lines = [str(messages)]
    resting = 0
    for i in range(RING):
        if i > 0 and resting < RING // 4 - 1 and chosen(i):
            lines.append("BUY 1 1")
            resting += 1
        else:
            lines.append("X")
    lines.extend("BUY 0 1" for _ in range(RING))
    lines.extend("CANCEL 1" for _ in range(messages - 2 * RING))
    return lines


# How each inner node's 17 leaves of 5 are thinned: (leaf, asks cancelled
# from its first). THIRDS leaves 11 leaves of 3: two of the leaf before,
# then all of the next, which at its third cancel is short while its
# neighbour holds the least it may, so the two merge. QUARTERS leaves all
# 17 at 2, which a tree whose leaves may hold a quarter of their slots
# keeps as it is.
THIRDS = [p for j in range(1, 12, 2) for p in ((j - 1, 2), (j, 5))] + [(j, 2) for j in range(12, 17)]
QUARTERS = [(j, 3) for j in range(17)]


def memory(orders, plan):
    """Asks at prices of their own, in ascending order, so that leaves split
    with 5 entries each and inner nodes with 17 children (node g holds
    leaves 17 g to 17 g + 16, leaf j the asks 5 j to 5 j + 4). Each inner
    node, once a split has left it behind, is thinned: cancels leave each of
    its 17 leaves at 3 entries, merging 6 pairs, so that it keeps 11
    children; the book never holds much more than it ends with. Then orders
    of quantity 0, which never rest: the first grow the ring to 8 cells per
    order, the book having held a quarter as many orders as it has cells,
    and a pass of a ring's length of them moves every order to the index. With ORDERS one above a power of two the index doubles to 4
    cells per entry as the last order moves."""
    lines = []
    ask_message = []  # message number of the i-th ask
    thinned = 0  # inner nodes thinned so far
    cancels = 0

    def leaf(g, j):
        return 5 * (17 * g + j)

    def thin(g):
        nonlocal cancels
        def cancel(ask):
            nonlocal cancels
            lines.append("CANCEL %d" % ask_message[ask])
            cancels += 1
        for j, count in plan:
            for i in range(count):
                cancel(leaf(g, j) + i)

    asks = 0
    while asks - cancels < orders:
        lines.append("SELL 1 %d" % (1000 + asks))
        ask_message.append(len(lines))
        asks += 1
        # The ask that creates leaf 17 g + 33 splits inner node g off.
        if asks == leaf(thinned, 33) + 4:
            thin(thinned)
            thinned += 1
    lines.extend("BUY 0 1" for _ in range(9 * orders + 65536))
    return lines


def main(argv):
    if len(argv) == 3 and argv[1] in ("memory", "memory-quarter"):
        lines = memory(int(argv[2]), THIRDS if argv[1] == "memory" else QUARTERS)
        sys.stdout.write("%d\n" % len(lines) + "\n".join(lines) + "\n")
        return 0
    if len(argv) != 3 or argv[1] not in ("crowd", "crowd-control"):
        sys.stderr.write(__doc__)
        return 2
    messages = int(argv[2])
    if messages < 2 * RING:
        sys.stderr.write("adversary.py: crowd needs at least %d messages\n" % (2 * RING))
        return 2
    if argv[1] == "crowd":
        chosen = lambda i: (i * MULTIPLIER) % (1 << 64) < (1 << 62)
    else:
        chosen = lambda i: i % 4 == 1
    sys.stdout.write("\n".join(crowd(messages, chosen)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
