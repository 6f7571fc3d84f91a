#!/usr/bin/env bash
# Builds the model library's libFuzzer targets with clang in a build directory
# of their own and runs each for a bounded time on a copy of its seed corpus.
#
#   bash tools/run_fuzz.sh [BUILD_DIR]
#
# FUZZ_SECONDS   run time per target (default 60)
# FUZZ_TARGETS   targets to run (default "obj_fuzz load_fuzz ppm_fuzz image_fuzz")
# FUZZ_JOBS      build parallelism (default 2)
#
# Exits non-zero when a target crashes, leaks, hangs, runs out of memory or
# fails to build. Findings are kept in BUILD_DIR/fuzz-findings/<target>/ with
# the command that reproduces them printed at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
targets="${FUZZ_TARGETS:-obj_fuzz load_fuzz ppm_fuzz image_fuzz}"
jobs="${FUZZ_JOBS:-2}"

for tool in clang clang++ cmake; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run_fuzz: $tool is not installed" >&2
    exit 2
  fi
done

# A directory configured earlier with another compiler cannot be switched to
# clang in place; it is only ever this script's own directory.
cache="$build/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$cache"; then
  echo "run_fuzz: $build was configured with another compiler; reconfiguring it from scratch"
  rm -rf "$build"
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOBJMODEL_BUILD_DEMO=OFF -DSHADOW_BUILD_FUZZ=ON -DSHADOW_BUILD_TESTS=OFF -DSHADOW_BUILD_BENCH=OFF \
  -DSHADOW_SANITIZE=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The OBJ harness writes its files under $TMPDIR; a private directory that is
# removed here, memory-backed when /dev/shm is usable.
scratch_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; fi
scratch="$(mktemp -d "$scratch_base/run_fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

findings="$build/fuzz-findings"
failed=""
for target in $targets; do
  case "$target" in
    obj_fuzz|load_fuzz) seeds="$root/fuzz/seeds/obj"; dict="$root/fuzz/obj.dict"; max_len=4096 ;;
    ppm_fuzz) seeds="$root/fuzz/seeds/ppm"; dict="$root/fuzz/ppm.dict"; max_len=1024 ;;
    image_fuzz) seeds="$root/fuzz/seeds/image"; dict="$root/fuzz/image.dict"; max_len=4096 ;;
    *) echo "run_fuzz: unknown target $target" >&2; exit 2 ;;
  esac
  corpus="$(mktemp -d "${TMPDIR:-/tmp}/${target}_corpus.XXXXXX")"
  cp "$seeds"/* "$corpus"/
  out="$findings/$target"
  rm -rf "$out"
  mkdir -p "$out"
  log="$out/fuzz.log"

  echo "== $target: ${seconds} s on $(ls "$seeds" | wc -l) seeds"
  status=0
  # -timeout catches hangs and -rss_limit_mb runaway allocations; both count
  # as findings, like crashes and leaks.
  TMPDIR="$scratch" "$build/fuzz/$target" "$corpus" \
    -dict="$dict" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  rm -rf "$corpus"

  artifacts="$(find "$out" -maxdepth 1 -type f ! -name fuzz.log | sort)"
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  if [ "$status" -ne 0 ] || [ -n "$artifacts" ]; then
    failed="$failed $target"
    echo "!! $target: finding (exit status $status); log: $log"
    grep -E -A25 '^==[0-9]+==ERROR|runtime error|^obj_fuzz:|^load_fuzz:|^ppm_fuzz:|^image_fuzz:|ERROR: libFuzzer' "$log" | head -60 || true
    for artifact in $artifacts; do
      echo "   reproduce: $build/fuzz/$target $artifact"
    done
  else
    echo "   $target: no findings"
  fi
done

if [ -n "$failed" ]; then
  echo "run_fuzz: findings in:$failed" >&2
  exit 1
fi
echo "run_fuzz: no findings"
