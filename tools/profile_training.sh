#!/bin/sh
# The training runs of a profiled build: the instrumented matcher in the
# build folder $1 on each shape of the workload generator, large enough for
# its books to grow past the first sizes of their structures.
#
#   tools/profile_training.sh BUILD_DIR
set -eu
build=$1
for shape in market deep wide realistic; do
  "$build/tools/matcher-workload" "$shape" 200000 | "$build/matcher" >/dev/null
done
