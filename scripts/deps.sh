#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent and quick when everything is already present.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache pkg-config g++ git python3 clang-format
  libavformat-dev libavcodec-dev libavfilter-dev libavdevice-dev libavutil-dev
  libswscale-dev libswresample-dev ffmpeg libx264-dev gifsicle libmediainfo0v5
  libcurl4-openssl-dev libjsoncpp-dev libpugixml-dev libboost-regex-dev
  libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-svg-dev
  openssl libssl-dev libcpp-httplib-dev qt6-webengine-dev qt6-webchannel-dev qt6-base-private-dev
  fonts-noto-cjk fonts-dejavu-core
  xvfb libx11-dev libxcb-cursor0 libxcb-damage0-dev openbox picom dbus-daemon dbus-bin libarchive-dev
  desktop-file-utils appstream
  locales
  fuse3 fusefat exfat-fuse dosfstools exfatprogs bindfs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
