#!/usr/bin/env bash
# Packs the build as a Debian package, unpacks it into a temporary root with dpkg -x, checks that
# every file is where a desktop expects it and that the metadata validates, then runs the
# unpacked program from the unpacked data folder on a virtual display.
# Usage: package_test.sh BUILD-DIR SOURCE-ROOT
set -euo pipefail
build=$1
root=$2

for tool in cpack dpkg-deb dpkg-shlibdeps appstreamcli desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/pointlens_*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done

dpkg -x "$deb" "$work/root"
share=$work/root/usr/share
for file in usr/bin/pointlens usr/share/pointlens/Lens.bmp usr/share/pointlens/Body.bmp \
  usr/share/icons/hicolor/32x32/apps/pointlens.png \
  usr/share/icons/hicolor/128x128/apps/pointlens.png \
  usr/share/applications/pointlens.desktop \
  usr/share/metainfo/io.pointlens.Pointlens.metainfo.xml \
  usr/share/doc/pointlens/copyright; do
  [ -f "$work/root/$file" ] || fail "$file is missing from the package"
done
[ -x "$work/root/usr/bin/pointlens" ] || fail "the program is not executable"
cmp -s "$share/pointlens/Lens.bmp" "$root/assets/Lens.bmp" || fail "Lens.bmp differs"
cmp -s "$share/pointlens/Body.bmp" "$root/assets/Body.bmp" || fail "Body.bmp differs"
[ "$(identify -format '%wx%h' "$share/icons/hicolor/128x128/apps/pointlens.png")" = 128x128 ] ||
  fail "the large icon is not 128 x 128"

desktop=$share/applications/pointlens.desktop
grep -qx 'Path=/usr/share/pointlens' "$desktop" || fail "the desktop entry does not start in the data folder"
grep -qx 'Exec=pointlens' "$desktop" || fail "the desktop entry does not run pointlens"
grep -qx 'Categories=Education;Science;Astronomy;' "$desktop" || fail "wrong categories"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$share/metainfo/io.pointlens.Pointlens.metainfo.xml" ||
  fail "the metainfo does not validate"

# The unpacked program, started in the unpacked data folder as the desktop entry would.
"$root/tests/app/smoke_test.sh" "$work/root/usr/bin/pointlens" "$root" "$share/pointlens" ||
  fail "the unpacked program did not show its frames"
echo "package test passed"
