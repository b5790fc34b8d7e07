#!/bin/sh
# Installs the build into a temp folder as the README has it (`cmake --install --strip`),
# checks the binary carries no symbols, that the package built in the same folder leaves the
# install's manifest as it was, and that the uninstall target removes every file it lists.
# The build folder's own manifest, of a real install perhaps, is put back at the end.
set -eu
build=$1
tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$tmp/kept"; fi
restore() {
  if [ -f "$tmp/kept" ]; then cp -p "$tmp/kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap restore EXIT
mkdir "$tmp/tmp"
export TMPDIR="$tmp/tmp"

failed=0
cmake --install "$build" --prefix "$tmp/usr" --strip >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
binary=$tmp/usr/bin/trackdup
[ -x "$binary" ] || { echo "no $binary"; exit 1; }
if readelf -S "$binary" | grep -q -E '\.symtab|\.debug_'; then echo "the installed binary is not stripped"; failed=1; fi
cp "$manifest" "$tmp/installed"
grep -q -x "$binary" "$tmp/installed" || { echo "the manifest does not list $binary"; failed=1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/deb" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
cmp -s "$manifest" "$tmp/installed" || { echo "cpack rewrote $manifest:"; cat "$manifest"; failed=1; }

cmake --build "$build" --target uninstall >"$tmp/uninstall.log" 2>&1 || { cat "$tmp/uninstall.log"; exit 1; }
while read -r file; do
  if [ -e "$file" ]; then echo "uninstall left $file"; failed=1; fi
done <"$tmp/installed"
if [ -e "$tmp/usr/share/doc/trackdup" ]; then echo "uninstall left the documentation folder"; failed=1; fi
exit $failed
