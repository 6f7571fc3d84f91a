#!/usr/bin/env bash
# Checks that the includes run one way, from the ground floor up:
#
#   library     libraries/glm/                 the model library's core
#   library GL  libraries/glm/ objmodel_gl's   its GL part: decoding, upload, drawing
#               sources (and their headers)
#   state    state/                            the engine state record, vectors, console wait
#   motion   lights/motion.* lights/path_file.*
#   input    input/ lights/                    keyboard, cameras; lights and their motions
#   render   render/
#   engine   engine/                           start-up, frame callbacks, options, controls
#
# A file may include its own layer and the layers below it, never one above;
# the library includes nothing of the demo, and its core no GL, GLU, DevIL
# or window-system header. Within a layer, no two files may need each other:
# a file and its header count as one module (x.h and x.cpp), and the modules'
# includes must not run in a circle. Given a build folder, the same holds for
# calls: no module may call a function that another module defines when that
# one calls back into it, however the declarations are spread over headers
# (read from the object files' symbols), and the core's objects call no gl*,
# glu* or il* function. Exits 1 and lists what breaks the order.
#
#   bash tools/check_includes.sh [BUILD_DIR]
set -euo pipefail
build="${1:+$(realpath "$1")}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The GL part's modules, as the library's build lists its sources.
gl_part=" $(sed -n '/^set(objmodel_gl_sources/,/^)/s/^ *\([A-Za-z0-9_]*\)\.cpp$/\1/p' libraries/glm/CMakeLists.txt | tr '\n' ' ')"
[ -n "${gl_part// /}" ] || { echo "no objmodel_gl_sources in libraries/glm/CMakeLists.txt"; exit 1; }

layer_of() {
  case "$1" in
    libraries/glm/*)
      local module="${1#libraries/glm/}"
      if [[ "$gl_part" == *" ${module%.*} "* ]]; then echo 1; else echo 0; fi ;;
    state/*) echo 2 ;;
    lights/motion.*|lights/path_file.*) echo 3 ;;
    input/*|lights/*) echo 4 ;;
    render/*) echo 5 ;;
    engine/*) echo 6 ;;
    *) echo "" ;;
  esac
}
names=(library "library GL" state motion input/lights render engine)

status=0
edges=""
for file in $(git ls-files 'libraries/glm/*.h' 'libraries/glm/*.cpp' 'state/*' 'engine/*' 'input/*' 'lights/*' 'render/*'); do
  from=$(layer_of "$file")
  [ -n "$from" ] || continue
  while IFS= read -r included; do
    to=$(layer_of "$included")
    if [ -z "$to" ]; then
      # Only the project's own folders are layered; anything else of the
      # project's is out of place in these folders.
      [ -e "$included" ] && { echo "$file includes $included, which belongs to no layer"; status=1; }
      continue
    fi
    if [ "$to" -gt "$from" ]; then
      echo "$file (${names[$from]}) includes $included (${names[$to]}), a higher layer"
      status=1
    fi
    module="${file%.*}"
    target="${included%.*}"
    [ "$module" = "$target" ] || edges+="$module $target"$'\n'
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  if [ "$from" = 0 ]; then
    while IFS= read -r header; do
      echo "$file (library) includes <$header>: the core links no GL, GLU or DevIL"
      status=1
    done < <(sed -n 's/^#include <\(\(GL\|IL\|epoxy\|X11\)\/[^>]*\)>.*/\1/p' "$file")
  fi
done

# Module circles: tsort reports a loop on its standard error.
loops=$(printf '%s' "$edges" | tsort 2>&1 >/dev/null || true)
if [ -n "$loops" ]; then
  echo "files need each other in a circle:"
  echo "$loops"
  status=1
fi

# Call circles, from the objects of a build: an object's undefined symbol
# that another object of the layered folders defines is an edge between
# their modules. Inline and template code (weak symbols) is defined wherever
# it is used and says nothing about who calls whom.
if [ -n "$build" ]; then
  # Only the targets of the folder's present configuration: a target that was
  # renamed or dropped leaves its old objects behind.
  targets="$build/CMakeFiles/TargetDirectories.txt"
  [ -f "$targets" ] || { echo "$build is not a configured build folder"; exit 1; }
  declare -A module_of_object=()
  while IFS= read -r object; do
    grep -qxF "${object%%.dir/*}.dir" "$targets" || continue
    relative="${object#"$build"/}"
    source="${relative%%CMakeFiles/*}${relative#*CMakeFiles/*.dir/}"
    source="${source%.o}"
    [ -n "$(layer_of "$source")" ] && [ -e "$source" ] || continue
    module_of_object["$object"]="${source%.*}"
    # The core reaches GL only through what the GL part registers.
    if [ "$(layer_of "$source")" = 0 ]; then
      while IFS= read -r symbol; do
        echo "$source (library) calls $symbol: the core links no GL, GLU or DevIL"
        status=1
      done < <(nm -P -u "$object" | awk '$1 ~ /^(gl|glu|il|ilu|ilut)[A-Z]/ { print $1 }')
    fi
  done < <(find "$build" -name '*.o' -path '*/CMakeFiles/*')
  if [ ${#module_of_object[@]} -eq 0 ]; then
    echo "no objects of the layered folders under $build: build first"
    status=1
  fi
  calls=$(for object in "${!module_of_object[@]}"; do
    nm -P "$object" | awk -v module="${module_of_object[$object]}" '$2 ~ /^[TDBR]$/ { print "D", module, $1 } $2 == "U" { print "U", module, $1 }'
  done | awk '$1 == "D" { definer[$3] = $2 } $1 == "U" { wanted[$2 " " $3] = 1 }
    END { for (k in wanted) { split(k, p, " "); if ((p[2] in definer) && definer[p[2]] != p[1]) print p[1], definer[p[2]] } }' | sort -u)
  loops=$(printf '%s\n' "$calls" | tsort 2>&1 >/dev/null || true)
  if [ -n "$loops" ]; then
    echo "files call each other in a circle:"
    echo "$loops"
    status=1
  fi
fi

[ "$status" -eq 0 ] && echo "check_includes: the includes run one way"
exit "$status"
