#!/usr/bin/env bash
# This suite's file operations beside the tools a user would pick instead, in one run on one
# machine, on one 256 MB file of random bytes: Quilmet's file encrypt, decrypt, sign and verify
# (the window's own code, through its buttons with scripted dialogs), gpg public-key encrypt and
# decrypt (a key made for the run, no passphrase), age encrypt and decrypt, and md5sum. Installs
# gpg and age from Debian's packages, builds the benchmark, prints seconds and ratios. Every tool
# reads and writes its files in one folder on a real disk (not tmpfs): the work folder, by default
# a fresh folder in the build folder; its file system and device are printed.
#
#   bash bench/side-by-side.sh [build folder] [work folder's parent]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
parent=${2:-$build}

missing=()
for tool in gpg age taskset python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  sudo=$([ "$(id -u)" -eq 0 ] || echo sudo)
  $sudo apt-get install -y gpg age util-linux python3
fi
cmake --build "$build" --target fileops_bench >/dev/null

work=$(mktemp -d "$(realpath "$parent")/side-by-side-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ "$(stat -f -c %T "$work")" = tmpfs ]; then
  echo "$work is on tmpfs: name a folder on a disk as the second argument" >&2
  exit 1
fi
disk="$(df --output=fstype "$work" | tail -1 | xargs) on $(df --output=source "$work" | tail -1 | xargs)"
head -c 268435456 /dev/urandom >"$work/input.bin"

# The best of three runs of a command, in seconds. The output it writes (or -) is removed before
# each run and not timed: every tool writes a fresh file, as Quilmet's benchmark does.
best_of_three() { # output command...
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
output, command = sys.argv[1], sys.argv[2:]
best = None
for _ in range(3):
    if output != "-" and os.path.exists(output):
        os.remove(output)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(f"{best:.3f}")
PY
}

export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --passphrase '' --quick-gen-key 'Side By Side <bench@example.org>' default default never \
  >/dev/null 2>&1
gpg_encrypt=$(best_of_three "$work/input.gpg" gpg --batch --yes --trust-model always \
  -r bench@example.org -o "$work/input.gpg" -e "$work/input.bin")
gpg_decrypt=$(best_of_three "$work/output.gpg.bin" gpg --batch --yes -o "$work/output.gpg.bin" \
  -d "$work/input.gpg")

age-keygen -o "$work/age.key" 2>/dev/null
recipient=$(age-keygen -y "$work/age.key")
age_encrypt=$(best_of_three "$work/input.age" age -r "$recipient" -o "$work/input.age" \
  "$work/input.bin")
age_decrypt=$(best_of_three "$work/output.age.bin" age -d -i "$work/age.key" \
  -o "$work/output.age.bin" "$work/input.age")
md5sum_time=$(best_of_three - md5sum "$work/input.bin")
rm -f "$work"/*.gpg "$work"/*.age "$work"/output.*

# Quilmet: the mean seconds of each operation over the benchmark's iterations.
quilmet() { # [taskset cores] filter
  local prefix=()
  if [ "$1" != all ]; then prefix=(taskset -c "$1"); fi
  QUILMET_BENCH_INPUT="$work/input.bin" TMPDIR="$work" QT_QPA_PLATFORM=offscreen "${prefix[@]}" \
    "$build/bench/fileops_bench" --benchmark_filter="$2" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; [print(b["name"].split("/")[0], "%.3f" % b["operation_s"], "%.3f" % b["reference_s"]) for b in json.load(sys.stdin)["benchmarks"]]'
}
declare -A ours
while read -r name seconds reference; do
  ours[$name]=$seconds
  ours[$name:reference]=$reference
done < <(quilmet all 'BM_File(Encrypt|Decrypt|Sign|Verify)256MB(DiskVsTmpfs)?/')
while read -r name seconds _; do ours[$name@2]=$seconds; done < <(quilmet 0,1 'BM_FileDecrypt256MB/')

# The other tool's time as a multiple of Quilmet's: above 1, Quilmet is faster.
versus() { python3 -c "print(f'$1 s ({$1 / $2:.2f} ×)')"; }
encrypt=${ours[BM_FileEncrypt256MB]}
decrypt=${ours[BM_FileDecrypt256MB]}
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Every tool read and wrote its files in $work: $disk."
echo
echo "| 256 MB | Quilmet | gpg | age | md5sum |"
echo "|---|---|---|---|---|"
echo "| encrypt | $encrypt s | $(versus "$gpg_encrypt" "$encrypt") | $(versus "$age_encrypt" "$encrypt") | |"
echo "| decrypt, all cores | $decrypt s | $(versus "$gpg_decrypt" "$decrypt") | $(versus "$age_decrypt" "$decrypt") | |"
echo "| decrypt, 2 cores (taskset) | ${ours[BM_FileDecrypt256MB@2]} s |" \
  "$(versus "$gpg_decrypt" "${ours[BM_FileDecrypt256MB@2]}") | | |"
echo "| sign | ${ours[BM_FileSign256MB]} s | | | $(versus "$md5sum_time" "${ours[BM_FileSign256MB]}") |"
echo "| verify | ${ours[BM_FileVerify256MB]} s | | | $(versus "$md5sum_time" "${ours[BM_FileVerify256MB]}") |"
echo
echo "In brackets: the other tool's time as a multiple of Quilmet's (above 1: Quilmet is faster)."
echo "Quilmet's decrypt flushes its output to the disk (fsync) before naming it; gpg and age do not."
ondisk=${ours[BM_FileDecrypt256MBDiskVsTmpfs]}
ontmpfs=${ours[BM_FileDecrypt256MBDiskVsTmpfs:reference]}
echo "Quilmet's decrypt, timed in turns: output on the disk $ondisk s, on tmpfs (/dev/shm)" \
  "$ontmpfs s ($(python3 -c "print(f'{$ondisk / $ontmpfs:.2f}')") ×)."
