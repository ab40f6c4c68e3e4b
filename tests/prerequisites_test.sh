#!/usr/bin/env bash
# A machine without the test libraries: configuring the tests fails with one
# message that names every missing Debian package and the line that installs
# them. The libraries are hidden from CMake rather than removed.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if cmake -S "$source" -B "$work/build" -DMATCHER_TESTS=ON -DMATCHER_BENCH=ON \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
     >"$work/log" 2>&1; then
  echo "configuring without the test libraries succeeded" >&2
  exit 1
fi
# CMake wraps the message's first paragraph; the install line stays whole.
grep -q 'The tests need Debian packages that are missing here' "$work/log" ||
  { cat "$work/log" >&2; exit 1; }
grep -qx ' *apt-get install libgtest-dev libgmock-dev libbenchmark-dev *' "$work/log" ||
  { cat "$work/log" >&2; exit 1; }
if [ "$(grep -c 'CMake Error' "$work/log")" -ne 1 ]; then
  echo "expected one error, got:" >&2
  cat "$work/log" >&2
  exit 1
fi
echo "missing test libraries are named at once"
