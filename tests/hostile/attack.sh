#!/usr/bin/env bash
# Attacks the demo and the model library the way a hostile download would:
# each case puts one bad file (or option) in place of a good one and runs the
# real programs on it — the demo with its GL context, which loads and uploads
# textures, and glm_info without one — each under a time limit and, unless the
# programs are built with AddressSanitizer (which needs its own address space),
# a limit on its address space.
#
#   bash tests/hostile/attack.sh SHADOW_DEMO GLM_INFO [--sanitized]
#
# Every run must end by itself with a status the programs document: 0, or 1
# for the library's fatal errors and a failed screenshot; the demo also ends
# a failed start-up with 255 (-1) and a usage error with 2. A signal, a hang
# or any other status fails the case; where one status alone is right (the
# screenshot and GL cases at the end), so does any other, and what the run
# left behind is checked. Needs an X display (tools/with_display.sh).
set -uo pipefail

demo="$(realpath "$1")"
info="$(realpath "$2")"
sanitized="${3:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds=60
memory_kb=$((6 * 1024 * 1024))

# The GL driver keeps allocations for the life of the process; those are not
# ours, and the demo's own are held until it ends by design.
[ -z "$sanitized" ] || export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work="$(mktemp -d "${TMPDIR:-/tmp}/attack.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The scene every case starts from: the test fixture's floor and box, with a
# material library that names a texture, so that every kind of file is read.
base="$work/base"
mkdir -p "$base"
cp "$root"/tests/fixtures/engine/{camera_path.txt,shadow_caster.txt,shadow_light.txt} "$base"/
{
  echo "mtllib scene.mtl"
  echo "usemtl textured"
  grep -v '^#' "$root/tests/fixtures/engine/INDOOR_STORAGE.obj"
} >"$base/INDOOR_STORAGE.obj"
printf 'newmtl textured\nKd 1 1 1\nmap_Kd texture.ppm\n' >"$base/scene.mtl"
{ printf 'P6\n2 2\n255\n'; printf '\377\377\377%.0s' 1 2 3 4; } >"$base/texture.ppm"

# A server started without -noreset resets whenever its last client leaves
# and refuses connections meanwhile; between two runs of the demo that would
# be now and then. A client of the script's own holds the display for the
# whole attack, connected patiently (xprop fails at once while it is refused).
holder=""
for _ in $(seq 1 600); do
  xprop -root -spy >/dev/null 2>&1 &
  holder=$!
  sleep 0.1
  kill -0 "$holder" 2>/dev/null && break
  holder=""
done
[ -n "$holder" ] || { echo "FAIL: the X display never accepted a connection"; exit 1; }
trap 'kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT

failed=0
cases=0

# run NAME ALLOWED_STATUSES COMMAND...: runs the command in the case folder.
run() {
  local name="$1" allowed="$2"
  shift 2
  cases=$((cases + 1))
  local limit=""
  [ -n "$sanitized" ] || limit="ulimit -v $memory_kb;"
  local status=0
  [ ! -e "$work/out" ] || mv "$work/out" "$work/out.prev"
  (cd "$dir" && eval "$limit" && exec timeout -k 5 "$seconds" "$@") >"$work/out" 2>&1 </dev/null || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "FAIL $name: no end within $seconds s"
    failed=$((failed + 1))
  elif ! [[ " $allowed " == *" $status "* ]]; then
    echo "FAIL $name: status $status (allowed: $allowed)"
    tail -n 5 "$work/out" | sed 's/^/    /'
    failed=$((failed + 1))
  fi
}

# The output of the last two runs (the demo's, then glm_info's) stays small:
# messages quote what a file holds as far as glm.h says, never whole.
bounded() {
  local bytes
  for out in "$work/out.prev" "$work/out"; do
    bytes=$(wc -c <"$out")
    if [ "$bytes" -gt 65536 ]; then
      echo "FAIL $1: $bytes bytes of messages"
      head -c 300 "$out" | sed 's/^/    /'; echo
      failed=$((failed + 1))
    fi
  done
}

# A fresh copy of the base scene with `file` replaced by what the caller
# writes there next; sets $dir.
fresh() {
  dir="$work/case"
  rm -rf "$dir"
  cp -r "$base" "$dir"
  rm -f "$dir/$1"
}

# Both programs on the scene in $dir: the demo may also fail its start-up.
both() {
  run "demo: $1" "0 1 255" "$demo" --frames 2 --map-size 512
  run "glm_info: $1" "0 1" "$info" INDOOR_STORAGE.obj
}

dir="$base"
both "the good scene"

# Files that are not regular files, wherever a file is named.
for file in INDOOR_STORAGE.obj scene.mtl texture.ppm camera_path.txt shadow_caster.txt; do
  fresh "$file"; mkfifo "$dir/$file"; both "$file as a FIFO"
  fresh "$file"; ln -s /dev/zero "$dir/$file"; both "$file on /dev/zero"
  fresh "$file"; ln -s /dev/urandom "$dir/$file"; both "$file on /dev/urandom"
  fresh "$file"; mkdir "$dir/$file"; both "$file as a folder"
  fresh "$file"; : >"$dir/$file"; both "$file empty"
  fresh "$file"; head -c 3000000 /dev/zero | tr '\0' '7' >"$dir/$file"; both "$file as one 3 MB line"
done

# Encodings.
fresh INDOOR_STORAGE.obj
printf '\357\273\277' >"$dir/INDOOR_STORAGE.obj"; cat "$base/INDOOR_STORAGE.obj" >>"$dir/INDOOR_STORAGE.obj"
both "OBJ with a UTF-8 byte-order mark"
fresh INDOOR_STORAGE.obj
printf '\377\376v\000 \0001\000\n\000' >"$dir/INDOOR_STORAGE.obj"; both "OBJ in UTF-16"

# Memory that a small file could make large.
fresh INDOOR_STORAGE.obj
{ cat "$base/INDOOR_STORAGE.obj"; for i in $(seq 1 200000); do echo "g g$i"; done; } >"$dir/INDOOR_STORAGE.obj"
both "200,000 groups"
fresh INDOOR_STORAGE.obj
{ cat "$base/INDOOR_STORAGE.obj"; printf 'f 1 2'; head -c 2000000 /dev/zero | tr '\0' '3' | sed 's/3/ 3/g'; echo; } >"$dir/INDOOR_STORAGE.obj"
both "a face of two million corners"
fresh INDOOR_STORAGE.obj
{ cat "$base/INDOOR_STORAGE.obj"; echo "f 1 2 4294967296"; echo "f -2147483648 1 2"; } >"$dir/INDOOR_STORAGE.obj"
both "indices beyond 32 bits"
fresh scene.mtl
{ for i in $(seq 1 50000); do echo "newmtl m$i"; echo "map_Kd t$i.ppm"; done; } >"$dir/scene.mtl"
both "50,000 materials naming missing textures"

# One 4096 x 4096 texture (48 MB of pixels, 64 MB a copy as GL holds it)
# named 150 ways: loaded and uploaded once, not 150 times (the demo needed
# minutes and 13 GB for it while each name was a texture of its own).
fresh scene.mtl
{ printf 'P6\n4096 4096\n255\n'; head -c $((4096 * 4096 * 3)) /dev/zero | tr '\0' '\200'; } >"$dir/big.ppm"
mkdir "$dir/x"
ln -s big.ppm "$dir/link.ppm"
{
  printf 'newmtl textured\nmap_Kd big.ppm\n'
  i=0
  for name in ./big.ppm x/../big.ppm .//big.ppm x/./../big.ppm link.ppm ./link.ppm; do
    i=$((i + 1)); printf 'newmtl m%d\nmap_Kd %s\n' "$i" "$name"
  done
  dots="././"
  while [ "$i" -lt 149 ]; do
    i=$((i + 1)); printf 'newmtl m%d\nmap_Kd %sbig.ppm\n' "$i" "$dots"; dots="$dots./"
  done
} >"$dir/scene.mtl"
both "one big texture named 150 ways"

# Names of 4 MB, which messages quote cut (glm.h says how far) instead of
# printing whole: the texture's once for its open failure and once for the
# failed load, the library's in the reader's fatal error.
huge_name() { head -c 4194304 /dev/zero | tr '\0' 'n'; }
fresh scene.mtl
{ printf 'newmtl textured\nmap_Kd '; huge_name; echo; } >"$dir/scene.mtl"
both "a 4 MB map_Kd name"
bounded "a 4 MB map_Kd name"
fresh INDOOR_STORAGE.obj
{ printf 'mtllib '; huge_name; echo; cat "$base/INDOOR_STORAGE.obj"; } >"$dir/INDOOR_STORAGE.obj"
both "a 4 MB mtllib name"
bounded "a 4 MB mtllib name"

# Work that a small file could make long or large: these files are sound,
# so both programs must read them (status 0; the demo may still fail to
# start for want of GL, 255). A face line of 160 MB of blanks, counted once
# as 160 million corners, reserved 7 GB of triangles; a library of 50,000
# materials named on 20,000 mtllib lines was read 20,000 times.
sound() {
  run "demo: $1" "0 255" "$demo" --frames 2 --map-size 512
  run "glm_info: $1" "0" "$info" INDOOR_STORAGE.obj
}
fresh INDOOR_STORAGE.obj
{ printf 'f 1 2 3'; head -c 160000000 /dev/zero | tr '\0' ' '; echo; cat "$base/INDOOR_STORAGE.obj"; } >"$dir/INDOOR_STORAGE.obj"
sound "a face line of 160 MB of blanks"
fresh INDOOR_STORAGE.obj
{ for i in $(seq 1 20000); do echo "mtllib scene.mtl"; done; cat "$base/INDOOR_STORAGE.obj"; } >"$dir/INDOOR_STORAGE.obj"
{ for i in $(seq 1 50000); do echo "newmtl m$i"; echo "Kd 0.5 0.5 0.5"; done; echo "newmtl textured"; } >"$dir/scene.mtl"
sound "one library of 50,000 materials on 20,000 mtllib lines"

# Every hostile OBJ and MTL of the fuzz seeds as the scene.
for seed in "$root"/fuzz/seeds/obj/*; do
  fresh INDOOR_STORAGE.obj; cp "$seed" "$dir/INDOOR_STORAGE.obj"; both "fuzz seed $(basename "$seed")"
done

# Every hostile image as the texture, uploaded for real by the demo.
for image in "$root"/tests/fixtures/images/*; do
  fresh texture.ppm; cp "$image" "$dir/texture.ppm"; both "texture $(basename "$image")"
done

# Image data that inflates without end, at a size no fixture should have: one
# grey pixel followed by 64 chunks of 1 MiB that inflate to about 1 GB each.
# libpng inflates all of it, past the last row (2.5 s of CPU a GB), so this
# texture took minutes before the header check bounded the data by the rows.
png_data_bomb() {
  local run="$work/run"
  head -c 1048576 /dev/zero | tr '\0' 'U' >"$run"
  {
    printf '\211PNG\r\n\032\n\0\0\0\015IHDR\0\0\0\001\0\0\0\001\010\0\0\0\0\072\176\233\125'
    # The start of the zlib stream that zlib writes for a long run of zeros...
    printf '\0\0\020\034IDAT\170\332\354\301\001\001\0\0\0\200\220\376\257\356\010\012'
    head -c 4094 /dev/zero
    printf '\200\331\203\003\001\0\0\0\0\040\377\327\106\120\177\131\212\350'
    # ...and its steady state: each byte 'U' is four copies of 258 zeros.
    for _ in $(seq 1 64); do printf '\0\020\0\0IDAT'; cat "$run"; printf '\264\303\267\200'; done
    printf '\0\0\0\0IEND\256\102\140\202'
  }
  rm -f "$run"
}
fresh texture.ppm; png_data_bomb >"$dir/texture.ppm"; both "texture: one pixel whose image data inflates to 70 GB"

# Path files.
for contents in '1e30\n0 0 0\n0 0 1\n0 1 0\n' 'nan\n' '3\nnan nan nan\ninf 0 0\n0 0 1\n' '-5\n' '2\n1 2\n' \
                '3\n\0\0\0\n1 2 3\n4 5 6\n'; do
  fresh camera_path.txt; printf -- "$contents" >"$dir/camera_path.txt"; both "camera path $(printf '%q' "$contents")"
done

# Options: usage errors and failed screenshots end with their statuses.
fresh texture.ppm; cp "$base/texture.ppm" "$dir/"
ln -s /dev/full "$dir/full.png"
for options in "--screenshot full.png" "--screenshot missing/shot.png" "--screenshot shot.xyz" "--screenshot /dev/full" \
               "--map-size 1073741824" "--map-size 100" "--bias nan,1" "--bias 1e300,1" "--probe 99999,99999" \
               "--probe -1,0" "--view everything" "--assets /dev/null" "--cull sideways" "--scene-time 1e308" \
               "--frames 99999999999" "--soft-samples 99999999999" "--light-size 1e308" "--soft blur" \
               "--soft area --soft-samples 8 --light-size 1000" "--soft pcf --soft-samples 8 --probe 683,600"; do
  run "demo $options" "0 1 2" "$demo" --frames 1 --map-size 512 $options
done

# expect NAME COMMAND...: the case fails unless the command succeeds (a check
# of what a run left behind or printed).
expect() {
  local name="$1"
  shift
  "$@" || { echo "FAIL $name"; failed=$((failed + 1)); }
}
is_link() { [ -L "$1" ]; }
is_png() { [ "$(head -c 4 "$1" 2>/dev/null | tail -c 3)" = "PNG" ]; }
no_temporary_files() { [ -z "$(find "$dir" -name '.shot-*' -print -quit)" ]; }

# Screenshots through links, onto a FIFO nobody reads, and at the longest
# name: a link stays a link, a picture that cannot be saved fails the run
# with status 1 at once, and no temporary file stays behind.
fresh texture.ppm; cp "$base/texture.ppm" "$dir/"
ln -s made.png "$dir/dangling.png"
run "demo --screenshot onto a dangling link" "0" "$demo" --frames 1 --map-size 512 --screenshot dangling.png
expect "the dangling link stays a link" is_link "$dir/dangling.png"
expect "the dangling link's target holds the picture" is_png "$dir/made.png"
ln -s loop2.png "$dir/loop1.png"; ln -s loop1.png "$dir/loop2.png"
run "demo --screenshot onto a link loop" "1" "$demo" --frames 1 --map-size 512 --screenshot loop1.png
expect "the link loop stays links" is_link "$dir/loop1.png"
expect "the link loop stays links" is_link "$dir/loop2.png"
ln -s missing/shot.png "$dir/astray.png"
run "demo --screenshot onto a link into a missing folder" "1" "$demo" --frames 1 --map-size 512 --screenshot astray.png
expect "the link into a missing folder stays a link" is_link "$dir/astray.png"
mkfifo "$dir/fifo.png"
run "demo --screenshot onto a FIFO nobody reads" "1" "$demo" --frames 1 --map-size 512 --screenshot fifo.png
expect "the FIFO stays a FIFO" test -p "$dir/fifo.png"
longest="$(printf 'a%.0s' $(seq 1 251)).png"
run "demo --screenshot at the longest file name" "0" "$demo" --frames 1 --map-size 512 --screenshot "$longest"
expect "the longest name holds the picture" is_png "$dir/$longest"
expect "no temporary screenshot file is left" no_temporary_files

# A GL that offers only version 1.0: the demo ends its start-up with one line
# saying so (the scene has a texture, whose upload needs GL 1.1); glm_info,
# without a context, loads no texture either way.
fresh texture.ppm; cp "$base/texture.ppm" "$dir/"
run "demo on GL 1.0" "255" env MESA_GL_VERSION_OVERRIDE=1.0 "$demo" --frames 1 --map-size 512
expect "the demo on GL 1.0 names what is missing" grep -q "^I require OpenGL 1.3 or later (this GL is 1.0" "$work/out"
run "glm_info beside GL 1.0" "0" env MESA_GL_VERSION_OVERRIDE=1.0 "$info" INDOOR_STORAGE.obj

echo "attack: $cases runs, $failed failed"
[ "$failed" -eq 0 ]
