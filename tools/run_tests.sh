#!/usr/bin/env bash
# Sets up everything and runs every test: the suite in a release build, the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the model
# library's tests under ThreadSanitizer (a library-only build), and each fuzz
# target for a bounded time. GL tests run inside an X server (Xvfb when there
# is no display).
#
#   bash tools/run_tests.sh            # everything
#   QUICK=1 bash tools/run_tests.sh    # release suite only
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${JOBS:-2}"

bash tools/setup.sh

echo "== include order"
bash tools/check_includes.sh

echo "== release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
echo "== calls between modules"
bash tools/check_includes.sh build
# Under a server that resets whenever its last client leaves, as a
# contributor's xvfb-run starts one.
bash tools/with_display.sh --plain ctest --test-dir build --output-on-failure -j "$jobs"

[ "${QUICK:-0}" = "1" ] && exit 0

echo "== install into a temporary prefix, build and run programs against it"
bash tests/install/run_install_test.sh build

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSHADOW_SANITIZE=ON -DSHADOW_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
# The GL driver keeps allocations for the life of the process; those are not ours.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The leak checker's record of the GL driver's dynamic thread-local blocks is
# sometimes garbage by the time a GL test program exits, and the checker then
# crashes reading it (about 1 run in 13 under load, none in 60 without the
# record). Those blocks belong to the driver, whose leaks are set aside anyway;
# the program's own thread-local storage is still scanned.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0" \
    bash tools/with_display.sh ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== the model library's tests under ThreadSanitizer (library alone)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOBJMODEL_BUILD_DEMO=OFF \
  -DSHADOW_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j "$jobs"
# The shadow memory counts in a process's peak size, which one reader test
# bounds; that test is not about threads.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -E 'TakeMemoryInProportionToTheModel'

echo "== fuzz targets"
bash tools/run_fuzz.sh
