#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed matcher on the
# bundled example; checks the man page is installed and renders cleanly.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
. "$(dirname "$0")/scratch_install.sh"
prefix=$work/prefix

# As the README installs: stripped.
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
test -x "$prefix/bin/matcher"
if readelf -S "$prefix/bin/matcher" | grep -q '\.symtab'; then
  echo "the installed matcher is not stripped" >&2
  exit 1
fi
test -f "$prefix/share/man/man1/matcher.1"
grep -q 'Permission is hereby granted' "$prefix/share/doc/matcher/copyright"
"$prefix/bin/matcher" <"$source/examples/five_messages.txt" >"$prefix/out.txt"
cmp "$prefix/out.txt" "$source/examples/five_messages.expected"

# The tools, on the same PATH as matcher, each answering --help.
for tool in matcher-lobster matcher-plot matcher-summary matcher-workload matcher-stats; do
  test -x "$prefix/bin/$tool" || { echo "$tool is not installed" >&2; exit 1; }
  "$prefix/bin/$tool" --help >"$prefix/help.txt" || { echo "$tool --help failed" >&2; exit 1; }
  grep -q "usage: $tool" "$prefix/help.txt" || { echo "$tool --help gives no usage" >&2; exit 1; }
  grep -q "^\.BR $(echo "$tool" | sed 's/-/\\\\-/') ," "$prefix/share/man/man1/matcher.1" ||
    { echo "man matcher does not name $tool under SEE ALSO" >&2; exit 1; }
done
# A recorded flow to a report through the installed converter and matcher.
printf '34200.1,1,11,100,1000000,1\n34200.2,1,12,50,1000100,-1\n34200.3,4,12,20,1000100,-1\n' \
  >"$prefix/flow.csv"
"$prefix/bin/matcher-lobster" "$prefix/flow.csv" -o "$prefix/flow.txt"
"$prefix/bin/matcher" <"$prefix/flow.txt" >"$prefix/flow.report"
"$prefix/bin/matcher-summary" "$prefix/flow.report" | grep -q '^trades *1$' ||
  { echo "the installed tools do not take a flow to a summary" >&2; cat "$prefix/flow.report" >&2; exit 1; }

warnings=$(groff -man -ww -z "$prefix/share/man/man1/matcher.1" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns: $warnings" >&2
  exit 1
fi
echo "installed matcher, its tools and its man page work"
