#!/usr/bin/env bash
# What the arm64 cross build and its emulation need: Debian's aarch64 cross
# compiler, the arm64 builds of the libraries (through multiarch) and
# qemu-user with its binfmt entry, so that the arm64 programs the tests and
# the build start run as on an arm64 machine.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
fi
# The GL drivers let the arm64 tool picture the editor for the manual (under
# Xvfb, in the packages' build).
scripts/install-deps.sh g++-aarch64-linux-gnu qemu-user qemu-user-binfmt \
  libsndfile1-dev:arm64 libhwy-dev:arm64 libimgui-dev:arm64 libstb-dev:arm64 libx11-dev:arm64 libgl-dev:arm64 \
  libgl1-mesa-dri:arm64 libglx-mesa0:arm64 libgtest-dev:arm64 libgmock-dev:arm64 liblilv-dev:arm64
# The kernel hands arm64 programs to qemu, as systemd-binfmt would at boot.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e $binfmt/qemu-aarch64 ]; then
  [ -e $binfmt/register ] || $sudo mount -t binfmt_misc binfmt_misc $binfmt
  $sudo sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf >$binfmt/register"
fi
