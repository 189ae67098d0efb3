#!/bin/sh
# Configures and builds into build/. "test" builds the tests and benchmarks
# too, with warnings as errors; without it only the viewer is built, so no
# test packages are needed.
set -e
cd "$(dirname "$0")/.."
if [ "$1" = test ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMM_TESTS=ON -DGLIMM_BENCH=ON -DGLIMM_WERROR=ON >/dev/null
  cmake --build build
else
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMM_TESTS=OFF -DGLIMM_BENCH=OFF >/dev/null
  cmake --build build --target glimm
fi
