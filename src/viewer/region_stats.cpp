/*
 * Computes per-channel figures over a rectangle of an image along two routes. Codes of up to 16
 * bits (8-bit raster, 16-bit integers, half floats and codec planes) are counted into full
 * per-code tables, one per band of rows, then merged; fromCodes derives exact figures from the
 * tables, and fromHalves turns half-float patterns into a value tally for fromTally. Wider samples
 * (32-bit integers, floats and image differences) go through wideStats, which fetches rows and
 * makes two passes. Pass 1 gathers counts, ends, compensated sums and the keys' high 16 bits to
 * locate the median's bucket. Pass 2 gathers the spread about the mean, the histogram bins and the
 * low 16 bits inside that bucket. Each band writes only its own accumulators, which are summed
 * into band 0 after each pass.
 */
#include "viewer/region_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/bands.h"
#include "viewer/compare.h"

namespace glimm {

namespace {

constexpr int64_t kBandRows = 64;  // the fewest rows worth a thread
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr size_t kBins = 256;

// Neumaier's compensated sum.
struct Sum {
  double s = 0, c = 0;
  void add(double x) {
    const double t = s + x;
    // The rounding error of s + x is recovered from whichever operand is larger in magnitude. For
    // example, s 1e16 and x 1 give t 1e16, and c gains 1.
    c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
    s = t;
  }
  // Merging adds both the other sum's total and its carried error, so a band's compensation is not
  // lost.
  void add(const Sum& o) {
    add(o.s);
    add(o.c);
  }
  double value() const { return s + c; }
};

// Names of the stored channels of a format of n channels.
std::vector<std::string> channelNames(int n) {
  // Counts other than 1 to 3, including 0 or less, fall to the four-channel names.
  switch (n) {
    case 1: return {"grey"};
    case 2: return {"grey", "A"};
    case 3: return {"R", "G", "B"};
    default: return {"R", "G", "B", "A"};
  }
}

// Where a channel's samples lie: element `offset` of every `step` elements,
// rows `stride` elements apart, over `area` of the buffer's own pixels.
template <class T>
struct Source {
  const T* base = nullptr;
  size_t stride = 0;
  int step = 1;
  int channels = 1;
  // Which element of a pixel each channel reads; samplesStats moves a two-channel image's alpha to
  // element 3 of the four-byte raster.
  int offset[4] = {0, 1, 2, 3};
  Rect area;
};

// Counts of every code (up to 16 bits) per channel over a band of rows.
using Counts = std::vector<std::vector<uint64_t>>;

template <class T, int N>
void countBand(const Source<T>& s, int64_t y0, int64_t y1, Counts& counts) {
  uint64_t* h[N];
  for (int c = 0; c < N; ++c) h[c] = counts[static_cast<size_t>(c)].data();
  int off[N];
  for (int c = 0; c < N; ++c) off[c] = s.offset[c];
  const int step = s.step;
  for (int64_t y = y0; y < y1; ++y) {
    // Row start: y full rows in, then area.x pixels of step elements each.
    const T* p = s.base + static_cast<size_t>(y) * s.stride + static_cast<size_t>(s.area.x) * static_cast<size_t>(step);
    for (int64_t x = 0; x < s.area.width; ++x, p += step)
      for (int c = 0; c < N; ++c) ++h[c][p[off[c]]];
  }
}

// 8-bit codes: four tables a channel taken in turn by successive pixels, so
// that runs of one value (common in pictures) do not wait on each other's
// increments; 32-bit counts, added up before they could overflow.
template <int N>
void countBand8(const Source<uint8_t>& s, int64_t y0, int64_t y1, Counts& counts) {
  constexpr int kWays = 4;
  // Laid out as [channel][way][code]: channel c's table for way w starts at (c * 4 + w) * 256.
  std::vector<uint32_t> tables(static_cast<size_t>(N * kWays * 256));
  const auto flush = [&] {
    for (int c = 0; c < N; ++c)
      for (int w = 0; w < kWays; ++w)
        for (size_t i = 0; i < 256; ++i) {
          uint32_t& t = tables[static_cast<size_t>((c * kWays + w) * 256) + i];
          counts[static_cast<size_t>(c)][i] += t;
          t = 0;
        }
  };
  int off[N];
  for (int c = 0; c < N; ++c) off[c] = s.offset[c];
  const int step = s.step;
  uint32_t* t = tables.data();
  const int64_t w = s.area.width, quads = w / kWays;
  // Any single 32-bit table gains at most width counts per row, so flushing every 2^30 / width
  // rows keeps it below 2^30. For example, width 4096 flushes every 262144 rows.
  const int64_t rowsPerFlush = std::max<int64_t>((int64_t{1} << 30) / std::max<int64_t>(w, 1), 1);
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* p =
        s.base + static_cast<size_t>(y) * s.stride + static_cast<size_t>(s.area.x) * static_cast<size_t>(step);
    if (step == 4) {
      // The raster: a pixel in one load.
      for (int64_t q = 0; q < quads; ++q, p += kWays * 4)
        for (int way = 0; way < kWays; ++way) {
          uint32_t px;
          std::memcpy(&px, p + way * 4, 4);
          // Byte off[c] of the loaded word is the channel's sample, shifted down and masked to 8
          // bits.
          for (int c = 0; c < N; ++c) ++t[(c * kWays + way) * 256 + (px >> (8 * off[c]) & 255)];
        }
    } else {
      for (int64_t q = 0; q < quads; ++q, p += kWays * step)
        for (int way = 0; way < kWays; ++way)
          for (int c = 0; c < N; ++c) ++t[(c * kWays + way) * 256 + p[way * step + off[c]]];
    }
    // The width % 4 leftover pixels all go into way 0's tables.
    for (int64_t x = quads * kWays; x < w; ++x, p += step)
      for (int c = 0; c < N; ++c) ++t[c * kWays * 256 + p[off[c]]];
    // Counted from the band's first row, so the flush interval is per band.
    if ((y - y0 + 1) % rowsPerFlush == 0) flush();
  }
  // The final flush moves whatever the last rows left in the 32-bit tables.
  flush();
}

// Every channel's code counts over the source's area, on all cores.
template <class T>
Counts countCodes(const Source<T>& s, size_t codes) {
  // Each band gets its own full Counts, so bands write no shared table; the tables are summed into
  // parts[0] once runBands returns.
  const int bands = bandCount(s.area.height, kBandRows);
  std::vector<Counts> parts(static_cast<size_t>(bands),
                            Counts(static_cast<size_t>(s.channels), std::vector<uint64_t>(codes)));
  runBands(bands, [&](int b) {
    const int64_t y0 = s.area.y + bandStart(s.area.height, b, bands);
    const int64_t y1 = s.area.y + bandStart(s.area.height, b + 1, bands);
    Counts& c = parts[static_cast<size_t>(b)];
    // 8-bit sources take the four-way tables, and the return skips the generic switch below.
    if constexpr (std::is_same_v<T, uint8_t>) {
      switch (s.channels) {
        case 1: return countBand8<1>(s, y0, y1, c);
        case 2: return countBand8<2>(s, y0, y1, c);
        case 3: return countBand8<3>(s, y0, y1, c);
        default: return countBand8<4>(s, y0, y1, c);
      }
    }
    switch (s.channels) {
      case 1: countBand<T, 1>(s, y0, y1, c); break;
      case 2: countBand<T, 2>(s, y0, y1, c); break;
      case 3: countBand<T, 3>(s, y0, y1, c); break;
      default: countBand<T, 4>(s, y0, y1, c); break;
    }
  });
  // Memory is bands × channels × codes counters; for example, 8 bands of 4 channels of 65536 codes
  // is about 2 million counters.
  for (size_t b = 1; b < parts.size(); ++b)
    for (size_t c = 0; c < parts[0].size(); ++c)
      for (size_t i = 0; i < codes; ++i) parts[0][c][i] += parts[b][c][i];
  return std::move(parts[0]);
}

// The figures of integer codes 0 .. 2^bits - 1 from their counts, in whole
// numbers; `offset` is taken off every value shown (signed formats).
ChannelStats fromCodes(std::string name, const std::vector<uint64_t>& h, int bits, double offset) {
  ChannelStats st;
  st.name = std::move(name);
  // top is the format's highest code, e.g. 4095 for 12 bits; its count becomes the high figure.
  const uint64_t top = (uint64_t{1} << bits) - 1;
  // 128-bit sums keep every product exact: squared codes times 64-bit counts.
  unsigned __int128 sum = 0, squares = 0;
  uint64_t n = 0;
  int64_t lo = -1, hi = -1;
  for (uint64_t c = 0; c < h.size(); ++c) {
    if (!h[c]) continue;
    if (lo < 0) lo = static_cast<int64_t>(c);
    hi = static_cast<int64_t>(c);
    n += h[c];
    sum += static_cast<unsigned __int128>(c) * h[c];
    squares += static_cast<unsigned __int128>(c * c) * h[c];
  }
  st.count = n;
  // h[0] counts the lowest code; h is never empty here, since the callers pass tables of 256 or
  // 65536 codes.
  st.low = h[0];
  st.high = top < h.size() ? h[top] : 0;
  // Up to 8 bits there is one bin per code; deeper formats get 256 bins of 2^(bits-8) codes each,
  // so 10 bits puts codes 0..3 in bin 0.
  const size_t bins = bits <= 8 ? size_t{1} << bits : kBins;
  st.histogram = {0 - offset, static_cast<double>(top + 1) - offset, std::vector<uint64_t>(bins)};
  const int shift = bits <= 8 ? 0 : bits - 8;
  for (uint64_t c = 0; c < h.size(); ++c)
    if (h[c]) st.histogram.counts[std::min<size_t>(c >> shift, bins - 1)] += h[c];
  // An empty count still returns the zeroed histogram with its range.
  if (n == 0) {
    st.min = st.max = st.mean = st.sd = st.median = kNaN;
    return st;
  }
  // For signed formats the offset is half the code range, so a 16-bit code 0 shows as -32768.
  st.min = static_cast<double>(lo) - offset;
  st.max = static_cast<double>(hi) - offset;
  // n * squares - sum^2 is n^2 times the variance, exact for up to 2^34
  // samples of 16 bits.
  const auto nn = static_cast<double>(n);
  st.mean = static_cast<double>(sum) / nn - offset;
  // With codes 1 and 3, the radicand is 2*10 - 16 = 4, its root is 2, and 2 over n = 2 gives an sd
  // of 1.
  st.sd = std::sqrt(static_cast<double>(n * squares - sum * sum)) / nn;
  // n 5 gives k 2, the third sample; n 4 gives k 1, the second.
  const uint64_t k = (n - 1) / 2;  // the lower middle sample
  uint64_t seen = 0;
  for (uint64_t c = 0; c < h.size(); ++c) {
    seen += h[c];
    // The first code whose running count passes k holds the sample of 0-based rank k.
    if (seen > k) {
      st.median = static_cast<double>(c) - offset;
      break;
    }
  }
  return st;
}

// Values with how often each occurs, finite ones in ascending order, and
// what falls outside them.
struct Tally {
  std::vector<std::pair<double, uint64_t>> finite;
  uint64_t nan = 0, posInf = 0, negInf = 0;
};

// 256 bins over min .. max (one bin when they are equal).
size_t binOf(double v, double min, double max) {
  // Also returns 0 when either bound is NaN, as the comparison then fails.
  if (!(max > min)) return 0;
  // With min 0 and max 1, v 0.5 gives bin 128; v equal to max gives 256, which is clamped into the
  // last bin, 255.
  const double b = std::floor((v - min) / (max - min) * static_cast<double>(kBins));
  return static_cast<size_t>(std::clamp(b, 0.0, static_cast<double>(kBins - 1)));
}

// The figures of float values tallied by value (half floats: every bit
// pattern counted), low and high being the samples <= lowAt and >= highAt.
ChannelStats fromTally(std::string name, Tally t, double lowAt, double highAt) {
  ChannelStats st;
  st.name = std::move(name);
  st.isFloat = true;
  st.nan = t.nan;
  st.posInf = t.posInf;
  st.negInf = t.negInf;
  // Sorting makes min and max the vector's ends and lets the median walk below meet values in
  // order.
  std::sort(t.finite.begin(), t.finite.end());
  uint64_t n = 0;
  Sum sum;
  for (const auto& [v, c] : t.finite) {
    n += c;
    sum.add(v * static_cast<double>(c));  // exact: 11 significant bits times a count
    // Finite values are tested against the clip points here; -inf is added to low and +inf to high
    // just below.
    if (v <= lowAt) st.low += c;
    if (v >= highAt) st.high += c;
  }
  // count includes NaN and infinities, while mean, sd and median are taken over the n finite
  // samples only.
  st.count = n + t.nan + t.posInf + t.negInf;
  st.low += t.negInf;
  st.high += t.posInf;
  // The bins are zeroed even when no finite value exists; from and to then stay 0.
  st.histogram.counts.assign(kBins, 0);
  if (n == 0) {
    st.min = st.max = st.mean = st.sd = st.median = kNaN;
    return st;
  }
  st.min = t.finite.front().first;
  st.max = t.finite.back().first;
  st.histogram.from = st.min;
  st.histogram.to = st.max;
  st.mean = sum.value() / static_cast<double>(n);
  Sum dev;
  const uint64_t k = (n - 1) / 2;
  uint64_t seen = 0;
  bool found = false;
  for (const auto& [v, c] : t.finite) {
    const double d = v - st.mean;
    // The spread is summed about the mean from the first loop, one compensated term per distinct
    // value.
    dev.add(d * d * static_cast<double>(c));
    st.histogram.counts[binOf(v, st.min, st.max)] += c;
    seen += c;
    // found keeps the first value whose running count passes k, while the loop continues for the
    // spread and the bins.
    if (!found && seen > k) st.median = v, found = true;
  }
  st.sd = std::sqrt(dev.value() / static_cast<double>(n));
  return st;
}

// Turns a 65536-entry table of half-float bit patterns into a tally of values, then its figures.
ChannelStats fromHalves(std::string name, const std::vector<uint64_t>& h) {
  Tally t;
  // Every half pattern is visited; all NaN patterns fall into one count.
  for (uint32_t bits = 0; bits < h.size(); ++bits) {
    if (!h[bits]) continue;
    const float v = halfToFloat(static_cast<uint16_t>(bits));
    if (std::isnan(v)) {
      t.nan += h[bits];
    } else if (std::isinf(v)) {
      (v > 0 ? t.posInf : t.negInf) += h[bits];
    } else {
      t.finite.push_back({v, h[bits]});
    }
  }
  // +0 and -0 are one value.
  std::sort(t.finite.begin(), t.finite.end());
  // After sorting, +0 and -0 are adjacent and compare equal, so they fold into one entry: counts 3
  // and 2 give 0 with 5.
  std::vector<std::pair<double, uint64_t>> merged;
  for (const auto& e : t.finite)
    if (!merged.empty() && merged.back().first == e.first) {
      merged.back().second += e.second;
    } else {
      merged.push_back(e);
    }
  t.finite = std::move(merged);
  // Clip points 0 and 1 set low and high.
  return fromTally(std::move(name), std::move(t), 0, 1);
}

// Samples too many to count code by code (32-bit integers and floats, and
// differences): a row at a time, every channel interleaved, from `fetch`.
// The median is found in two passes of 2^16 bins of an order-keeping key.
template <class T>
struct Wide {
  int channels = 1;
  Rect area;
  std::function<void(int64_t y, T* row)> fetch;  // area.width pixels of row y
  bool fixedRange = false;                       // 32-bit integers: 256 bins over all codes
  // Samples at or below lowAt count as low, and those at or above highAt as high.
  double lowAt = 0, highAt = 1;
};

uint32_t keyOf(uint32_t v) { return v; }
// Maps floats to unsigned keys in numeric order: negatives have every bit flipped, and
// non-negatives get the sign bit set. For example, -1.0f becomes 0x407fffff and 1.0f becomes
// 0xbf800000.
uint32_t keyOf(float v) {
  const auto u = std::bit_cast<uint32_t>(v);
  return u & 0x80000000u ? ~u : u | 0x80000000u;
}
template <class T>
T valueOfKey(uint32_t k) {
  // Undoes keyOf: a set top bit marks a non-negative value, whose top bit is cleared; otherwise
  // every bit is flipped back.
  if constexpr (std::is_same_v<T, float>) return std::bit_cast<float>(k & 0x80000000u ? k & 0x7fffffffu : ~k);
  return k;
}

template <class T>
struct WideBand {
  // n counts every sample, and finite only the finite ones, over which mean, sd and median are
  // taken.
  uint64_t n = 0, finite = 0, nan = 0, posInf = 0, negInf = 0, low = 0, high = 0;
  // Starting at the opposite infinities lets the first finite sample set both ends.
  double min = kInf, max = -kInf;
  Sum sum, dev;  // of the rows' plain double sums
  // 65536 counters per band and channel, used first for the keys' high 16 bits and, after zeroing,
  // for the low 16 bits within the median's bucket.
  std::vector<uint64_t> keys = std::vector<uint64_t>(65536);
  std::vector<uint64_t> bins = std::vector<uint64_t>(kBins);
};

template <class T>
std::vector<ChannelStats> wideStats(const Wide<T>& w, const std::vector<std::string>& names, bool isFloat) {
  const int chs = w.channels;
  const int bands = bandCount(w.area.height, kBandRows);
  using Bands = std::vector<std::vector<WideBand<T>>>;  // [band][channel]
  Bands parts(static_cast<size_t>(bands), std::vector<WideBand<T>>(static_cast<size_t>(chs)));
  // eachBand runs f on every row of the area, one task per band, each with its own row buffer and
  // its own parts[b].
  const auto eachBand = [&](const std::function<void(const T* row, std::vector<WideBand<T>>& acc)>& f) {
    runBands(bands, [&](int b) {
      std::vector<T> row(static_cast<size_t>(w.area.width * chs));
      const int64_t y0 = w.area.y + bandStart(w.area.height, b, bands);
      const int64_t y1 = w.area.y + bandStart(w.area.height, b + 1, bands);
      for (int64_t y = y0; y < y1; ++y) {
        w.fetch(y, row.data());
        f(row.data(), parts[static_cast<size_t>(b)]);
      }
    });
  };
  // Pass 1: counts, ends, sum and the keys' high halves.
  eachBand([&](const T* row, std::vector<WideBand<T>>& acc) {
    for (int c = 0; c < chs; ++c) {
      // Locals, not the band's fields, which the key counts might alias.
      WideBand<T>& a = acc[static_cast<size_t>(c)];
      uint64_t* keys = a.keys.data();
      const double lowAt = w.lowAt, highAt = w.highAt;
      // lo and hi resume from the band's running ends; each row's plain double sum enters the
      // band's compensated sum once.
      double rowSum = 0, lo = a.min, hi = a.max;
      uint64_t low = 0, high = 0, finite = 0, nan = 0, posInf = 0;
      const int64_t width = w.area.width;
      for (int64_t x = 0; x < width; ++x) {
        const T v = row[x * chs + c];
        const auto d = static_cast<double>(v);
        // Comparisons with NaN are false, so NaN never counts as low or high; infinities do.
        low += d <= lowAt;
        high += d >= highAt;
        if (std::isfinite(d)) {
          ++finite;
          lo = std::min(lo, d);
          hi = std::max(hi, d);
          rowSum += d;
          // Only finite samples enter the key table, so its ranks match finite.
          ++keys[keyOf(v) >> 16];
        } else if (std::isnan(d)) {
          ++nan;
        } else {
          // What is neither finite nor NaN is an infinity: positive ones are counted here, and
          // negative ones are derived below as the rest of the width.
          posInf += d > 0;
        }
      }
      a.n += static_cast<uint64_t>(width);
      a.low += low, a.high += high, a.finite += finite, a.nan += nan, a.posInf += posInf;
      a.negInf += static_cast<uint64_t>(width) - finite - nan - posInf;
      a.min = lo, a.max = hi;
      a.sum.add(rowSum);
    }
  });
  std::vector<ChannelStats> out(static_cast<size_t>(chs));
  std::vector<uint32_t> bucket(static_cast<size_t>(chs));
  std::vector<uint64_t> rank(static_cast<size_t>(chs));  // of the median within its bucket
  for (int c = 0; c < chs; ++c) {
    WideBand<T>& a = parts[0][static_cast<size_t>(c)];
    for (int b = 1; b < bands; ++b) {
      const WideBand<T>& o = parts[static_cast<size_t>(b)][static_cast<size_t>(c)];
      a.n += o.n, a.finite += o.finite, a.nan += o.nan, a.posInf += o.posInf, a.negInf += o.negInf;
      a.low += o.low, a.high += o.high;
      a.min = std::min(a.min, o.min), a.max = std::max(a.max, o.max);
      a.sum.add(o.sum);
      for (size_t i = 0; i < a.keys.size(); ++i) a.keys[i] += o.keys[i];
    }
    ChannelStats& st = out[static_cast<size_t>(c)];
    st.name = names[static_cast<size_t>(c)];
    st.isFloat = isFloat;
    st.count = a.n, st.nan = a.nan, st.posInf = a.posInf, st.negInf = a.negInf, st.low = a.low, st.high = a.high;
    if (a.finite == 0) {
      st.min = st.max = st.mean = st.sd = st.median = kNaN;
    } else {
      st.min = a.min, st.max = a.max;
      st.mean = a.sum.value() / static_cast<double>(a.finite);
    }
    // A fixed range spans all 2^32 codes of 32-bit integers; otherwise the range is min .. max of
    // the finite samples, or 0 .. 0 when there are none.
    st.histogram.from = w.fixedRange ? 0 : a.finite ? a.min : 0;
    st.histogram.to = w.fixedRange ? 4294967296.0 : a.finite ? a.max : 0;
    // k is the 0-based rank of the lower middle finite sample; the walk finds the high-16-bit
    // bucket that holds it.
    uint64_t k = a.finite ? (a.finite - 1) / 2 : 0, seen = 0;
    for (uint32_t i = 0; i < a.keys.size(); ++i) {
      if (seen + a.keys[i] > k) {
        bucket[static_cast<size_t>(c)] = i;
        break;
      }
      seen += a.keys[i];
    }
    // rank is k's position inside that bucket: k 10 with 7 samples in earlier buckets gives 3.
    // With no finite samples, bucket and rank stay 0.
    rank[static_cast<size_t>(c)] = k - seen;
  }
  // Pass 2: the spread about the mean, the bins and the median's bucket.
  for (auto& band : parts)
    for (auto& a : band) std::fill(a.keys.begin(), a.keys.end(), 0);
  // Pass 2 uses pass 1's merged mean, min and max, read from out.
  eachBand([&](const T* row, std::vector<WideBand<T>>& acc) {
    for (int c = 0; c < chs; ++c) {
      WideBand<T>& a = acc[static_cast<size_t>(c)];
      const ChannelStats& st = out[static_cast<size_t>(c)];
      const uint32_t medianBucket = bucket[static_cast<size_t>(c)];
      uint64_t* keys = a.keys.data();
      uint64_t* bins = a.bins.data();
      const double mean = st.mean, min = st.min, max = st.max;
      const bool fixed = w.fixedRange;
      double rowDev = 0;
      for (int64_t x = 0; x < w.area.width; ++x) {
        const T v = row[x * chs + c];
        const auto d = static_cast<double>(v);
        if (!std::isfinite(d)) continue;
        const double e = d - mean;
        rowDev += e * e;
        const uint32_t key = keyOf(v);
        // A fixed range bins on the key's top 8 bits, i.e. code / 2^24 for 32-bit integers;
        // otherwise 256 bins over min .. max.
        ++bins[fixed ? static_cast<size_t>(key >> 24) : binOf(d, min, max)];
        // Only samples in the median's bucket are counted, by their low 16 bits, so the full
        // 32-bit key can be rebuilt.
        if (key >> 16 == medianBucket) ++keys[key & 0xffff];
      }
      a.dev.add(rowDev);
    }
  });
  for (int c = 0; c < chs; ++c) {
    ChannelStats& st = out[static_cast<size_t>(c)];
    WideBand<T>& a = parts[0][static_cast<size_t>(c)];
    for (int b = 1; b < bands; ++b) {
      const WideBand<T>& o = parts[static_cast<size_t>(b)][static_cast<size_t>(c)];
      a.dev.add(o.dev);
      for (size_t i = 0; i < kBins; ++i) a.bins[i] += o.bins[i];
      for (size_t i = 0; i < a.keys.size(); ++i) a.keys[i] += o.keys[i];
    }
    // The histogram is filled even when no sample is finite, in which case all bins are zero.
    st.histogram.counts = a.bins;
    // With no finite samples, sd and median keep the NaN set after pass 1.
    if (a.finite == 0) continue;
    st.sd = std::sqrt(a.dev.value() / static_cast<double>(a.finite));
    uint64_t seen = 0;
    for (uint32_t i = 0; i < a.keys.size(); ++i) {
      seen += a.keys[i];
      if (seen > rank[static_cast<size_t>(c)]) {
        // Bucket and low half rebuild an exact 32-bit key, so the median is a sample's own value.
        st.median = static_cast<double>(valueOfKey<T>(bucket[static_cast<size_t>(c)] << 16 | i));
        break;
      }
    }
  }
  return out;
}

// Describes a packed buffer of width pixels of `channels` elements each, with channel c at element
// c.
template <class T>
Source<T> interleaved(const void* data, int64_t width, int channels, Rect area) {
  Source<T> s;
  s.base = static_cast<const T*>(data);
  s.stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  s.step = channels;
  s.channels = channels;
  s.area = area;
  return s;
}

template <class T>
Wide<T> wideOf(const Image& img, Rect area) {
  const int chs = img.samples.format.channels;
  Wide<T> w;
  w.channels = chs;
  w.area = area;
  const T* base = reinterpret_cast<const T*>(img.samples.data.data());
  // fetch copies all channels of area.width pixels of row y, starting area.x pixels in; rows are
  // full image width apart.
  w.fetch = [base, chs, area, width = img.width](int64_t y, T* row) {
    std::memcpy(row, base + (static_cast<size_t>(y * width + area.x)) * static_cast<size_t>(chs),
                static_cast<size_t>(area.width * chs) * sizeof(T));
  };
  return w;
}

std::vector<ChannelStats> samplesStats(const Image& img, Rect r) {
  const SampleFormat& f = img.samples.format;
  const std::vector<std::string> names = channelNames(f.channels);
  std::vector<ChannelStats> out;
  if (f.type == SampleType::U8 || !img.samples.stored()) {
    // The raster holds them: grey in R, alpha in A.
    Source<uint8_t> s = interleaved<uint8_t>(img.pixels.data(), img.width, 4, r);
    s.channels = f.channels;
    // Grey and alpha: alpha is read from byte 3, while grey stays at byte 0.
    if (f.channels == 2) s.offset[1] = 3;
    const Counts counts = countCodes(s, 256);
    for (size_t c = 0; c < names.size(); ++c) out.push_back(fromCodes(names[c], counts[c], 8, 0));
  } else if (f.type == SampleType::U16 || f.type == SampleType::F16) {
    // Half floats are counted by bit pattern like 16-bit codes, then turned into values by
    // fromHalves.
    const Counts counts = countCodes(interleaved<uint16_t>(img.samples.data.data(), img.width, f.channels, r), 65536);
    // Signed formats take 2^(bits-1) off every shown value, e.g. 32768 for 16 bits.
    const double offset = f.isSigned ? std::ldexp(1.0, f.bits - 1) : 0;
    for (size_t c = 0; c < names.size(); ++c)
      out.push_back(f.type == SampleType::F16 ? fromHalves(names[c], counts[c])
                                              : fromCodes(names[c], counts[c], f.bits, offset));
  } else if (f.type == SampleType::F32) {
    // Floats take the two-pass route with the default clip points 0 and 1.
    out = wideStats(wideOf<float>(img, r), names, true);
  } else {
    // Any other type is read as 32-bit codes, too many for a per-code table.
    Wide<uint32_t> w = wideOf<uint32_t>(img, r);
    w.fixedRange = true;
    // highAt 2^32 - 1 makes high count only the top code, and lowAt 0 makes low count only code 0.
    w.highAt = 4294967295.0;
    out = wideStats(w, names, false);
    if (f.isSigned)
      for (ChannelStats& st : out) {
        // Signed 32-bit values are shifted by 2^31 afterwards; sd, low and high are unchanged by a
        // shift.
        for (double* v : {&st.min, &st.max, &st.mean, &st.median, &st.histogram.from, &st.histogram.to})
          *v -= 2147483648.0;
      }
  }
  return out;
}

// The samples of a plane that cover image pixels [a, b) along an axis
// subsampled by `shift`.
std::pair<int64_t, int64_t> covering(int64_t a, int64_t b, int shift) { return {a >> shift, ((b - 1) >> shift) + 1}; }

// Each plane with a nonzero width is measured over the samples that cover the region: Y at full
// resolution, chroma scaled down by its subsampling shifts.
std::vector<ChannelStats> planeStats(const Planes& p, Rect r) {
  std::vector<ChannelStats> out;
  const std::pair<const Plane*, const char*> planes[] = {{&p.y, "Y"}, {&p.cb, "Cb"}, {&p.cr, "Cr"}};
  for (const auto& [plane, name] : planes) {
    if (plane->width == 0) continue;
    const int sx = plane == &p.y ? 0 : p.chromaShiftX, sy = plane == &p.y ? 0 : p.chromaShiftY;
    // With shift 1, image columns 3 .. 6 give the range [1, 4), i.e. chroma samples 1 .. 3.
    const auto [x0, x1] = covering(r.x, r.x + r.width, sx);
    const auto [y0, y1] = covering(r.y, r.y + r.height, sy);
    // Clipped because the rounded-out range may run past the plane's size.
    const Rect area = Rect{x0, y0, x1 - x0, y1 - y0}.clippedTo(plane->width, plane->height);
    // Up to 8 bits a plane is read as one byte per sample, deeper ones as two bytes.
    if (p.bits <= 8) {
      out.push_back(fromCodes(name, countCodes(interleaved<uint8_t>(plane->data.data(), plane->width, 1, area), 256)[0],
                              p.bits, 0));
    } else {
      out.push_back(fromCodes(
          name, countCodes(interleaved<uint16_t>(plane->data.data(), plane->width, 1, area), 65536)[0], p.bits, 0));
    }
  }
  return out;
}

}  // namespace

// The region is clipped first; an empty or off-image region yields no channels.
std::vector<ChannelStats> regionStats(const Image& img, Rect region, Channel shown) {
  const Rect r = region.clippedTo(img.width, img.height);
  if (r.empty()) return {};
  const bool plane = shown == Channel::Y || shown == Channel::Cb || shown == Channel::Cr;
  // Planes are measured only when a codec plane is shown and the image carries planes; otherwise
  // the stored samples are.
  if (plane && img.planes.present()) return planeStats(img.planes, r);
  return samplesStats(img, r);
}

std::vector<ChannelStats> differenceStats(const Image& cur, const Image& ref, Rect region) {
  const ComparePlan plan = planComparison(cur, ref);
  const Rect r = region.clippedTo(plan.width, plan.height);
  if (r.empty()) return {};
  const ChannelList list = comparedChannels(plan);
  Wide<float> w;
  w.channels = list.count;
  w.area = r;
  // Clip points at -peak and +peak count differences at or beyond the format's full range in
  // either direction.
  w.lowAt = -plan.peak;
  w.highAt = plan.peak;
  // cur, ref and plan are captured by reference; they outlive the wideStats call that uses fetch.
  w.fetch = [&cur, &ref, &plan, list, r](int64_t y, float* row) {
    // compareRow fills four doubles per pixel; list.index picks which of the four each compared
    // channel reads.
    std::vector<double> a(static_cast<size_t>(r.width) * 4), b(a.size());
    compareRow(cur, plan, y, r.x, r.width, a.data());
    compareRow(ref, plan, y, r.x, r.width, b.data());
    for (int64_t x = 0; x < r.width; ++x)
      for (int c = 0; c < list.count; ++c) {
        const size_t i = static_cast<size_t>(x * 4 + list.index[c]);
        // Each difference is narrowed to float, the type wideStats keys, sums and bins.
        row[x * list.count + c] = static_cast<float>(sampleDifference(a[i], b[i]));
      }
  };
  return wideStats(w, channelNames(list.count), plan.format.isFloat());
}

}  // namespace glimm
