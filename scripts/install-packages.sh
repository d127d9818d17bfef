#!/usr/bin/env bash
# Installs the Debian packages the suite builds, runs and is tested with, when any is missing,
# and the packages named as arguments.
set -euo pipefail
# strace: a test records the atomic writer's system calls with it. The window tests lay the windows
# out in the fonts of a Latin and of a Chinese locale: DejaVu Sans and Noto Sans CJK SC.
packages=(cmake ninja-build g++ pkg-config libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-translations-l10n libgl-dev xvfb xauth fonts-dejavu-core fonts-noto-cjk
          strace)
# Callers may ask for more (the fuzz script: clang and its sanitizer and fuzzer runtime).
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
