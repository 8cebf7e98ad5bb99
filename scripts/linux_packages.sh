#!/usr/bin/env bash
# The Linux packages: builds the `package` preset (the system layout, no
# tests) in build/package, makes the tarball and the .deb with CPack into
# build/package/packages, and checks both (scripts/linux_packages_check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# dpkg-shlibdeps (dpkg-dev) and file find the .deb's dependencies.
scripts/install-deps.sh dpkg-dev file
cmake --preset package >/dev/null
cmake --build --preset package -j"$jobs"
rm -rf build/package/packages
(cd build/package && cpack >/dev/null)
scripts/linux_packages_check.sh build/package/packages
