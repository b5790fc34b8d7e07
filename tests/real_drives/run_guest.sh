#!/usr/bin/env bash
# Boots the guest once under software emulation with the case script given and the QEMU
# device options after it; the guest's console goes to LOG.
# GUEST_ACTIONS: a file of "MARKER<tab>MONITOR COMMAND" lines: when the guest prints the
# marker, the command goes to QEMU's monitor (a disk changed, a device unplugged), in order.
# Usage: run_guest.sh KERNEL BASE.cpio.gz CASE.sh LOG [QEMU OPTIONS...]
set -euo pipefail
kernel=$1 base=$2 case_script=$3 log=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/root"
cp "$case_script" "$work/root/case.sh"
# GUEST_FILES: "HOST_PATH:NAME ..." put into the guest's / beside the script.
for entry in ${GUEST_FILES:-}; do cp "${entry%%:*}" "$work/root/${entry##*:}"; done
(cd "$work/root" && ls | cpio -o -H newc --quiet | gzip -1) > "$work/case.cpio"
cat "$base" "$work/case.cpio" > "$work/initrd"
monitor=()
if [ -n "${GUEST_ACTIONS:-}" ]; then
  mkfifo "$work/monitor.in" "$work/monitor.out"
  monitor=(-chardev "pipe,id=monitor,path=$work/monitor" -mon chardev=monitor,mode=readline)
fi
# A guest whose driver hangs is stopped here, so the test fails instead of waiting forever.
timeout "${GUEST_TIMEOUT:-150}" qemu-system-x86_64 -accel tcg -m 512 -nographic -no-reboot -nic none \
  -kernel "$kernel" -initrd "$work/initrd" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1" "${monitor[@]}" "$@" > "$log" 2>&1 < /dev/null &
qemu=$!
if [ -n "${GUEST_ACTIONS:-}" ]; then
  cat "$work/monitor.out" > /dev/null &
  while IFS=$'\t' read -r marker command; do
    until grep -q -- "$marker" "$log" 2>/dev/null; do
      kill -0 $qemu 2>/dev/null || break 2
      sleep 0.1
    done
    echo "$command" > "$work/monitor.in"
    echo "HOST-DID $command" >> "$log.host"
  done < "$GUEST_ACTIONS"
fi
wait $qemu || true
grep -q "GUEST-END" "$log"
