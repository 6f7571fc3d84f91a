#!/usr/bin/env bash
# Builds the model library's benchmark in Release and runs it, printing the
# reading (CPU time, wall time and peak memory of glmReadOBJ and glmLoadOBJ
# against tinyobjloader, with the targets), weld and normals figures.
#
#   bash tools/run_bench.sh [glm_bench options]      e.g. --reps 5 --dir /tmp/objs
#   bash tools/run_bench.sh --busy-core 1 --no-weld --no-normals   (second core kept busy)
#
# On a machine shared with others, run it when the machine is quiet, or as
#   nice -n -5 bash tools/run_bench.sh ...       (as root)
#
# BENCH_BUILD_DIR  build directory (default build-bench in the project root)
# BENCH_JOBS       build parallelism (default 2)
# The generated OBJ files go to a temporary directory ($TMPDIR or /tmp, up to
# 230 MB at a time) and are removed afterwards; with --dir they are kept (about
# 590 MB) and reused by the next run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
jobs="${BENCH_JOBS:-2}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSHADOW_BUILD_BENCH=ON -DSHADOW_SANITIZE=OFF >/dev/null
cmake --build "$build" --target glm_bench -j "$jobs"
echo
exec "$build/bench/glm_bench" "$@"
