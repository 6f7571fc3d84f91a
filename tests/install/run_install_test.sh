#!/usr/bin/env bash
# Installs the project as a user would and uses the install as an outside
# program would, in three ways:
#  1. The built tree into a temporary prefix. The consumer in consumer/ is
#     built with find_package(ObjModel) and with plain c++ command lines from
#     pkg-config, each against the core (objmodel) and against the GL part
#     (objmodel-gl), warnings as errors; every program reads a textured model,
#     a good one and a malformed one (through the fatal-error handler). The
#     core's programs hold no GL, GLU or DevIL under ldd and say nothing about
#     textures; the GL part's, without a GL context, warn once; the consumer
#     also links into a shared object of its own. The installed glm_info
#     reads the good model, the installed demo renders two frames from an
#     unrelated folder, the install component "library" alone holds no
#     program or scene, and the licence is under share/doc.
#  2. The library alone as shared objects (OBJMODEL_BUILD_DEMO=OFF,
#     BUILD_SHARED_LIBS=ON), configured without freeglut, libepoxy or X11 and
#     installed into a DESTDIR staging folder: the versioned names and
#     SONAMEs, exactly glm.h's functions exported (and, from the core, the
#     internals the GL part calls), and the consumers again.
#  3. libraries/glm added with add_subdirectory to a project that already has
#     a target called glm, building the consumer against both parts.
# The temporary folder is removed afterwards.
#
#   bash tests/install/run_install_test.sh [BUILD_DIR]   # default: build
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
jobs="${JOBS:-2}"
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

# log NAME COMMAND...: runs a build step, showing its output only on failure.
log() {
  local name="$1"
  shift
  "$@" >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; fail "$name failed"; }
}

# The models every consumer reads: one whose library names a texture that is
# on disk, a good one without textures, a malformed one.
mkdir "$work/room"
room="$work/room/room.obj"
printf 'mtllib room.mtl\nv 0 0 0\nv 2 0 0\nv 0 1 0\nusemtl wall\nf 1 2 3\n' >"$room"
printf 'newmtl wall\nKd 1 1 1\nmap_Kd wall.ppm\n' >"$work/room/room.mtl"
printf 'P6\n1 1\n255\n\377\377\377' >"$work/room/wall.ppm"
cube="$root/tests/corpus/tol_cube/cube.obj"
bad="$work/bad.obj"
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n' >"$bad"
summary="loading wavefront file object \"$room\"
$room: 3 vertices, 1 triangles, 2 materials, 1 textures, 0 loaded, default group 1 triangles, shape 0.89 0.45 0.00
loading wavefront file object \"$cube\"
$cube: 8 vertices, 12 triangles, 6 materials, 0 textures, 0 loaded, default group 0 triangles, shape 0.58 0.58 0.58
loading wavefront file object \"$bad\"
$bad: skipped"
fatal="GLM: Fatal Error: vertex index for triangle 0 out of bounds (9 > 3)"
no_context="GLM: Warning: glmLoadTexture(): no current GL context, textures are not loaded"

# check_consumer NAME PROGRAM core|gl [ENV...]: the consumer exits with the
# number of files it skipped (the malformed one); the core's says nothing but
# the fatal message, the GL part's warns once that it cannot load the texture.
check_consumer() {
  local name="$1" program="$2" part="$3"
  shift 3
  local status expected_err="$fatal"
  status="$(run "$name" env "$@" "$program" "$room" "$cube" "$bad")"
  [ "$status" = 1 ] || { cat "$work/$name.out" "$work/$name.err" >&2; fail "$name: exit status $status, expected 1"; }
  expect_output "$name" "$summary"
  [ "$part" = core ] || expected_err="$no_context"$'\n'"$fatal"
  if [ "$(cat "$work/$name.err")" != "$expected_err" ]; then
    printf -- '--- expected on standard error\n%s\n--- got\n' "$expected_err" >&2
    cat "$work/$name.err" >&2
    fail "$name: wrong messages"
  fi
  echo "install test: $name built and ran"
}

# check_reader_only NAME PROGRAM [ENV...]: nothing of GL, GLU or DevIL is loaded.
check_reader_only() {
  local name="$1" program="$2"
  shift 2
  env "$@" ldd "$program" >"$work/$name.ldd"
  if grep -E 'lib(GL|GLU|OpenGL|GLX|GLdispatch|IL|ILU)\.so' "$work/$name.ldd" >&2; then
    fail "$name: a reader-only program loads GL, GLU or DevIL"
  fi
  echo "install test: $name loads $(wc -l <"$work/$name.ldd") shared libraries under ldd, none of GL, GLU or DevIL"
}

# build_consumers PREFIX NAME [ENV...]: both consumers through find_package
# and through pkg-config against the install in PREFIX, and checks them.
build_consumers() {
  local from="$1" label="$2"
  shift 2
  log "$label-cmake-configure" cmake -S "$here/consumer" -B "$work/$label-cmake" -DCMAKE_PREFIX_PATH="$from" \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror"
  log "$label-cmake-build" cmake --build "$work/$label-cmake" -j "$jobs"
  check_consumer "$label find_package objmodel" "$work/$label-cmake/model_summary" core "$@"
  check_consumer "$label find_package objmodel_gl" "$work/$label-cmake/model_summary_gl" gl "$@"
  check_reader_only "$label find_package objmodel" "$work/$label-cmake/model_summary" "$@"

  local pc_dir flags module
  pc_dir="$(dirname "$(find "$from" -name objmodel.pc)")"
  for module in objmodel objmodel-gl; do
    flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs "$module")"
    # shellcheck disable=SC2086  # the flags are words
    c++ -std=c++17 -Wall -Wextra -Werror "$here/consumer/main.cpp" $flags -o "$work/$label-pc-$module" ||
      fail "$label pkg-config consumer of $module: build failed (flags: $flags)"
  done
  # A static archive goes into a shared object of the user's as well.
  flags="$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs objmodel-gl)"
  # shellcheck disable=SC2086
  c++ -std=c++17 -Wall -Wextra -Werror -shared -fPIC "$here/consumer/main.cpp" $flags -o "$work/$label-plugin.so" ||
    fail "$label: the library does not link into a shared object (flags: $flags)"
  check_consumer "$label pkg-config objmodel" "$work/$label-pc-objmodel" core "$@"
  check_consumer "$label pkg-config objmodel-gl" "$work/$label-pc-objmodel-gl" gl "$@"
  check_reader_only "$label pkg-config objmodel" "$work/$label-pc-objmodel" "$@"
}

check_license() {
  cmp -s "$1/share/doc/objmodel/LICENSE" "$root/LICENSE" || fail "no LICENSE under $1/share/doc/objmodel"
}

# ---- 1. The built tree, installed whole.
echo "install test: installing $build"
log install cmake --install "$build" --prefix "$prefix"
check_license "$prefix"
build_consumers "$prefix" static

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

log install-library cmake --install "$build" --prefix "$work/library-only" --component library
[ -e "$work/library-only/include/objmodel/glm.h" ] || fail "component library: no header"
if [ -e "$work/library-only/bin" ] || [ -e "$work/library-only/share/shadow-demo" ]; then
  fail "component library: holds programs or the scene"
fi
check_license "$work/library-only"
echo "install test: the component library holds the library alone"

# ---- 2. The library alone, shared, staged.
echo "install test: the library alone as shared objects"
shared="$work/shared-build"
library_start=$SECONDS
log shared-configure cmake -S "$root" -B "$shared" -DCMAKE_BUILD_TYPE=Release -DOBJMODEL_BUILD_DEMO=OFF \
  -DSHADOW_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON
log shared-build cmake --build "$shared" -j "$jobs"
echo "install test: the library alone configured and built in $((SECONDS - library_start)) s"
if grep -iE '^(GLUT|EPOXY|X11)_' "$shared/CMakeCache.txt" >&2; then
  fail "a library-only build looked for freeglut, libepoxy or X11"
fi
stage="$work/stage"
log shared-install env DESTDIR="$stage" cmake --install "$shared" --prefix /opt/objmodel
staged="$stage/opt/objmodel"
[ ! -e "$staged/bin" ] || fail "library-only install: holds programs"
check_license "$staged"
libdir="$(dirname "$(find "$staged" -name 'libobjmodel.so.1')")"
version="$(sed -n 's/^#define OBJMODEL_VERSION "\(.*\)"$/\1/p' "$root/libraries/glm/glm.h")"
for library in objmodel objmodel_gl; do
  [ -f "$libdir/lib$library.so.$version" ] || fail "no lib$library.so.$version"
  soname="$(readelf -d "$libdir/lib$library.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
  [ "$soname" = "lib$library.so.1" ] || fail "lib$library: SONAME $soname"
  [ "$(readlink "$libdir/lib$library.so")" = "lib$library.so.1" ] || fail "lib$library.so: no link to the SONAME"
done
declared="$(grep -oE '^[A-Za-z][A-Za-z0-9_ *]*[ *](glm[A-Za-z0-9_]*)\(' "$root/libraries/glm/glm.h" |
  grep -oE 'glm[A-Za-z0-9_]*' | sort -u)"
exported() { nm -D --defined-only -C "$libdir/lib$1.so" | sed -E 's/^[0-9a-f]+ [A-Za-z] //; s/\(.*//' | sort -u; }
bridge="__glmCheckImageData __glmCorrectMode __glmFatalError __glmMessage __glmReadImageFile __glmRegisterTextureFunctions __glmWarning"
# shellcheck disable=SC2086  # the names are words
core_extra="$(comm -23 <(exported objmodel) <(printf '%s\n' $declared $bridge | sort -u))"
gl_extra="$(comm -23 <(exported objmodel_gl) <(echo "$declared"))"
missing="$(comm -13 <(cat <(exported objmodel) <(exported objmodel_gl) | sort -u) <(echo "$declared"))"
[ -z "$core_extra$gl_extra" ] || fail "exported beyond glm.h: $core_extra $gl_extra"
[ -z "$missing" ] || fail "declared in glm.h but not exported: $missing"
echo "install test: the shared objects export glm.h's $(echo "$declared" | wc -l) functions"
build_consumers "$staged" shared "LD_LIBRARY_PATH=$libdir"

# ---- 3. The library's folder inside another project that has a glm target.
echo "install test: add_subdirectory(libraries/glm) beside a target called glm"
log subproject-configure cmake -S "$here/subproject" -B "$work/subproject" -DCMAKE_BUILD_TYPE=Release \
  -DOBJMODEL_SOURCE_DIR="$root/libraries/glm" "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror"
log subproject-build cmake --build "$work/subproject" -j "$jobs" --target model_summary model_summary_gl
check_consumer "add_subdirectory objmodel" "$work/subproject/model_summary" core
check_consumer "add_subdirectory objmodel_gl" "$work/subproject/model_summary_gl" gl
check_reader_only "add_subdirectory objmodel" "$work/subproject/model_summary"

echo "install test: passed in $((SECONDS - start)) s"
