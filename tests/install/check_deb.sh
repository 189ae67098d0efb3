#!/bin/sh
# Builds the Debian package with CPack into a temporary folder and checks it:
# its name and version follow the build's, its fields and dependencies are
# those of a graphics program, its files are in place, and lintian finds
# neither errors nor warnings.
#   check_deb.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
version=$("$build/glimm" -v | sed 's/^glimm //')
debversion=$(echo "$version" | sed 's/-/+git/')
deb=$out/glimm_${debversion}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"), only: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = glimm ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$debversion" ] || fail "Version: $(field Version)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
depends=$(field Depends)
for lib in libc6 libglfw3 libgl1 libjpeg62-turbo libspng0 libtiff6 libgif7 libfontconfig1; do
  echo "$depends" | grep -q "\b$lib\b" || fail "Depends lacks $lib: $depends"
done
echo "$depends" | grep -q -- "-dev\b" && fail "Depends names a -dev package: $depends"
[ "$(field Description | wc -l)" -gt 3 ] || fail "no long description"

dpkg-deb -c "$deb" | awk '{print $6}' >"$out/files"
for f in ./usr/bin/glimm ./usr/share/man/man1/glimm.1.gz ./usr/share/doc/glimm/copyright \
         ./usr/share/doc/glimm/changelog.gz ./usr/share/applications/org.glimm.viewer.desktop \
         ./usr/share/metainfo/org.glimm.viewer.metainfo.xml ./usr/share/icons/hicolor/16x16/apps/org.glimm.viewer.png; do
  grep -qx "$f" "$out/files" || fail "$f is not in the package"
done

# As root lintian says so on stderr; what it finds goes to stdout.
lintian --fail-on error,warning "$deb" 2>/dev/null || { lintian "$deb" 2>/dev/null; fail "lintian"; }
echo "$(basename "$deb"): lintian finds no errors or warnings"
