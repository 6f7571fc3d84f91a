#!/usr/bin/env bash
# Checks that the demo's includes run one way, from the lowest layer up:
#
#   library  libraries/glm/                    the model library
#   state    engine/state.* engine/console.*   the engine state record; the console wait
#   motion   lights/motion.* lights/path_file.*
#   input    input/ lights/                    keyboard, cameras; lights and their motions
#   render   render/
#   engine   engine/                           start-up, frame callbacks, options
#
# A file may include its own layer and the layers below it, never one above;
# the library includes nothing of the demo. Within a layer, the headers must
# not include each other in a circle. Exits 1 and lists what breaks the order.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

layer_of() {
  case "$1" in
    libraries/glm/*) echo 0 ;;
    engine/state.*|engine/console.*) echo 1 ;;
    lights/motion.*|lights/path_file.*) echo 2 ;;
    input/*|lights/*) echo 3 ;;
    render/*) echo 4 ;;
    engine/*) echo 5 ;;
    *) echo "" ;;
  esac
}
names=(library state motion input/lights render engine)

status=0
edges=""
for file in $(git ls-files 'libraries/glm/*.h' 'libraries/glm/*.cpp' 'engine/*' 'input/*' 'lights/*' 'render/*'); do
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
    case "$file" in *.h) edges+="$file $included"$'\n' ;; esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

# Header circles: tsort reports a loop on its standard error.
loops=$(printf '%s' "$edges" | tsort 2>&1 >/dev/null || true)
if [ -n "$loops" ]; then
  echo "headers include each other in a circle:"
  echo "$loops"
  status=1
fi

[ "$status" -eq 0 ] && echo "check_includes: the includes run one way"
exit "$status"
