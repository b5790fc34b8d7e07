#!/usr/bin/env bash
# Trackdup against a real floppy driver: a Linux guest under QEMU (software emulation)
# whose emulated floppy controller and USB disk hold image files of this machine. Each case
# boots the guest once, runs one-line jobs on /dev/fd0, /dev/fd1, /dev/sda and /dev/loop0,
# and compares the drives' image files here afterwards.
# Usage: real_drives_test.sh TRACKDUP [FLOPPY_KO]   (exit 77: no QEMU or kernel here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
trackdup=$(realpath "$1")
floppy_ko=${2:-}
kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -1 || true)
if ! command -v qemu-system-x86_64 > /dev/null || [ -z "$kernel" ] || ! command -v mformat > /dev/null; then
  echo "SKIP: needs qemu-system-x86, linux-image-amd64, busybox-static and mtools (scripts/setup.sh)"
  exit 77
fi
release=${kernel#/boot/vmlinuz-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_initramfs.sh" "$trackdup" "$release" "$work/base.cpio.gz" $floppy_ko

# A FAT diskette of the format with files of random bytes, so that every track differs.
make_disk() {  # FORMAT_KB PATH
  mformat -C -i "$2" -f "$1" -v TRACKDUP ::
  head -c $(( $1 * 700 )) /dev/urandom > "$work/fill.bin"
  mcopy -i "$2" "$work/fill.bin" ::FILL.BIN
}
blank() { head -c $(( $1 * 1024 )) /dev/zero > "$2"; }
make_layout() {  # PATH SECTORS CYLINDERS: a FAT disk of that many sectors a track
  mformat -C -i "$1" -t $3 -h 2 -s $2 -v TRACKDUP ::
  head -c $(( $2 * $3 * 700 )) /dev/urandom > "$work/fill.$2.$3.bin"
  mcopy -i "$1" "$work/fill.$2.$3.bin" ::FILL.BIN
}

# No 360K disk: QEMU's controller does not step twice a track as a 1.2M drive does for one.
for kb in 1440 1200 720; do make_disk $kb "$work/src$kb.img"; done
make_disk 1440 "$work/other1440.img"
blank 1440 "$work/blank1440.img"
failures=0
fail() { echo "FAIL $case: $*"; failures=$((failures + 1)); }
same() { cmp -s "$1" "$2" || fail "$(basename "$1") differs from $(basename "$2")"; }
told() { grep -q -- "$1" "$work/$case.log" || fail "the guest did not tell: $1"; }

# The guest script's lines for a job: its exit status, and the kernel's parameters of the
# floppy drives read the same way before and after (a full read makes the driver find the
# disk's format; /sys then tells the size it set).
job() { echo "trackdup $* --screen none > /tmp/out 2>&1; echo \"RC $1 \$?\"; sed 's/^/OUT /' /tmp/out"; }
# A job run in the background, stopped once DEVICE has moved SECTORS (FIELD 3 of its
# /sys/block stat: read, 7: written) while the host does what the case asked at MARKER,
# then let go on.
job_until() {  # DEVICE FIELD SECTORS MARKER JOB ARGS...
  local device=$1 field=$2 sectors=$3 marker=$4
  shift 4
  echo "trackdup $* --screen none > /tmp/out 2>&1 &"
  echo "pid=\$!; acted=no"
  echo "while kill -0 \$pid 2>/dev/null; do"
  echo "  moved=\$(awk '{ print \$$field }' /sys/block/$device/stat)"
  echo "  if [ \"\${moved:-0}\" -ge $sectors ]; then kill -STOP \$pid; echo $marker; sleep 3; kill -CONT \$pid; acted=yes; break; fi"
  echo "done"
  echo "wait \$pid; echo \"RC $1 \$? acted \$acted\"; sed 's/^/OUT /' /tmp/out"
}
# A disk tool's line: its exit status as RC NAME, its output as OUT lines.
tool() { local name=$1; shift; echo "$* > /tmp/out 2>&1; echo \"RC $name \$?\"; sed 's/^/OUT /' /tmp/out"; }
kernel_size() { echo "dd if=/dev/$1 of=/dev/null bs=512 2>/dev/null; echo \"SIZE $1 $2 \$(cat /sys/block/$1/size)\""; }

boot() {  # CASE SCRIPT QEMU-OPTIONS...
  local name=$1 script=$2
  shift 2
  "$here/run_guest.sh" "$kernel" "$work/base.cpio.gz" "$script" "$work/$name.log" "$@" || echo "guest did not finish" >> "$work/$name.log"
}
floppies() {  # TYPE_A IMAGE_A TYPE_B IMAGE_B, an image "" for an empty drive, IMAGE:ro for write protection
  local options=(-global "isa-fdc.fdtypeA=$1" -global "isa-fdc.fdtypeB=$3")
  local index=0
  for image in "$2" "$4"; do
    local drive="if=floppy,index=$index"
    [ -n "$image" ] && drive+=",format=raw,file=${image%:ro}"
    [[ $image == *:ro ]] && drive+=",readonly=on"
    options+=(-drive "$drive")
    index=$((index + 1))
  done
  echo "${options[@]}"
}

# Copies both ways between two drives of a kind, each time the target byte for byte the
# source, the source untouched, and the driver's parameters as before.
copy_case() {  # NAME DRIVE_TYPE FORMAT_KB FROM TO
  local name=$1 type=$2 kb=$3 from=$4 to=$5
  cp "$work/src$kb.img" "$work/$name.$from.img"
  blank $kb "$work/$name.$to.img"
  {
    kernel_size $from before; kernel_size $to before
    job copy /dev/$from /dev/$to
    kernel_size $from after; kernel_size $to after
  } > "$work/$name.sh"
  boot $name "$work/$name.sh" $(floppies $type "$work/$name.fd0.img" $type "$work/$name.fd1.img")
}
check_copy() {  # NAME FORMAT_KB FROM TO
  case=$1
  told "RC copy 0"
  same "$work/$1.$4.img" "$work/src$2.img"
  same "$work/$1.$3.img" "$work/src$2.img"
  for drive in fd0 fd1; do
    before=$(sed -n "s/^SIZE $drive before //p" "$work/$1.log")
    after=$(sed -n "s/^SIZE $drive after //p" "$work/$1.log")
    [ -n "$before" ] && [ "$before" = "$after" ] || fail "$drive's size in the kernel was $before before the run, $after after"
  done
}

# An image onto the drive, the drive into an image file, that file onto the other drive.
image_case() {  # NAME DRIVE_TYPE FORMAT_KB
  local name=$1 kb=$3
  blank $kb "$work/$name.fd0.img"
  blank $kb "$work/$name.fd1.img"
  mkdir -p "$work/$name.root"
  {
    echo "cp /src.img /tmp/src.img"
    job copy /tmp/src.img /dev/fd0
    job save /dev/fd0 /tmp/disk.td
    job restore /tmp/disk.td /dev/fd1
    job copy /dev/fd0 /tmp/back.img
    echo "cmp /tmp/back.img /tmp/src.img && echo 'BACK same'; echo \"BACKSIZE \$(wc -c < /tmp/back.img)\""
  } > "$work/$name.sh"
  GUEST_FILES="$work/src$kb.img:src.img" boot $name "$work/$name.sh" \
    $(floppies $2 "$work/$name.fd0.img" $2 "$work/$name.fd1.img")
}
check_image() {  # NAME FORMAT_KB
  case=$1
  told "RC copy 0"; told "RC save 0"; told "RC restore 0"; told "BACK same"
  told "BACKSIZE $(( $2 * 1024 ))"
  same "$work/$1.fd0.img" "$work/src$2.img"
  same "$work/$1.fd1.img" "$work/src$2.img"
}

protected_case() {
  cp "$work/src1440.img" "$work/protected.fd0.img"
  blank 1440 "$work/protected.fd1.img"
  job copy /dev/fd0 /dev/fd1 > "$work/protected.sh"
  boot protected "$work/protected.sh" $(floppies 144 "$work/protected.fd0.img" 144 "$work/protected.fd1.img:ro")
}
check_protected() {
  case=protected
  told "RC copy 1"; told "protect"
  same "$work/protected.fd1.img" "$work/blank1440.img"
  same "$work/protected.fd0.img" "$work/src1440.img"
}

empty_case() {
  cp "$work/src1440.img" "$work/empty.fd0.img"
  { job copy /dev/fd0 /dev/fd1; job copy /dev/fd1 /tmp/out.img; } > "$work/empty.sh"
  boot empty "$work/empty.sh" $(floppies 144 "$work/empty.fd0.img" 144 "")
}
check_empty() {
  case=empty
  [ "$(grep -c 'RC copy 1' "$work/empty.log")" = 2 ] || fail "a copy with an empty drive did not fail twice"
  [ "$(grep -c 'Disk not ready' "$work/empty.log")" = 2 ] || fail "\"Disk not ready\" was not told twice"
  same "$work/empty.fd0.img" "$work/src1440.img"
}

# A USB floppy drive and a loop device: block devices of a diskette's size.
usb_case() {
  cp "$work/src1440.img" "$work/usb.fd0.img"
  blank 720 "$work/usb.fd1.img"
  blank 1440 "$work/usb.sda.img"
  {
    echo "for i in \$(seq 50); do [ -b /dev/sda ] && break; sleep 0.2; done"
    job copy /dev/fd0 /dev/sda
    echo "cp /src.img /tmp/loop.img; losetup /dev/loop0 /tmp/loop.img"
    job copy /dev/loop0 /dev/fd1
  } > "$work/usb.sh"
  GUEST_FILES="$work/src720.img:src.img" boot usb "$work/usb.sh" \
    $(floppies 144 "$work/usb.fd0.img" 144 "$work/usb.fd1.img") \
    -device usb-ehci,id=ehci -drive if=none,id=stick,format=raw,file="$work/usb.sda.img" \
    -device usb-storage,bus=ehci.0,drive=stick,removable=on
}
check_usb() {
  case=usb
  [ "$(grep -c 'RC copy 0' "$work/usb.log")" = 2 ] || fail "a copy to or from a block device failed"
  same "$work/usb.sda.img" "$work/src1440.img"
  same "$work/usb.fd1.img" "$work/src720.img"
}

# A disk changed in a drive while a copy reads it or writes it, and a USB disk unplugged
# while it is read: the job ends (exit 1) naming the drive, nothing of the new disk is
# read or written, and a target whose source went is left as it was.
changed_case() {  # NAME FIELD DRIVE_INDEX
  local name=$1 field=$2 index=$3 device=fd$3
  cp "$work/src1440.img" "$work/$name.fd0.img"
  blank 1440 "$work/$name.fd1.img"
  cp "$work/other1440.img" "$work/$name.new.img"
  job_until $device $field 600 CHANGE-NOW copy /dev/fd0 /dev/fd1 > "$work/$name.sh"
  printf 'CHANGE-NOW\tchange floppy%s %s raw\n' $index "$work/$name.new.img" > "$work/$name.actions"
  GUEST_ACTIONS="$work/$name.actions" boot $name "$work/$name.sh" \
    $(floppies 144 "$work/$name.fd0.img" 144 "$work/$name.fd1.img")
}
check_changed() {  # NAME DRIVE
  case=$1
  told "RC copy 1 acted yes"; told "$2\": the disk was changed or taken out during the run"
  same "$work/$1.new.img" "$work/other1440.img"
  same "$work/$1.fd0.img" "$work/src1440.img"
}
unplugged_case() {
  cp "$work/src1440.img" "$work/unplugged.sda.img"
  blank 1440 "$work/unplugged.fd1.img"
  {
    echo "for i in \$(seq 50); do [ -b /dev/sda ] && break; sleep 0.2; done"
    job_until sda 3 600 UNPLUG-NOW copy /dev/sda /dev/fd1
  } > "$work/unplugged.sh"
  printf 'UNPLUG-NOW\tdevice_del stick\n' > "$work/unplugged.actions"
  GUEST_ACTIONS="$work/unplugged.actions" boot unplugged "$work/unplugged.sh" \
    $(floppies 144 "" 144 "$work/unplugged.fd1.img") \
    -device usb-ehci,id=ehci -drive if=none,id=stickdisk,format=raw,file="$work/unplugged.sda.img" \
    -device usb-storage,bus=ehci.0,drive=stickdisk,removable=on,id=stick
}
check_unplugged() {
  case=unplugged
  told "RC copy 1 acted yes"; told '"/dev/sda" went away during the run'
  same "$work/unplugged.fd1.img" "$work/blank1440.img"
  same "$work/unplugged.sda.img" "$work/src1440.img"
}

# A 720K disk as the target of a 1.44M copy: the job reads both disks before it writes and
# refuses, naming both kinds, and the disk keeps what it held. (A target whose kind cannot
# be told at start, and that then takes no writing at the density, ends the job at its
# first track: the fake floppy's tests show that; QEMU has no unformatted disk to show it.)
density_case() {
  cp "$work/src1440.img" "$work/density.fd0.img"
  cp "$work/src720.img" "$work/density.fd1.img"
  job copy /dev/fd0 /dev/fd1 > "$work/density.sh"
  boot density "$work/density.sh" $(floppies 144 "$work/density.fd0.img" 144 "$work/density.fd1.img")
}
check_density() {
  case=density
  told "RC copy 2"; told '"/dev/fd1" holds a 720K disk and the source is a 1.4M one'
  same "$work/density.fd1.img" "$work/src720.img"
}

# A 360K disk in a 1.2M drive: QEMU's controller does not step twice a track, and the
# driver's open, looking for the disk's format, never comes back. The job is refused with
# the driver's time-out instead of hanging with it.
hung_case() {
  mformat -C -i "$work/hung.fd0.img" -f 360 -v TRACKDUP ::
  job copy /dev/fd0 /tmp/out.img > "$work/hung.sh"
  boot hung "$work/hung.sh" $(floppies 120 "$work/hung.fd0.img" 120 "")
}
check_hung() {
  case=hung
  told "RC copy 2"; told '"/dev/fd0": the floppy driver did not answer in 30 s'
}

# The disk tools on a real drive: compare against the image written onto it with dd and
# against one changed byte, a copy that checks itself, and a rescue of a clean disk.
tools_case() {
  blank 1440 "$work/tools.fd0.img"
  blank 1440 "$work/tools.fd1.img"
  cp "$work/src1440.img" "$work/changed1440.img"
  printf 'Z' | dd of="$work/changed1440.img" bs=1 seek=600000 conv=notrunc 2> /dev/null  # in 32/1/2
  {
    echo "dd if=/src.img of=/dev/fd0 bs=18432 oflag=direct 2>/dev/null"
    tool compare-same trackdup compare /dev/fd0 /src.img
    tool compare-changed trackdup compare /dev/fd0 /changed.img
    job copy /src.img /dev/fd1 --check --report /tmp/c.json
    echo "grep -o '\"check\": {[^}]*}' /tmp/c.json | sed 's/^/CHECK /'"
    tool rescue trackdup rescue /dev/fd0 /tmp/r.imd --report /tmp/r.json
    echo "grep -E '\"(track|sector)_reads\"' /tmp/r.json | tr -d ' ,' | sed 's/^/RESCUE /'"
    echo "trackdup info --json /tmp/r.imd | grep '\"sha256\"' | tr -d ' ,' | sed 's/^/INFO /'"
  } > "$work/tools.sh"
  GUEST_FILES="$work/src1440.img:src.img $work/changed1440.img:changed.img" boot tools "$work/tools.sh" \
    $(floppies 144 "$work/tools.fd0.img" 144 "$work/tools.fd1.img")
}
check_tools() {
  case=tools
  told "RC compare-same 0"; told "OUT the disks are the same: 2880 sectors"
  told "RC compare-changed 1"; told "OUT   other data: 1 sector: 32/1/2"
  told "RC copy 0"
  told 'CHECK "check": {"tracks_compared": 160, "source_sector_reads": 2880, "target_sector_reads": 2880,'
  told 'CHECK .*"tracks_differing": \[\], "error": null}'
  told "RC rescue 0"; told 'RESCUE "track_reads":160'; told 'RESCUE "sector_reads":0'
  told "INFO \"sha256\":\"$(sha256sum < "$work/src1440.img" | cut -d' ' -f1)\""
  same "$work/tools.fd0.img" "$work/src1440.img"
  same "$work/tools.fd1.img" "$work/src1440.img"
}

# Layouts past the copier's types, in the drives that hold them: read whole by compare
# against the image the drive holds.
layouts_case() {  # NAME TYPE_A SECTORS_A CYLINDERS_A TYPE_B SECTORS_B CYLINDERS_B
  local name=$1
  make_layout "$work/$name.fd0.img" $3 $4
  make_layout "$work/$name.fd1.img" $6 $7
  cp "$work/$name.fd0.img" "$work/$name.a.img"
  cp "$work/$name.fd1.img" "$work/$name.b.img"
  { tool layout-a trackdup compare /dev/fd0 /a.img; tool layout-b trackdup compare /dev/fd1 /b.img
    tool layout-save trackdup save /dev/fd0 /tmp/a.td --screen none; } > "$work/$name.sh"
  GUEST_FILES="$work/$name.a.img:a.img $work/$name.b.img:b.img" boot $name "$work/$name.sh" \
    $(floppies $2 "$work/$name.fd0.img" $5 "$work/$name.fd1.img")
}
# A save of the disk in A: fails (1): a wider layout's sectors past the copier's are named
# as left out, and a 1 Mbps disk is one the copier cannot read.
check_layouts() {  # NAME SECTORS_A CYLINDERS_A SECTORS_B CYLINDERS_B [WHAT THE SAVE TELLS]
  case=$1
  told "RC layout-a 0"; told "OUT the disks are the same: $(( $2 * $3 * 2 )) sectors"
  told "RC layout-b 0"; told "OUT the disks are the same: $(( $4 * $5 * 2 )) sectors"
  told "RC layout-save 1"
  if [ -n "${6:-}" ]; then told "$6"; fi
}

# The pace of a copy between two drives against dd reading the one and writing the other,
# told, not judged: the guest's clock is that of an emulated machine sharing this one.
pace_case() {
  cp "$work/src1440.img" "$work/pace.fd0.img"
  blank 1440 "$work/pace.fd1.img"
  {
    echo 'uptime() { cut -d" " -f1 /proc/uptime; }'
    echo 'a=$(uptime); dd if=/dev/fd0 of=/tmp/d.img bs=18432 iflag=direct 2>/dev/null'
    echo 'dd if=/tmp/d.img of=/dev/fd1 bs=18432 oflag=direct 2>/dev/null; b=$(uptime)'
    job copy /dev/fd0 /dev/fd1
    echo 'c=$(uptime); echo "PACE $a $b $c"'
  } > "$work/pace.sh"
  boot pace "$work/pace.sh" $(floppies 144 "$work/pace.fd0.img" 144 "$work/pace.fd1.img")
}
check_pace() {
  case=pace
  told "RC copy 0"
  same "$work/pace.fd1.img" "$work/src1440.img"
  local pace
  pace=$(sed -n 's/^PACE //p' "$work/pace.log" | tr -d '\r' |
    awk 'NF == 3 { printf "dd %.2f s, copy %.2f s: %.2f x dd", $2 - $1, $3 - $2, ($3 - $2) / ($2 - $1) }')
  [ -n "$pace" ] && echo "pace in the guest: $pace" || fail "no pace told"
}

# The guests run side by side, eight at a time (the processors CTest gives the test): each
# is one emulated processor.
cases=(
  "copy_case copy144ab 144 1440 fd0 fd1" "copy_case copy144ba 144 1440 fd1 fd0"
  "copy_case copy720ab 144 720 fd0 fd1" "copy_case copy720ba 144 720 fd1 fd0"
  "copy_case copy120ab 120 1200 fd0 fd1" "copy_case copy120ba 120 1200 fd1 fd0"
  "image_case image144 144 1440" "image_case image120 120 1200" "image_case image720 144 720"
  protected_case empty_case usb_case
  "changed_case readchange 3 0" "changed_case writechange 7 1" unplugged_case hung_case density_case pace_case
  tools_case "layouts_case layouts1 144 21 80 144 10 80" "layouts_case layouts2 288 36 80 144 21 82"
)
running=0
for c in "${cases[@]}"; do
  $c &
  running=$((running + 1))
  if [ $running -ge "${GUEST_JOBS:-8}" ]; then wait -n; running=$((running - 1)); fi
done
wait

check_copy copy144ab 1440 fd0 fd1; check_copy copy144ba 1440 fd1 fd0
check_copy copy720ab 720 fd0 fd1; check_copy copy720ba 720 fd1 fd0
check_copy copy120ab 1200 fd0 fd1; check_copy copy120ba 1200 fd1 fd0
check_image image144 1440; check_image image120 1200; check_image image720 720
check_protected; check_empty; check_usb
check_changed readchange /dev/fd0; same "$work/readchange.fd1.img" "$work/blank1440.img"
check_changed writechange /dev/fd1; check_unplugged; check_hung; check_density; check_pace
check_tools; check_layouts layouts1 21 80 10 80 \
  "the source is a DMF 1.68M disk, 21 sectors a track: the copier copies 18 of them"; check_layouts layouts2 36 80 21 82

if [ $failures -gt 0 ]; then
  for log in "$work"/*.log; do echo "=== $(basename "$log")"; grep -v '^\s*$' "$log" | tail -40; done
  echo "$failures failures"
  exit 1
fi
echo "every case copied as it should"
