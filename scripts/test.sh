#!/bin/sh
# Installs what building and testing need, builds, and runs every test.
set -e
cd "$(dirname "$0")/.."
./scripts/deps.sh test
./scripts/build.sh test
cd build && ctest --output-on-failure -j2
