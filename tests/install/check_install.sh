#!/bin/sh
# Installs the build into a temporary DESTDIR as a package would (prefix /usr,
# stripped) and checks what lands there: every file in its place, the desktop
# entry and the AppStream metainfo valid and naming the app id, its icon, its
# window class, the MIME types and this build's version.
#   check_install.sh BUILD_DIR
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
id=org.glimm.viewer
usr=$root/usr
desktop=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml

for f in bin/glimm share/man/man1/glimm.1.gz share/doc/glimm/copyright share/doc/glimm/changelog.gz \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml; do
  [ -f "$usr/$f" ] || fail "$f is not installed"
done
file "$usr/bin/glimm" | grep -q ", stripped" || fail "bin/glimm is not stripped"
for n in 16 24 32 48 64 128 256 512; do
  icon=$usr/share/icons/hicolor/${n}x$n/apps/$id.png
  file "$icon" | grep -q "PNG image data, $n x $n, 8-bit/color RGBA" || fail "no ${n}x$n RGBA icon: $(file "$icon")"
done

# The manual page: compressed without a name or time stamp, and clean for groff.
for gz in share/man/man1/glimm.1.gz share/doc/glimm/changelog.gz; do
  gzip -t "$usr/$gz" || fail "$gz is not valid gzip"
  [ "$(head -c 8 "$usr/$gz" | od -An -tx1 | tr -d ' ')" = 1f8b080000000000 ] || fail "$gz keeps a name or time stamp"
done
[ -z "$(gzip -dc "$usr/share/man/man1/glimm.1.gz" | groff -man -ww -z -Tutf8 2>&1)" ] || fail "groff warns about the manual page"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Icon)" = $id ] || fail "Icon=$(key Icon), not $id"
[ "$(key StartupWMClass)" = $id ] || fail "StartupWMClass=$(key StartupWMClass), not $id"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch $id.desktop"

# The metainfo offers the MIME types the desktop entry opens, no more, no fewer.
key MimeType | tr ';' '\n' | sed '/^$/d' | sort >"$root/desktop.types"
sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort >"$root/metainfo.types"
diff -u "$root/desktop.types" "$root/metainfo.types" || fail "MIME types differ between desktop entry and metainfo"

# The release is this build, as `glimm -v` names it.
version=$("$usr/bin/glimm" -v | sed 's/^glimm //')
grep -q "<release version=\"$version\" date=\"$(echo "$version" | sed 's/^\(....\)\(..\)\(..\)-.*/\1-\2-\3/')\"" "$metainfo" ||
  fail "the metainfo's release is not $version"
echo "installed and valid: glimm $version"
