#!/usr/bin/env bash
# Runs matcher-lobster's fuzz target for SECONDS (default 60) from its seed
# corpus; exits non-zero on any finding. Build it first: cmake --workflow
# --preset fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
work=${FUZZ_WORK:-build/fuzz/lobster_corpus}
mkdir -p "$work" build/fuzz/lobster_findings
exec build/fuzz/fuzz/lobster_fuzz -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -artifact_prefix=build/fuzz/lobster_findings/ \
  -print_final_stats=1 "$work" fuzz/lobster_corpus
