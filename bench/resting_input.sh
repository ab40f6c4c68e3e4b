#!/usr/bin/env bash
# Writes the `resting` input to standard output: MESSAGES orders of 1 that
# all rest, each at a random price of its own over the whole 32-bit range
# (bids below zero, asks above), so that every order opens a level of its
# own in a book that only grows.
#
#   bench/resting_input.sh MESSAGES [SEED]
set -euo pipefail
awk -v n="$1" -v seed="${2:-1}" 'BEGIN {
  srand(seed); print n
  for (i = 0; i < n; i++) {
    p = 1 + int(rand() * 2147483646)
    if (i % 2) print "SELL 1 " p; else print "BUY 1 -" p
  }
}'
