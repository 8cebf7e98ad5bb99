#!/usr/bin/env bash
# The README's first command as a new user runs it, in a home of its own:
# scripts/demo.sh builds the release tree, installs the plug-in and renders
# the demo. Afterwards LV2 hosts find both plug-ins in ~/.lv2, what the home
# held before is still there, and an install of a bundle that lacks a file
# fails instead of succeeding.
# Usage: tests/lv2/readme_first_command.sh REPO
set -euo pipefail
repo=$1
cd "$repo"
build=build/release
home=$(mktemp -d /tmp/veltrano-home.XXXXXX)
bundle=$build/lv2/veltrano_comp.lv2
restore() {
  rm -rf "$home"
  # The release tree installs into the real home again, with its bundle whole.
  cmake --preset release >/dev/null
  cmake --build --preset release --target veltrano_comp_lv2_files >/dev/null
}
trap restore EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# As on a machine where only the demo's targets were ever built.
rm -f "$bundle"/*.ttl
mkdir -p "$home/.lv2/another.lv2"
echo "someone else's plug-in" >"$home/.lv2/another.lv2/manifest.ttl"

if ! HOME=$home scripts/demo.sh "$home/demo" >"$home/demo.log" 2>&1; then
  cat "$home/demo.log"
  fail "scripts/demo.sh"
fi
[ -s "$home/demo/render.png" ] || fail "the demo drew no render.png"

for uri in https://veltrano.com/lv2/com.veltrano.comp https://veltrano.com/lv2/com.veltrano.comp/no-sidechain; do
  HOME=$home lv2ls 2>/dev/null | grep -qx "$uri" || fail "lv2ls does not list $uri"
  found=$(HOME=$home lv2info "$uri" 2>/dev/null | grep 'Bundle:' || true)
  case $found in *"$home/.lv2/veltrano_comp.lv2/"*) ;; *) fail "$uri comes from '$found', not ~/.lv2" ;; esac
done
[ "$(cat "$home/.lv2/another.lv2/manifest.ttl")" = "someone else's plug-in" ] || fail "the home's other bundle changed"

# A bundle whose description is missing does not install.
rm -f "$bundle/veltrano_comp_no_sidechain.ttl"
if HOME=$home cmake --preset release >/dev/null && HOME=$home cmake --install $build >/dev/null 2>&1; then
  fail "an incomplete bundle installed"
fi

[ $failures -eq 0 ] && echo "ok: the README's first command leaves a bundle LV2 hosts find in ~/.lv2"
exit $((failures > 0))
