#!/bin/sh
# Installs what building needs, builds, and runs the viewer on the paths given.
# Each step says what it does and how long it took; with everything in place
# that is one dpkg-query and a build with nothing to do.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/phase.sh"
"$root/scripts/deps.sh"
phase "building (ninja)" "$root/scripts/build.sh"
exec "$root/build/glimm" "$@"
