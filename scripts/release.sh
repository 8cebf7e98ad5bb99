#!/usr/bin/env bash
# One command makes a release: the Linux tarball and .deb (and the tarball
# of their debug symbols) for x86-64 and for arm64, the Windows installer and
# zip, each built and checked (scripts/linux_packages.sh, scripts/windows.sh),
# collected into dist/ with a SHA256SUMS file. scripts/arm64.sh tests the
# arm64 build the packages come from.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/linux_packages.sh
scripts/linux_packages.sh arm64
scripts/windows.sh

rm -rf dist
mkdir dist
cp build/package/packages/veltrano-comp_*_amd64.deb build/package/packages/veltrano-comp-*-linux-x86_64.tar.gz \
   build/package/packages/veltrano-comp-*-linux-x86_64-debug-symbols.tar.gz \
   build/arm64-package/packages/veltrano-comp_*_arm64.deb build/arm64-package/packages/veltrano-comp-*-linux-aarch64.tar.gz \
   build/arm64-package/packages/veltrano-comp-*-linux-aarch64-debug-symbols.tar.gz \
   build/windows/packages/veltrano-comp-*-windows-x64-setup.exe build/windows/packages/veltrano-comp-*-windows-x64.zip dist/
(cd dist && sha256sum -- * >SHA256SUMS && sha256sum -c --quiet SHA256SUMS)
echo "== release"
ls -l dist
