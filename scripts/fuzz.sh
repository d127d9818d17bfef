#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build folder build-fuzz) and runs each for the
# given time on copies of its seed corpus and regression inputs, with several workers. A finding
# stops the run: the input is kept as fuzz-findings/<target>/crash-..., and the exit code is not 0.
#   scripts/fuzz.sh [seconds per target, default 60] [workers, default the cores] [targets...]
# With QUILMET_FUZZ_RUNS=N set, each target runs N executions in all instead, however long.
# Each target's last line tells its executions (all workers), the edges covered and features.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-$(nproc)}
shift $(($# < 2 ? $# : 2))
bash scripts/install-packages.sh clang libclang-rt-14-dev llvm
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILMET_FUZZ=ON > /dev/null
cmake --build build-fuzz --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
# The targets' files (and their temporaries) go to memory when it can be had.
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch_root/quilmet-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
  corpus=$work/$target/corpus
  findings=fuzz-findings/$target
  mkdir -p "$corpus" "$findings" "$work/$target/tmp"
  cp tests/fuzz/corpus/"$target"/* "$corpus"/
  [ -d tests/fuzz/regressions/"$target" ] && cp tests/fuzz/regressions/"$target"/* "$corpus"/
  echo "== $target: ${QUILMET_FUZZ_RUNS:-${seconds}s} ${QUILMET_FUZZ_RUNS:+executions}, $workers workers"
  limit=(-max_total_time="$seconds")
  [ -n "${QUILMET_FUZZ_RUNS:-}" ] &&
    limit=(-runs=$(((QUILMET_FUZZ_RUNS + workers - 1) / workers)))
  # Every worker is one fuzzing process for the whole time, sharing the corpus folder.
  if (cd "$work/$target" && TMPDIR=$work/$target/tmp "$OLDPWD"/build-fuzz/tests/fuzz/fuzz_"$target" \
        -jobs="$workers" -workers="$workers" "${limit[@]}" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$OLDPWD/$findings/" corpus > /dev/null 2>&1); then
    rmdir "$findings" 2>/dev/null || true
  else
    status=1
    tail -n 60 "$work/$target"/fuzz-*.log
    echo "FINDING in $target: see $findings"
  fi
  # Executions of all workers, and the most edges and features one of them reached.
  cat "$work/$target"/fuzz-*.log | awk -v target="$target" '
    /^Done [0-9]+ runs/ { runs += $2 }
    /^#[0-9]+.*cov: / { for (i = 1; i < NF; i++) { if ($i == "cov:" && $(i+1) > cov) cov = $(i+1);
                                                 if ($i == "ft:" && $(i+1) > ft) ft = $(i+1) } }
    /INFO: Loaded .* modules/ { if (!edges) { edges = $0; sub(/.*\(/, "", edges); sub(/ .*/, "", edges) } }
    END { printf "%s: %d executions, %d of %d edges covered, %d features\n", target, runs, cov, edges, ft }'
done
rmdir fuzz-findings 2>/dev/null || true
exit $status
