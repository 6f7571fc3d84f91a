#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and uses the install as an
# outside program would: the consumer in consumer/ is built once with
# find_package(ObjModel) and once with a plain c++ command line from
# pkg-config, and each reads a good model and a malformed one (through the
# fatal-error handler); the installed glm_info reads the good model; the
# installed demo renders two frames from an unrelated folder, reading the
# installed scene. The prefix is removed afterwards.
#
#   bash tests/install/run_install_test.sh [BUILD_DIR]   # default: build
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
# The demo prints the scene's path resolved, so the prefix must be resolved too.
work="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/install_test.XXXXXX")" && pwd -P)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
start=$SECONDS

fail() {
  echo "install test: $*" >&2
  exit 1
}

# Program stdout and stderr are in $work/NAME.out and .err.
run() {
  local name="$1"
  shift
  local status=0
  "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status"
}

expect_output() {
  local name="$1" expected="$2"
  if [ "$(cat "$work/$name.out")" != "$expected" ]; then
    echo "--- expected" >&2
    echo "$expected" >&2
    echo "--- got" >&2
    cat "$work/$name.out" "$work/$name.err" >&2
    fail "$name: wrong output"
  fi
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

cube="$root/tests/corpus/tol_cube/cube.obj"
bad="$work/bad.obj"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n' >"$bad"
summary="loading wavefront file object \"$cube\"
$cube: 8 vertices, 12 triangles, 6 materials
loading wavefront file object \"$bad\"
$bad: skipped"
message="GLM: Fatal Error: vertex index for triangle 0 out of bounds (9 > 3)"

# The consumer exits with the number of files it skipped: the malformed one.
check_consumer() {
  local name="$1" program="$2"
  local status
  status="$(run "$name" "$program" "$cube" "$bad")"
  [ "$status" = 1 ] || { cat "$work/$name.out" "$work/$name.err" >&2; fail "$name: exit status $status, expected 1"; }
  expect_output "$name" "$summary"
  grep -qxF "$message" "$work/$name.err" || { cat "$work/$name.err" >&2; fail "$name: fatal message missing"; }
  echo "install test: $name built and ran"
}

echo "install test: consumer through find_package(ObjModel)"
cmake -S "$here/consumer" -B "$work/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "consumer configure failed"; }
cmake --build "$work/cmake-consumer" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "consumer build failed"; }
check_consumer find_package "$work/cmake-consumer/model_summary"

echo "install test: consumer through pkg-config objmodel"
pc_dir="$(dirname "$(find "$prefix" -name objmodel.pc)")"
flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs objmodel)"
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++17 -Wall -Wextra -Werror "$here/consumer/main.cpp" $flags -o "$work/pkg-config-consumer" ||
  fail "pkg-config consumer build failed (flags: $flags)"
check_consumer pkg-config "$work/pkg-config-consumer"

status="$(run glm_info "$prefix/bin/glm_info" "$cube")"
[ "$status" = 0 ] || fail "installed glm_info: exit status $status"
grep -qx "triangles 12" "$work/glm_info.out" || { cat "$work/glm_info.out" >&2; fail "installed glm_info: wrong output"; }
echo "install test: glm_info ran"

# The demo finds its scene beside its program, whatever the working folder.
mkdir "$work/elsewhere"
status="$(cd "$work/elsewhere" && run demo bash "$root/tools/with_display.sh" "$prefix/bin/shadow_demo" --frames 2)"
[ "$status" = 0 ] || { cat "$work/demo.out" "$work/demo.err" >&2; fail "installed demo: exit status $status"; }
scene="$prefix/share/shadow-demo"
for line in "loading wavefront file object \"$scene/INDOOR_STORAGE.obj\"" \
  "Parsing path file \"$scene/camera_path.txt\"" \
  "Parsing path file \"$scene/shadow_caster.txt\"" \
  "Parsing path file \"$scene/shadow_light.txt\""; do
  grep -qxF "$line" "$work/demo.out" || { cat "$work/demo.out" >&2; fail "installed demo: no line $line"; }
done
if grep -q "GLM: " "$work/demo.err"; then
  cat "$work/demo.err" >&2
  fail "installed demo: the model library complained about the installed scene"
fi
echo "install test: installed demo ran from $work/elsewhere"

echo "install test: passed in $((SECONDS - start)) s"
