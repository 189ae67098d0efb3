#!/bin/sh
# Installs the Debian packages that building needs; "test" adds what the tests
# and benchmarks need, "package" what cpack and lintian need. With everything
# in place it costs one dpkg-query and says so in one line; otherwise it names
# what it installs and shows apt's progress, one line per package set up.
set -e
pkgs="cmake ninja-build g++ pkg-config git
libglfw3-dev libgl-dev libx11-dev libxrandr-dev libimgui-dev libmd4c-dev libfontconfig-dev fonts-dejavu-core
libjpeg62-turbo-dev libspng-dev libgif-dev libtiff-dev zlib1g-dev
libwebp-dev libavif-dev libheif-dev libde265-dev libjxl-dev liblcms2-dev libopenexr-dev"
packaging="dpkg-dev file lintian"
case "$1" in
  test)
    pkgs="$pkgs libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool xclip x11-utils x11-apps libgl1-mesa-dri nsxiv ffmpeg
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
# Another apt, or unattended-upgrades on a freshly booted machine, may hold
# the package manager's locks: wait for them up to 5 minutes, and say so once.
# apt waits for the dpkg lock itself (and says so on every second); the lists
# lock of "apt-get update" apt 2.6 does not wait for, so that one is retried here.
lock_wait=300
waiting="  waiting up to 5 minutes for the package manager's lock"
update() {
  since=$(date +%s)
  said=""
  while ! out=$($SUDO apt-get update -qq -o DPkg::Lock::Timeout="$lock_wait" 2>&1); do
    case "$out" in *"Could not get lock"*) ;; *) echo "$out" >&2; return 1 ;; esac
    if [ $(($(date +%s) - since)) -ge "$lock_wait" ]; then echo "$out" >&2; return 1; fi
    if [ -z "$said" ]; then
      echo "$waiting $(echo "$out" | sed -n 's/^E: Could not get lock \(.*\)\. It is/\1,/p' | head -n 1)"
      said=1
    fi
    sleep 2
  done
  [ -z "$out" ] || echo "$out" >&2
}
phase "updating the package lists" update
# apt's own lines, less the noise: the packages it sets up, and the first
# line of waiting for the lock. Its errors pass through, and its exit code is
# kept across the pipe (in apt_rc: phase's own variables are global too).
install() {
  rc_file=$(mktemp)
  { $SUDO apt-get install -y -q --no-install-recommends -o Dpkg::Progress-Fancy=0 \
      -o DPkg::Lock::Timeout="$lock_wait" $missing || echo $? >"$rc_file"; } |
    awk -v waiting="$waiting" '
      /^Setting up / { print "  set up " $3; fflush() }
      /^Waiting for cache lock: Could not get lock / && !said {
        sub(/^Waiting for cache lock: Could not get lock /, ""); sub(/\.\.\.$/, ""); sub(/\. It is/, ",")
        print waiting " " $0; fflush(); said = 1
      }'
  apt_rc=$(cat "$rc_file")
  rm -f "$rc_file"
  return "${apt_rc:-0}"
}
phase "installing $count $noun:$missing (and what they need)" install
