#!/usr/bin/env bash
# Installs what Quilmet needs (Debian packages), builds the program folder (no tests, no
# benchmarks), registers the engine for this user and starts the main program on the display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
cmake -S . -B build -G Ninja
cmake --build build --target program_folder
build/Quilmet/sys/quilreg /s build/Quilmet/sys/Quilcrypt.so
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Quilmet is built in build/Quilmet/ but needs a display to start: see \"Running" \
       "Quilmet\" in README.md for running it under Xvfb." >&2
  exit 1
fi
exec build/Quilmet/Quilmet "$@"
