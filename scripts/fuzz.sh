#!/bin/sh
# Builds the decoder fuzzer (cmake -DGLIMM_FUZZ=ON with clang: libFuzzer,
# ASan, UBSan) into fuzz-build/ and runs it there, so its logs (fuzz-N.log)
# and findings (artifacts/) land in fuzz-build/. Arguments go to libFuzzer;
# paths among them are taken relative to the repository. Without corpus
# directories it grows fuzz-build/corpus from tests/fuzz/corpus.
#   scripts/fuzz.sh -max_total_time=600
#   scripts/fuzz.sh -fork=2 -ignore_ooms=1 -max_total_time=3600
#     (long runs: a fresh worker now and then, so memory ASan keeps from freed
#     blocks does not pile up to the RSS limit; OOM inputs still go to artifacts/)
#   scripts/fuzz.sh -merge=1 tests/fuzz/corpus.new tests/fuzz/corpus fuzz-build/corpus   (minimise)
# Inputs up to 1 MiB let headers lie about sizes the data cannot back. The
# budget is this machine's own rule; single allocations may be as large as it
# allows (pages are only counted once touched), and the target itself fails
# an input whose memory or time is out of proportion to its size.
set -e
cd "$(dirname "$0")/.."
out=fuzz-build
cmake -S . -B "$out" -G Ninja -DGLIMM_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" --target fuzz_decode

root=$(pwd)
mkdir -p "$out/artifacts" "$out/corpus"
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
exec ./fuzz_decode -max_len=1048576 -len_control=100 -rss_limit_mb=4096 -malloc_limit_mb=65536 -timeout=30 \
  -artifact_prefix=artifacts/ "$@"
