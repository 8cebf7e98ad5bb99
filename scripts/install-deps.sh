#!/usr/bin/env bash
# Installs what building, testing and running the plug-in needs on Debian,
# and the packages named as arguments (what one script needs besides).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsndfile1-dev libhwy-dev
  libimgui-dev libstb-dev libx11-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  fonts-hack fonts-open-sans
  xvfb xauth
  lv2-dev liblilv-dev lilv-utils sordi jalv jackd2
  # LV2 hosts the tests render files through
  ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
