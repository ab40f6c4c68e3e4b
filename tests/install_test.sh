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

warnings=$(groff -man -ww -z "$prefix/share/man/man1/matcher.1" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns: $warnings" >&2
  exit 1
fi
echo "installed matcher and its man page work"
