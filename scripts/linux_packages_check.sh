#!/usr/bin/env bash
# The Linux packages as a user gets them:
#   - the tarball holds both bundles, the tool, the README and the licence;
#   - `dpkg -i` installs the .deb, the installed tool's `info` loads the
#     installed plug-in, and `dpkg -r` removes every file it installed.
# dpkg runs in a private mount namespace whose /usr, /var and /etc are
# overlays on this machine's own: whatever dpkg writes goes to a temporary
# folder and vanishes with the namespace, even if the check is interrupted,
# and this machine's package state never changes.
# Usage: scripts/linux_packages_check.sh PACKAGES_DIR [amd64|arm64]   (needs
# root; arm64's tool runs under qemu-user, as scripts/arm64_deps.sh sets it up)
set -euo pipefail
packages=$1
arch=${2:-amd64}
case $arch in
  amd64) processor=x86_64 ;;
  arm64) processor=aarch64 ;;
esac
deb=$(ls "$packages"/veltrano-comp_*_$arch.deb)
tarball=$(ls "$packages"/veltrano-comp-*-linux-$processor.tar.gz)
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

echo "== tarball"
listing=$(tar -tzf "$tarball" | sed 's|^[^/]*/||' | grep -v '/$' | sort | tr '\n' ' ')
for file in usr/lib/clap/veltrano_comp.clap usr/lib/vst3/veltrano_comp.vst3/Contents/$processor-linux/veltrano_comp.so \
            usr/lib/vst3/veltrano_comp.vst3/Contents/Resources/moduleinfo.json usr/bin/veltrano-comp \
            usr/lib/lv2/veltrano_comp.lv2/veltrano_comp.so usr/lib/lv2/veltrano_comp.lv2/manifest.ttl \
            usr/lib/lv2/veltrano_comp.lv2/veltrano_comp.ttl \
            usr/share/doc/veltrano-comp/README.md usr/share/doc/veltrano-comp/copyright \
            usr/share/doc/veltrano-comp/THIRD-PARTY-NOTICES.txt usr/share/doc/veltrano-comp/manual.html \
            usr/share/man/man1/veltrano-comp.1.gz INSTALL.txt; do
  case " $listing " in *" $file "*) ok "the tarball holds $file" ;; *) fail "the tarball lacks $file" ;; esac
done
# One library, stripped and executable; the formats' binaries link to it.
listing_long=$(tar -tvzf "$tarball")
library=usr/lib/$processor-linux-gnu/veltrano-comp/veltrano_comp.so
if grep -q "^-rwxr-xr-x .*/$library$" <<<"$listing_long"; then ok "one library, mode 0755: $library"; else fail "no executable $library"; fi
for link in usr/lib/clap/veltrano_comp.clap usr/lib/vst3/veltrano_comp.vst3/Contents/$processor-linux/veltrano_comp.so \
            usr/lib/lv2/veltrano_comp.lv2/veltrano_comp.so; do
  if grep -q "^l.*/$link -> \.\./.*$processor-linux-gnu/veltrano-comp/veltrano_comp.so$" <<<"$listing_long"; then
    ok "$link links to the library"
  else fail "$link is not a link to the library"; fi
done
unpacked=$(mktemp -d /tmp/veltrano-tarball.XXXXXX)
tar -xzf "$tarball" -C "$unpacked"
for binary in $library usr/bin/veltrano-comp; do
  if file "$unpacked"/*/$binary | grep -q ', stripped'; then ok "$binary is stripped"; else fail "$binary is not stripped"; fi
done
if grep -q -F "$PWD" "$unpacked"/*/usr/bin/veltrano-comp; then fail "the tool carries the build machine's path $PWD"; else
  ok "the tool carries no path of the build machine"; fi
rm -rf "$unpacked"

echo "== .deb"
odd_dirs=$(dpkg-deb -c "$deb" | grep '^d' | grep -v '^drwxr-xr-x root/root ' || true)
if [ -z "$odd_dirs" ]; then ok "every folder is root's, mode 0755"; else fail "folders of another owner or mode: $odd_dirs"; fi
scripts=$(dpkg-deb -I "$deb" | grep -E ' (preinst|postinst|prerm|postrm)( |$)' || true)
if [ -z "$scripts" ]; then ok "no maintainer scripts"; else fail "maintainer scripts: $scripts"; fi

echo "== .deb: install, use, remove"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing the .deb needs root (CI runs as root)"
  exit $((failures > 0))
fi
machine_state() { dpkg-query -W -f='${Status} ${Version}' veltrano-comp 2>/dev/null; ls -la /usr/bin/veltrano-comp /usr/lib/clap /usr/lib/vst3 /usr/lib/lv2 2>/dev/null; true; }
state_before=$(machine_state)
work=$(mktemp -d /tmp/veltrano-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$deb" "$work/package.deb"

# Runs inside the namespace; prints ok/FAIL lines and exits with the count.
cat >"$work/inside.sh" <<'INSIDE'
set -uo pipefail
work=$1
processor=$2
for dir in usr var etc; do
  mkdir -p "$work/$dir.upper" "$work/$dir.work"
  mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$work/$dir.upper,workdir=$work/$dir.work" "/$dir" || exit 100
done
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
if dpkg -i "$work/package.deb" >"$work/dpkg-i.log" 2>&1; then ok "dpkg -i installs the package"; else
  fail "dpkg -i failed:"; cat "$work/dpkg-i.log"; exit 1
fi
installed=$(dpkg-query -L veltrano-comp | while read -r path; do [ -f "$path" ] && echo "$path"; done)
for file in /usr/lib/clap/veltrano_comp.clap /usr/lib/vst3/veltrano_comp.vst3/Contents/$processor-linux/veltrano_comp.so \
            /usr/lib/vst3/veltrano_comp.vst3/Contents/Resources/moduleinfo.json /usr/bin/veltrano-comp \
            /usr/lib/lv2/veltrano_comp.lv2/veltrano_comp.so /usr/lib/lv2/veltrano_comp.lv2/manifest.ttl; do
  if grep -qx "$file" <<<"$installed"; then ok "installed $file"; else fail "not installed: $file"; fi
done
if info=$(/usr/bin/veltrano-comp info 2>&1) && grep -q '^Veltrano Comp ' <<<"$info" &&
   grep -q 'Library: *\/usr\/lib\/clap\/veltrano_comp.clap$' <<<"$info"; then
  ok "the installed tool's info loads the installed plug-in"
else
  fail "the installed tool's info:"; echo "$info" | head -10
fi
if dpkg -r veltrano-comp >"$work/dpkg-r.log" 2>&1; then ok "dpkg -r removes the package"; else fail "dpkg -r failed"; cat "$work/dpkg-r.log"; fi
if dpkg-query -W -f='${db:Status-Abbrev}' veltrano-comp 2>/dev/null | grep -q '^rc'; then
  fail "removing leaves the package in state rc"
else ok "removed means gone: no package state left"; fi
left=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <<<"$installed")
if [ -z "$left" ]; then ok "every installed file is gone"; else fail "left behind: $left"; fi
exit $failures
INSIDE

set +e
if unshare --mount --propagation private true 2>/dev/null; then
  unshare --mount --propagation private bash "$work/inside.sh" "$work" "$processor"
  inside=$?
else
  inside=100
fi
set -e
if [ $inside -eq 100 ]; then
  echo "SKIPPED: no private mount namespace with overlays on this machine; the .deb was not installed"
elif [ $inside -ne 0 ]; then
  failures=$((failures + inside))
fi
if [ "$(machine_state)" = "$state_before" ]; then ok "this machine's own package state is untouched"; else fail "this machine's package state changed"; fi
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
