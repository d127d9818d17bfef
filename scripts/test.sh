#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds everything and runs every test.
#   scripts/test.sh [build folder] [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
bash scripts/install-packages.sh
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
