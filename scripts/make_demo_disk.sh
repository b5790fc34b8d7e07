#!/usr/bin/env bash
# Makes a ready demo folder: source.img, a 1.44 MB FAT12 diskette with a few text files
# (made with mtools), no copy.img yet (so drive B: holds a new blank disk), and a TRDUP.CFG
# that copies drive A: to drive B: with the source type "Auto".
# Usage: scripts/make_demo_disk.sh FOLDER
# TRACKDUP_BINARY=path names the program that writes TRDUP.CFG (default: build/trackdup, or
# trackdup on the PATH).
set -euo pipefail
folder=${1:?usage: make_demo_disk.sh FOLDER}
repo=$(cd "$(dirname "$0")/.." && pwd)
binary=${TRACKDUP_BINARY:-}
if [ -z "$binary" ]; then
  if [ -x "$repo/build/trackdup" ]; then binary=$repo/build/trackdup; else binary=$(command -v trackdup || true); fi
fi
[ -n "$binary" ] || { echo "make_demo_disk.sh: no trackdup to write TRDUP.CFG; build it or set TRACKDUP_BINARY" >&2; exit 1; }
case $binary in /*) ;; *) binary=$PWD/$binary ;; esac
command -v mformat >/dev/null || { echo "make_demo_disk.sh: mtools is not installed" >&2; exit 1; }
export MTOOLS_SKIP_CHECK=1
mkdir -p "$folder"
cd "$folder"
rm -f source.img copy.img TRDUP.CFG

mformat -i source.img -C -f 1440 -v TRACKDUP -N 19920501 ::
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
cat > "$files/README.TXT" <<'TEXT'
This diskette was made by the Trackdup demo.
Copy it track by track from A: to B:, then list the copy with
    mdir -i demo/copy.img ::
TEXT
cat > "$files/AUTOEXEC.BAT" <<'TEXT'
@ECHO OFF
PROMPT $P$G
PATH C:\DOS;C:\UTIL
TEXT
cat > "$files/CONFIG.SYS" <<'TEXT'
FILES=30
BUFFERS=20
DEVICE=C:\DOS\EMM386.EXE 1024
TEXT
# A file large enough that its clusters reach past the first tracks.
for i in $(seq 1 2000); do printf 'Line %04d of a long letter that fills a few tracks.\n' "$i"; done > "$files/LETTER.TXT"
sed -i 's/$/\r/' "$files"/*
mcopy -i source.img "$files"/README.TXT "$files"/AUTOEXEC.BAT "$files"/CONFIG.SYS "$files"/LETTER.TXT ::

# Source A:, target B:, source type Auto, target type 1.4M; the rest the copier's defaults.
"$binary" init --target B --source-type Auto --target-type 1.4M >/dev/null
