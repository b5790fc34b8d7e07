#!/usr/bin/env bash
# Builds the copier for real DOS: build-dos/TRACKDUP.EXE (or the folder given), an .EXE
# of 16-bit code for a 386 or later, from the copier's four folders and the real-mode PC of
# src/real_pc. Needs g++ with the 32-bit headers (g++-multilib) and binutils.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-dos}")
mkdir -p "$out/obj"

flags=(-m16 -march=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
       -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
       -ffunction-sections -fdata-sections -Wall -Wextra -Isrc/pc/include -Isrc)
# The one list of sources, which CMake reads too.
sources=()
while read -r pattern; do
  case "$pattern" in ''|'#'*) continue ;; esac
  sources+=($pattern)
done < src/real_pc/sources.txt

objects=() compiles=()
for source in "${sources[@]}"; do
  object="$out/obj/$(echo "${source#src/}" | tr / _).o"
  objects+=("$object")
  g++ "${flags[@]}" -c "$source" -o "$object" &
  compiles+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "${JOBS:-8}" ]; do wait -n || true; done
done
# Each compile's own status: one that failed early must not let an old object be linked.
failed=0
for compile in "${compiles[@]}"; do wait "$compile" || failed=1; done
if [ "$failed" -ne 0 ]; then echo "build_dos.sh: compiling failed" >&2; exit 1; fi
ld -m elf_i386 --gc-sections -T src/real_pc/trackdup.ld -Map "$out/TRACKDUP.map" -o "$out/TRACKDUP.EXE" "${objects[@]}"
echo "$out/TRACKDUP.EXE: $(stat -c %s "$out/TRACKDUP.EXE") bytes"
