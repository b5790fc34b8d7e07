#!/usr/bin/env bash
# The real-drive cases once more, with a floppy.ko built from Debian's linux-source with
# CONFIG_BLK_DEV_FD_RAWCMD, the driver LibDsk-style raw commands need: Trackdup's back end
# must not depend on which driver the kernel has. Not part of CI (it builds a module).
# Usage: rawcmd_floppy.sh TRACKDUP   (exit 77: no linux-source or kernel headers here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -1 || true)
release=${kernel#/boot/vmlinuz-}
source_tar=$(ls /usr/src/linux-source-*.tar.xz 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$kernel" ] || [ -z "$source_tar" ] || [ ! -e "/lib/modules/$release/build/Makefile" ]; then
  echo "SKIP: needs linux-image-amd64, linux-headers-amd64 and linux-source (scripts/setup.sh)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xJf "$source_tar" -C "$work" --wildcards '*/drivers/block/floppy.c'
cp "$work"/linux-source-*/drivers/block/floppy.c "$work/floppy.c"
echo 'obj-m := floppy.o' > "$work/Kbuild"
make -s -C "/lib/modules/$release/build" M="$work" ccflags-y=-DCONFIG_BLK_DEV_FD_RAWCMD modules
modinfo "$work/floppy.ko" > /dev/null
"$here/real_drives_test.sh" "$1" "$work/floppy.ko"
