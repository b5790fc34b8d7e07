#!/bin/sh
# Draws docs/rescue-demo.svg, the README's picture: the map a rescue leaves of a 360K DOS
# disk (made with mtools) that reads as badly as its fault list below says.
# Usage: scripts/rescue_demo.sh [TRACKDUP]   (default: build/trackdup)
set -eu
trackdup=$(realpath "${1:-build/trackdup}")
out=$(realpath docs)/rescue-demo.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export MTOOLS_SKIP_CHECK=1
mformat -i demo.img -C -f 360 -v DEMO ::
mmd -i demo.img ::GAMES
head -c 40000 /dev/urandom >SETUP.EXE && mcopy -i demo.img SETUP.EXE ::GAMES
head -c 90000 /dev/urandom >LEVELS.DAT && mcopy -i demo.img LEVELS.DAT ::GAMES
cat >faults.txt <<'FAULTS'
seed 7
3/0/4 fails 2
3/0/5 fails 5
12/1 fails 100
20/0/2 weak
20/0/2 fails 1
33/1/7 rate 0.6
34/0 fails 1
FAULTS
"$trackdup" rescue demo.img,faults=faults.txt demo.imd --map "$out" -q || test $? = 1
