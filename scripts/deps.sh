#!/bin/sh
# Installs the Debian packages that building (and, with "test", testing) needs.
# Quiet and quick when everything is already there.
set -e
pkgs="cmake ninja-build g++ pkg-config git
libglfw3-dev libgl-dev libx11-dev libxrandr-dev libimgui-dev libmd4c-dev libfontconfig-dev fonts-dejavu-core
libjpeg62-turbo-dev libspng-dev libgif-dev libtiff-dev zlib1g-dev
libwebp-dev libavif-dev libheif-dev libjxl-dev liblcms2-dev libopenexr-dev"
if [ "$1" = test ]; then
  pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool x11-utils x11-apps libgl1-mesa-dri
python3 python3-pil fonts-ipafont-gothic imagemagick libjpeg-turbo-progs clang libclang-rt-14-dev clang-tidy
dpkg-dev file desktop-file-utils appstream lintian groff-base"
fi
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
