#!/usr/bin/env bash
# Builds the Debian package and checks what it holds, then runs the packaged
# binary on the bundled example. Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
. "$(dirname "$0")/scratch_install.sh"

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/matcher_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
grep -qx './usr/bin/matcher' "$work/contents"
grep -qx './usr/share/man/man1/matcher.1.gz' "$work/contents"
grep -qx './usr/share/doc/matcher/copyright' "$work/contents"
for tool in matcher-lobster matcher-plot matcher-summary matcher-workload matcher-stats; do
  grep -qx "./usr/bin/$tool" "$work/contents" || { echo "the package lacks $tool" >&2; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'python3'
dpkg-deb -f "$deb" Suggests | grep -q 'python3-matplotlib'
test "$(dpkg-deb -f "$deb" Package)" = matcher
dpkg-deb -f "$deb" Maintainer | grep -q '<'
dpkg-deb -f "$deb" Description | grep -q 'order'

dpkg-deb -x "$deb" "$work/root"
gzip -t "$work/root/usr/share/man/man1/matcher.1.gz"
grep -q 'MIT License' "$work/root/usr/share/doc/matcher/copyright"
"$work/root/usr/bin/matcher" <"$source/examples/five_messages.txt" >"$work/out.txt"
cmp "$work/out.txt" "$source/examples/five_messages.expected"
for tool in matcher-lobster matcher-plot matcher-summary matcher-workload matcher-stats; do
  "$work/root/usr/bin/$tool" --help | grep -q "usage: $tool" ||
    { echo "the packaged $tool does not run" >&2; exit 1; }
done
echo "package $(basename "$deb") holds a working matcher, its tools and its man page"
