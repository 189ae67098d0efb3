#!/bin/sh
# Builds the decoder fuzzer with clang (libFuzzer, ASan, UBSan) into
# fuzz-build/ and runs it there, so its logs (fuzz-N.log) and crash files
# (artifacts/) land in fuzz-build/. Arguments go to libFuzzer; paths among
# them are taken relative to the repository. Without corpus directories it
# grows fuzz-build/corpus from tests/fuzz/corpus.
#   scripts/fuzz.sh -max_total_time=600
#   scripts/fuzz.sh -fork=1 -ignore_ooms=1 -max_total_time=1800
#     (long runs: a fresh worker now and then, so memory ASan keeps from freed
#     blocks does not pile up to the RSS limit; OOM inputs still go to artifacts/)
#   scripts/fuzz.sh -merge=1 tests/fuzz/corpus.new tests/fuzz/corpus fuzz-build/corpus   (minimise)
set -e
cd "$(dirname "$0")/.."
out=fuzz-build
mkdir -p "$out/obj" "$out/corpus"
flags="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
libs="libjpeg spng libtiff-4 zlib libwebp libwebpdemux libavif libheif libjxl"
cflags="$(pkg-config --cflags $libs)"
objs=""
for src in src/base/*.cpp src/imageio/*.cpp tests/fuzz/fuzz_decode.cpp; do
  obj="$out/obj/$(basename "$src" .cpp).o"
  # Rebuild when the source or any imageio header is newer than the object.
  if [ ! -f "$obj" ] || [ -n "$(find "$src" src/base src/imageio -name '*.h' -newer "$obj" 2>/dev/null | head -1)" ] ||
     [ "$src" -nt "$obj" ]; then
    clang++ -std=c++20 $flags $cflags -Isrc -c "$src" -o "$obj"
  fi
  objs="$objs $obj"
done
clang++ -fsanitize=fuzzer,address,undefined $objs \
  $(pkg-config --libs $libs) -lgif -o "$out/fuzz_decode"

root=$(pwd)
mkdir -p "$out/artifacts"
dirs=no
for a in "$@"; do
  shift
  case "$a" in
    -*) set -- "$@" "$a" ;;
    /*) set -- "$@" "$a"; dirs=yes ;;
    *) set -- "$@" "$root/$a"; dirs=yes ;;
  esac
done
if [ "$dirs" = no ]; then
  set -- "$@" "$root/$out/corpus" "$root/tests/fuzz/corpus"
fi
cd "$out"
exec ./fuzz_decode -max_len=65536 -rss_limit_mb=2048 -timeout=10 -artifact_prefix=artifacts/ "$@"
