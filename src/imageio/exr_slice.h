#pragma once
// The check made on every slice handed to OpenEXR's reader before it writes:
// the library is not built with bounds checks, so a slice reaching past its
// buffer would be a heap overflow in it.
#include <cstddef>
#include <cstdint>

namespace glimm {

// Whether `columns` x `rows` samples of `sampleBytes` bytes, the first at
// `first` and each next one `xStride` bytes on in a row and `yStride` bytes
// on in a column, all lie within the `bufferBytes` bytes at `buffer`.
bool sliceInside(const uint8_t* buffer, size_t bufferBytes, const uint8_t* first, int64_t columns, int64_t rows,
                 size_t xStride, size_t yStride, size_t sampleBytes);

}  // namespace glimm
