#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Idempotent: asks apt only for what is missing, and updates the lists only then.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libtomlplusplus-dev zlib1g-dev libicu-dev
  libcurl4-openssl-dev nlohmann-json3-dev libzip-dev libssl-dev
  libstorm-dev python3 python3-pefile binutils openssl curl
  # the window: toolkit, SDL2 and OpenGL, fonts, browser and folder-picker helpers
  libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libdbus-1-dev
  fonts-dejavu-core fonts-dejavu-extra xdg-utils zenity libdecor-0-plugin-1-cairo
  # the window's tests: a virtual X server with software OpenGL, and tools to
  # read window hints, send events and take screenshots
  xvfb xauth libgl1-mesa-dri xdotool x11-utils imagemagick
  # counting the frames a window draws (X damage events) and keeping its last
  # frame (X Composite), both read through ctypes
  libxdamage1 libxcomposite1
  # a private session bus for the folder picker's portal tests
  dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
