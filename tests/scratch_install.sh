# Sourced by the install and package tests, with $build set: makes the
# scratch folder $work, removed at exit. Installing writes the build
# folder's install_manifest.txt; it is put back as it was at exit, so that
# nothing reads as if the tests had installed outside $work.
work=$(mktemp -d)
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp "$manifest" "$work/manifest.saved"; fi
restore() {
  if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
