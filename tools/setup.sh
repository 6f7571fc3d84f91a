#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and runs with.
# Skips the package manager when everything is already installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  freeglut3-dev libglu1-mesa-dev libdevil-dev zlib1g-dev libepoxy-dev
  libgtest-dev libbenchmark-dev libtinyobjloader-dev
  libgl1-mesa-dri xvfb xauth x11-utils mesa-utils xdotool
  clang libclang-rt-14-dev
  locales
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale that writes numbers with a decimal comma, for the tests that show
# the library reads and writes the same whatever its host's locale.
if ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
  echo "setup: generating the locale de_DE.UTF-8"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
