#!/usr/bin/env bash
# Installs the Debian packages that building and testing Trackdup needs, when they are missing.
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev time
          libdsk4-dev libdsk-utils libncurses-dev zlib1g-dev libbz2-dev tmux mtools
          clang libclang-rt-14-dev lintian devscripts mandoc python3-jsonschema dosbox g++-multilib jq
          libvterm-dev strace nettle-dev nlohmann-json3-dev gddrescue librsvg2-bin bash-completion
          qemu-system-x86 linux-image-amd64 busybox-static cpio linux-headers-amd64 linux-source)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
