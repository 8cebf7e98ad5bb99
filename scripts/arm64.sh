#!/usr/bin/env bash
# Linux on arm64 (Raspberry Pi 4 and 5, ARM laptops and servers), cross-built
# on this machine and tested under emulation:
#   - installs the cross compiler, qemu-user and the arm64 libraries
#     (scripts/arm64_deps.sh);
#   - cross-builds the library (CLAP, VST3, LV2), the tool and the tests with
#     cmake/aarch64-linux-gnu.cmake into build/arm64 and runs the test suite
#     under qemu-aarch64;
#   - renders the demo signal with the arm64 tool and with the x86-64 one:
#     every sample within 2e-5 relative to max(1, |sample|);
#   - makes and checks the arm64 tarball and .deb (scripts/linux_packages.sh
#     arm64) and copies them into dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
scripts/arm64_deps.sh

echo "== cross build"
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j"$jobs"
echo "== fast engine targets under qemu: $(qemu-aarch64 build/arm64/plugins/veltrano-comp/tests/core_tests \
  --gtest_list_tests | sed -n 's/.*MatchesTheReferenceThroughTheBlockLoop.*GetParam() = "\(.*\)"/\1/p' | tr '\n' ' ')"

echo "== tests under qemu"
# Window tests and the renders through Debian's LV2 hosts (this machine's
# x86-64 programs) skip themselves there, saying why.
ctest --preset arm64 -j"$jobs"

echo "== the demo rendered on arm64 (under qemu) against x86-64"
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target veltrano-comp veltrano_comp
renders=build/arm64/demo-renders
rm -rf $renders
build/release/tools/veltrano-comp/veltrano-comp demo $renders/x86_64 --plugin build/release/bundles/veltrano_comp.clap >/dev/null
build/arm64/tools/veltrano-comp/veltrano-comp demo $renders/aarch64 --plugin build/arm64/bundles/veltrano_comp.clap >/dev/null
scripts/compare_renders.py $renders/x86_64 $renders/aarch64 2e-5

echo "== packages"
scripts/linux_packages.sh arm64
mkdir -p dist
cp build/arm64-package/packages/veltrano-comp_*_arm64.deb build/arm64-package/packages/veltrano-comp-*-linux-aarch64.tar.gz \
   build/arm64-package/packages/veltrano-comp-*-linux-aarch64-debug-symbols.tar.gz dist/
echo "arm64 checks passed"
