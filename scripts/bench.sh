#!/usr/bin/env bash
# Measures a headless 1.44 MB disk-to-disk copy (a raw image in A: onto a new raw disk in B:,
# instant drives, typed by a script) against dsktrans and dd on the same image, the copy job
# onto a new and onto an existing image against dd, with a report and without, a rescue of a
# clean disk against the copy job, `info` against sha256sum, a start-up with and without a
# disk, a save to a TD file, the in-process copy (Google Benchmark), the peak RSS of a copy
# and of a hundred at the menu, and the terminal's bytes per frame, and prints a table.
#   scripts/bench.sh [PAIRS, default 21]
# Whole processes are timed in interleaved pairs (the two commands run one after the other,
# the order swapped every pair) and each figure is the median and the min of the pair-by-pair
# ratios, which a busy machine disturbs far less than any single time. Every output is
# checked before anything is timed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-21}
build=$repo/build-bench

targets=(trackdup copy_bench)
[ -f "$repo/bench/frame_bytes.cpp" ] && targets+=(frame_bytes)
log=$(mktemp)
{ cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRACKDUP_BENCH=ON -DTRACKDUP_TESTS=OFF &&
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"; } >"$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$log"
trackdup=$build/trackdup

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The runs' own temp folders in a folder of the bench's: a start looks through the temp
# folder for what killed runs left, and the machine's /tmp can hold thousands of entries.
mkdir tmp
export TMPDIR=$work/tmp
mkdir copy save start d
head -c 1474560 /dev/urandom >source.img
# An image made long ago, as a user's are: one written in the last two seconds is read whole
# at once (a rewrite on the host within its file time would show in nothing else).
touch -d '1 hour ago' source.img
settings() { # FOLDER TARGET: the settings file of a 1.44M copy from A:
  (cd "$1" && "$trackdup" init --target "$2" --source-type 1.4M --target-type 1.4M >/dev/null)
}
settings copy B
settings save 'C:\FLOPPY.TD'
settings start B
leave='expect "Start copy"
key esc
expect "Press <Esc> to DOS , <Enter> to menu."
key esc'
printf '%s\n' 'expect "Start copy"' 'key enter' 'expect "Insert the source disk and press a key"' 'key enter' \
  'expect "Insert the target disk and press a key"' 'key enter' "$leave" >copy.txt
printf '%s\n' 'expect "Start copy"' 'key enter' 'expect "Insert the source disk and press a key"' 'key enter' \
  "$leave" >save.txt
printf '%s\n' "$leave" >start.txt

# The virtual clock lets the 200 ms beep before the target prompt pass without a sleep.
headless=("$trackdup" --screen none --clock virtual --mount "D=$work/d")
copy() { rm -f copy/target.img && (cd copy && "${headless[@]}" --script ../copy.txt --drive-a ../source.img --drive-b target.img,new); }
# The job a user types: no TRDUP.CFG to write, no script, no screen.
copy_job() { rm -f job.img && "$trackdup" copy source.img job.img --screen none 2>/dev/null >/dev/null; }
copy_job_report() { rm -f job.img && "$trackdup" copy source.img job.img --screen none --report job.json 2>/dev/null >/dev/null; }
# Onto an image that is there already: read at the start, checked for a change on the host
# and replaced at the end.
copy_job_existing() { "$trackdup" copy source.img existing.img --screen none 2>/dev/null >/dev/null; }
copy_job_existing_report() { "$trackdup" copy source.img existing.img --screen none --report job.json 2>/dev/null >/dev/null; }
# A rescue of a clean disk: one pass, a request a track, onto a fresh ImageDisk image.
rescue_clean() { rm -f rescue.imd && "$trackdup" rescue source.img rescue.imd -q; }
info_image() { "$trackdup" info source.img >/dev/null; }
sha256sum_image() { sha256sum source.img >/dev/null; }
save() { rm -f save/FLOPPY.TD && (cd save && "${headless[@]}" --script ../save.txt --drive-a ../source.img); }
start_with_disk() { (cd start && "${headless[@]}" --script ../start.txt --drive-a ../source.img); }
start_without_disk() { (cd start && "${headless[@]}" --script ../start.txt); }
dsktrans_copy() { rm -f dsktrans.img && dsktrans -itype raw -otype raw -format ibm1440 source.img dsktrans.img >/dev/null 2>&1; }
dd_copy() { rm -f dd.img && dd if=source.img of=dd.img bs=9216 status=none; }
# The copy's save waits for the disk (fsync), so that a saved image survives a crash; dd
# doing the same is the like-for-like figure.
dd_synced_copy() { rm -f dd.img && dd if=source.img of=dd.img bs=9216 conv=fsync status=none; }
dd_synced_existing() { dd if=source.img of=dd_existing.img bs=9216 conv=fsync status=none; }

fail() { echo "bench.sh: $*" >&2; exit 1; }
copy && cmp -s source.img copy/target.img || fail "the copy's target differs from the source"
copy_job && cmp -s source.img job.img || fail "the copy job's target differs from the source"
copy_job_report && cmp -s source.img job.img && jq -e '.totals.tracks_written == 160' job.json >/dev/null ||
  fail "the copy job with a report failed"
head -c 1474560 /dev/zero >existing.img
cp existing.img dd_existing.img
copy_job_existing && cmp -s source.img existing.img || fail "the copy job onto an existing image differs from the source"
[ "$("$trackdup" info source.img | sed -n 's/^  sha256: *\([0-9a-f]*\).*/\1/p')" = \
  "$(sha256sum source.img | cut -c1-64)" ] || fail "info's digest is not sha256sum's"
rescue_clean && [ "$("$trackdup" info --json rescue.imd | jq -r '.images[0].sha256')" = \
  "$(sha256sum source.img | cut -c1-64)" ] || fail "the rescue of a clean disk differs from the source"
dsktrans_copy && cmp -s source.img dsktrans.img || fail "dsktrans's copy differs from the source"
dd_copy && cmp -s source.img dd.img || fail "dd's copy differs from the source"
save || fail "the save to a TD file failed"
# A TD file: a 200-byte header, then per track its 9216 bytes and a 14-byte trailer.
[ "$(stat -c %s save/FLOPPY.TD)" -eq $((200 + 160 * 9230)) ] || fail "FLOPPY.TD has the wrong size"
for track in $(seq 0 159); do
  cmp -s -n 9216 -i $((200 + track * 9230)):$((track * 9216)) save/FLOPPY.TD source.img ||
    fail "FLOPPY.TD's track $track differs from the source"
done
start_with_disk && start_without_disk || fail "a start-up failed"
# Settled as a user's image is: its last change two seconds old, so a report can take its
# digest from before the run for after it.
sleep 2

# Microseconds one run of the function named takes.
micros() {
  local start=${EPOCHREALTIME/./}
  "$1" >/dev/null 2>&1 || fail "$1 failed while timed"
  echo $((${EPOCHREALTIME/./} - start))
}
# "median min" of the ratios time($1) / time($2) over $pairs interleaved pairs.
ratio() {
  local i a b
  for i in $(seq "$pairs"); do
    if ((i % 2)); then a=$(micros "$1"); b=$(micros "$2"); else b=$(micros "$2"); a=$(micros "$1"); fi
    echo "$a $b"
  done | awk '{ print $1 / $2 }' | sort -g | awk '{ r[NR] = $1 } END { printf "%.2f %.2f\n", r[int((NR + 1) / 2)], r[1] }'
}
row() { # LABEL TARGET "median min"
  read -r median min <<<"$3"
  printf '  %-40s %6s %6s   %s\n' "$1" "$median" "$min" "$2"
}

echo "ratios of whole processes, $pairs interleaved pairs:"
printf '  %-40s %6s %6s   %s\n' "" median min target
row "copy / dsktrans raw->raw" "<= 0.6" "$(ratio copy dsktrans_copy)"
row "copy / dd bs=9216" "<= 3" "$(ratio copy dd_copy)"
row "copy / dd bs=9216 conv=fsync" "" "$(ratio copy dd_synced_copy)"
row "info / sha256sum" "<= 1.3" "$(ratio info_image sha256sum_image)"
row "copy job --report / without, new target" "<= 1.3" "$(ratio copy_job_report copy_job)"
row "copy job --report / without, existing" "<= 1.3" "$(ratio copy_job_existing_report copy_job_existing)"
row "copy job, new / dd bs=9216 conv=fsync" "<= 1.3" "$(ratio copy_job dd_synced_copy)"
row "copy job, existing / the same dd" "<= 1.5" "$(ratio copy_job_existing dd_synced_existing)"
row "rescue of a clean disk / copy job, new" "<= 1.2" "$(ratio rescue_clean copy_job)"
row "start-up with a 1.44M disk / without" "<= 1.5" "$(ratio start_with_disk start_without_disk)"
row "save to a TD file / dd bs=9216" "" "$(ratio save dd_copy)"

peak_rss() { # SCRIPT: KB of one headless run at the menu
  (cd copy && rm -f target.img && /usr/bin/time -f %M "${headless[@]}" --script "$1" \
    --drive-a ../source.img --drive-b target.img,new) 2>&1 >/dev/null | tail -n 1
}
copies() { # N: the keys of N copies at the menu, one after the other, and the way out
  for _ in $(seq "$1"); do sed -n '1,6p' copy.txt; done
  printf '%s\n' "$leave"
}
copies 100 >copies100.txt
rss=$(peak_rss ../copy.txt)
rss100=$(peak_rss ../copies100.txt)
echo
printf '  %-40s %6s KB      %s\n' "peak RSS of the copy" "$rss" "<= 8192 KB"
printf '  %-40s %6s KB      %s\n' "peak RSS of 100 copies at the menu" "$rss100" "flat: <= 1.05 x the copy's"
awk -v a="$rss100" -v b="$rss" 'BEGIN { printf "  %-40s %6.2f         %s\n", "100 copies / 1 copy", a / b, "<= 1.05" }'

echo
echo "in-process copy onto a new ImageDisk disk (Google Benchmark, median of 5):"
"$build/bench/copy_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '_median|^Benchmark' || true

echo
if [ -x "$build/bench/frame_bytes" ]; then
  "$build/bench/frame_bytes"
else
  echo "terminal bytes per frame: not measured (no bench/frame_bytes)"
fi
