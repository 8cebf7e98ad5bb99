#!/usr/bin/env bash
# The Linux packages: builds the `package` preset (the system layout, no
# tests) in build/package, makes the tarball and the .deb with CPack into
# build/package/packages (with the debug symbols in a tarball of their own),
# and checks them: packed twice from the same build, both must be the same
# bytes; lintian must have nothing to say; scripts/linux_packages_check.sh
# installs, uses and removes them.
# Usage: scripts/linux_packages.sh [amd64|arm64]   (arm64: the `arm64-package`
# preset's cross build in build/arm64-package)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
arch=${1:-amd64}
case $arch in
  amd64) preset=package processor=x86_64 ;;
  arm64) preset=arm64-package processor=aarch64 ;;
  *) echo "usage: $0 [amd64|arm64]" >&2; exit 2 ;;
esac
build=build/$preset

# dpkg-shlibdeps (dpkg-dev) and file find the .deb's dependencies; pandoc
# writes the manual and the man page, xvfb-run lets the tool picture the
# editor for it.
scripts/install-deps.sh dpkg-dev file pandoc lintian xvfb xauth
[ "$arch" = amd64 ] || scripts/arm64_deps.sh
# Every time stamp in the packages is the last commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH
cmake --preset $preset >/dev/null
cmake --build --preset $preset -j"$jobs"

packages=$build/packages
# CPack counts the formats' links to the one library as three more copies of
# it in Installed-Size; dpkg-deb repacks the package with the size it takes.
fix_installed_size() {  # fix_installed_size DEB
  local tree size
  tree=$(mktemp -d /tmp/veltrano-deb-tree.XXXXXX)
  chmod 0755 "$tree"
  dpkg-deb -R "$1" "$tree"
  size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
  sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz -b "$tree" "$1" >/dev/null
  rm -rf "$tree"
}
pack() {  # pack FOLDER
  rm -rf "$1"
  (cd $build && cpack -B "$PWD/../../$1" >/dev/null)
  rm -rf "$1/_CPack_Packages"
  fix_installed_size "$1"/veltrano-comp_*_$arch.deb
  local version debug
  version=$(sed -n 's/^set(VELTRANO_VERSION \(.*\))$/\1/p' cmake/identity.cmake)
  debug=veltrano-comp-$version-linux-$processor-debug-symbols.tar.gz
  find "$1/debug" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  tar --sort=name --owner=0 --group=0 --numeric-owner --mode=go-w -C "$1/debug" -cf - usr | gzip -9n >"$1/$debug"
  rm -rf "$1/debug"
}
pack $packages
pack $build/packages-again
echo "== reproducible: packed twice from the same build"
status=0
for file in "$packages"/*; do
  if cmp -s "$file" "$build/packages-again/$(basename "$file")"; then echo "ok   $(basename "$file")"; else
    echo "FAIL $(basename "$file") differs between two runs"; status=1
  fi
done
rm -rf $build/packages-again

echo "== lintian"
if lintian --fail-on error,warning "$packages"/veltrano-comp_*_$arch.deb; then echo "ok   lintian is clean"; else
  echo "FAIL lintian"; status=1
fi
scripts/linux_packages_check.sh $packages $arch || status=1
exit $status
