#!/bin/sh
# Installs the Debian packages that building needs; "test" adds what the tests
# need, "package" what cpack and lintian need. With everything in place it
# costs one dpkg-query and says so in one line; otherwise it names what it
# installs and shows apt's progress, one line per package set up.
set -e
pkgs="cmake ninja-build g++ pkg-config git
libglfw3-dev libgl-dev libx11-dev libxrandr-dev libimgui-dev libmd4c-dev libfontconfig-dev fonts-dejavu-core
libjpeg62-turbo-dev libspng-dev libgif-dev libtiff-dev zlib1g-dev
libwebp-dev libavif-dev libheif-dev libde265-dev libjxl-dev liblcms2-dev libopenexr-dev"
packaging="dpkg-dev file lintian"
case "$1" in
  test)
    pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool x11-utils x11-apps libgl1-mesa-dri
python3 python3-pil fonts-ipafont-gothic imagemagick libjpeg-turbo-progs netpbm clang libclang-rt-14-dev clang-tidy
$packaging desktop-file-utils appstream groff-base" ;;
  package) pkgs="$pkgs $packaging" ;;
esac
# One query for all: the packages dpkg knows as installed, by name.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $pkgs 2>/dev/null | awk '/ ok installed$/ {print $1}') || true
missing=""
n=0
for p in $pkgs; do
  n=$((n + 1))
  case " $(echo $installed) " in *" $p "*) ;; *) missing="$missing $p" ;; esac
done
if [ -z "$missing" ]; then
  echo "glimm set-up: all $n packages installed"
  exit 0
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/phase.sh"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
count=$(echo $missing | wc -w)
noun=packages
[ "$count" -eq 1 ] && noun=package
phase "updating the package lists" $SUDO apt-get update -qq
# apt's own lines, less the noise: the packages it sets up. Its errors pass
# through, and its status is kept across the pipe.
install() {
  rc=$(mktemp)
  { $SUDO apt-get install -y -q --no-install-recommends -o Dpkg::Progress-Fancy=0 $missing || echo $? >"$rc"; } |
    sed -un 's/^Setting up \([^ ]*\).*/  set up \1/p'
  status=$(cat "$rc")
  rm -f "$rc"
  return "${status:-0}"
}
phase "installing $count $noun:$missing (and what they need)" install
