#!/usr/bin/env bash
# Installs what Quilmet needs (Debian packages), builds it, registers the engine for this user
# and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
cmake -S . -B build -G Ninja
cmake --build build
build/Quilmet/sys/quilreg /s build/Quilmet/sys/Quilcrypt.so
exec build/Quilmet/Quilmet "$@"
