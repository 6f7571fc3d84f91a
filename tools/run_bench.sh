#!/usr/bin/env bash
# Builds the model library's benchmark in Release and runs it, printing the
# reading, weld, normals and memory figures.
#
#   bash tools/run_bench.sh [glm_bench options]      e.g. --mb 230 --reps 5
#
# BENCH_BUILD_DIR  build directory (default build-bench in the project root)
# BENCH_JOBS       build parallelism (default 2)
# The generated OBJ goes to a temporary directory ($TMPDIR or /tmp, about
# 120 MB by default) and is removed afterwards unless --dir is given.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
jobs="${BENCH_JOBS:-2}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSHADOW_BUILD_BENCH=ON -DSHADOW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target glm_bench -j "$jobs"
echo
exec "$build/bench/glm_bench" "$@"
