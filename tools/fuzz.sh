#!/usr/bin/env bash
# Runs the fuzz target for SECONDS (default 60) from the seed corpus; exits
# non-zero on any finding. Build it first: cmake --workflow --preset fuzz.
# Inputs may reach past two of the reader's 64 KiB blocks.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=${FUZZ_WORK:-build/fuzz/corpus}
mkdir -p "$work" build/fuzz/findings
exec build/fuzz/fuzz/matcher_fuzz -max_len=140000 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -dict=fuzz/matcher.dict \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 "$work" fuzz/corpus
