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
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
