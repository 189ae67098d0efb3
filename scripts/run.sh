#!/bin/sh
# Installs what building needs, builds, and runs the viewer on the paths given.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" >/dev/null
exec "$root/build/glimm" "$@"
