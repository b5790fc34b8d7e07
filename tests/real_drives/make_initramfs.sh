#!/usr/bin/env bash
# Packs a guest root for the real-drive tests: busybox, trackdup with the libraries it
# links, the floppy, USB storage and loop modules of the kernel given, and an init that
# loads them and runs /case.sh (appended per case as a second archive).
# Usage: make_initramfs.sh TRACKDUP KERNEL_RELEASE OUT.cpio.gz [FLOPPY_KO]
set -euo pipefail
trackdup=$1 release=$2 out=$3 floppy_ko=${4:-}
modules=/lib/modules/$release
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

mkdir -p "$root"/{bin,dev,proc,sys,tmp,modules}
cp /bin/busybox "$root/bin/busybox"
cp "$trackdup" "$root/bin/trackdup"
for lib in $(ldd "$trackdup" | grep -o '/[^ ]*'); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done

# Each module after the ones it needs (modules.dep lists a module's needs, nearest first).
wanted=(floppy usb-storage ehci-pci sd_mod loop)
order=()
for name in "${wanted[@]}"; do
  line=$(grep -E "(^|/)${name}\.ko(\.[a-z]+)?:" "$modules/modules.dep")
  needs=$(echo "${line#*:}" | tr ' ' '\n' | tac)
  for module in $needs "${line%%:*}"; do
    [[ " ${order[*]-} " == *" $module "* ]] || order+=("$module")
  done
done
: > "$root/modules/order"
for module in "${order[@]}"; do
  base=$(basename "$module")
  source=$modules/$module
  [[ $base == floppy.ko* && -n $floppy_ko ]] && source=$floppy_ko
  case $base in
    *.xz) xz -dc "$source" > "$root/modules/${base%.xz}"; base=${base%.xz} ;;
    *.zst) zstd -qdc "$source" > "$root/modules/${base%.zst}"; base=${base%.zst} ;;
    *) cp "$source" "$root/modules/$base" ;;
  esac
  echo "$base" >> "$root/modules/order"
done

cat > "$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin HOME=/tmp TERM=dumb
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
while read -r module; do insmod "/modules/$module" 2>/dev/null; done < /modules/order
cd /tmp
echo "GUEST-START"
sh /case.sh
echo "GUEST-END rc=$?"
sync
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$out"
