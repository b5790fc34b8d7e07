#!/bin/sh
# Builds the Debian package into a temp folder and checks it as a Debian user meets it: one
# version throughout (the package, --version, the man page, the changelog), when
# hardening-check is given, a binary hardened as Debian's own are, and, when lintian is given,
# no lintian error or warning.
set -eu
build=$1 version=$2 hardening_check=${3:-} lintian=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The tools' own temporary files (lintian's) go with the rest.
mkdir "$tmp/tmp"
export TMPDIR="$tmp/tmp"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
deb=$(echo "$tmp"/*.deb)
dpkg-deb -x "$deb" "$tmp/root"

failed=0
expect() {  # what, wanted, got
  if [ "$2" != "$3" ]; then echo "$1: \"$3\", not \"$2\""; failed=1; fi
}
expect "package version" "$version" "$(dpkg-deb -f "$deb" Version)"
expect "trackdup --version" "trackdup $version" "$("$tmp/root/usr/bin/trackdup" --version)"
expect "man page" "Trackdup $version" \
  "$(zcat "$tmp/root/usr/share/man/man1/trackdup.1.gz" | sed -n 's/^\.TH [^"]*"[^"]*" "\([^"]*\)".*/\1/p')"
expect "changelog" "trackdup ($version)" \
  "$(zcat "$tmp/root/usr/share/doc/trackdup/changelog.gz" | head -n 1 | cut -d ' ' -f 1-2)"
# The completion bash-completion loads by the command's name, which completes it.
completion=$tmp/root/usr/share/bash-completion/completions/trackdup
if [ -f "$completion" ]; then
  expect "completion" "complete -F _trackdup trackdup" "$(bash -c '. "$1" && complete -p trackdup' - "$completion")"
else
  echo "the package installs no $completion"; failed=1
fi
# The hash is nettle's: the package must pull the library in.
case "$(dpkg-deb -f "$deb" Depends)" in
  *libnettle*) ;;
  *) echo "Depends: \"$(dpkg-deb -f "$deb" Depends)\" names no libnettle"; failed=1 ;;
esac

# Debian's C start-up files carry no control-flow protection, so no program of it has any.
if [ -n "$hardening_check" ]; then
  "$hardening_check" --nocfprotection "$tmp/root/usr/bin/trackdup" || failed=1
else
  echo "hardening-check is not installed (devscripts): the binary was not checked by it"
fi
if [ -n "$lintian" ]; then
  "$lintian" --fail-on error,warning "$deb" || failed=1
else
  echo "lintian is not installed: the package was not checked by it"
fi
exit "$failed"
