#!/bin/sh
# Installs what building and testing need, builds, and runs every test. Each
# step says what it does and how long it took.
set -e
cd "$(dirname "$0")/.."
. ./scripts/phase.sh
./scripts/deps.sh test
phase "building with the tests (ninja)" ./scripts/build.sh test
cd build
phase "testing (ctest)" ctest --output-on-failure -j2
