#pragma once
// Work on an image split into bands of rows, one band a core: as many bands
// as the processor has cores, but none of fewer than a given number of rows.
#include <cstdint>
#include <functional>

namespace glimm {

// How many bands `rows` rows make: at least 1, at most the cores, and each
// at least minRows rows when there are more than one.
int bandCount(int64_t rows, int64_t minRows);

// The first row of band `band` of `bands` (bandStart(rows, bands, bands) is rows).
inline int64_t bandStart(int64_t rows, int band, int bands) { return rows * band / bands; }

// Runs work(band) for every band, each on a thread of its own but band 0,
// which runs on the calling thread; returns when all have finished.
void runBands(int bands, const std::function<void(int band)>& work);

}  // namespace glimm
