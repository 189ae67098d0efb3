// The metrics as one line of text for the inspector.
#include <cmath>

#include "viewer/metrics.h"
#include "viewer/sample_text.h"

namespace glimm {

namespace {

// Equal samples give inf; a NaN against a number, an infinite error: -inf.
std::string psnrText(double v) { return std::isinf(v) ? (v > 0 ? "inf" : "-inf") : printed("%.2f", v); }

// "R 48.13 G 47.90 B 49.20 all 48.40"; a lone channel without "all".
std::string errorsText(const std::vector<ChannelError>& errors, double all) {
  std::string s;
  for (const ChannelError& e : errors) s.append(e.name).append(" ").append(psnrText(e.psnr)).append(" ");
  if (errors.size() > 1) s.append("all ").append(psnrText(all)).append(" ");
  s.pop_back();
  return s;
}

}  // namespace

std::string metricsText(const Metrics& m) {
  const ComparePlan& p = m.plan;
  std::string s;
  if (p.sizesDiffer)
    s.append("common ").append(std::to_string(p.width)).append("x").append(std::to_string(p.height)).append(" area, ");
  if (p.formatsDiffer)
    s.append("as ").append(channelNames(p.format)).append(" ").append(depthLabel(p.format)).append(", ");
  const bool planesDiffer = !m.planes.empty() && !std::isinf(m.planesPsnr);
  if (m.differing == 0) {
    s.append("equal");
    if (planesDiffer) s.append(", Y'CbCr PSNR ").append(errorsText(m.planes, m.planesPsnr)).append(" dB");
    return s;
  }
  // One "PSNR ... dB" around both lists, to keep the line short.
  s.append("PSNR ").append(errorsText(m.channels, m.psnr));
  if (!m.planes.empty()) s.append(", Y'CbCr ").append(errorsText(m.planes, m.planesPsnr));
  s.append(" dB");
  const bool whole = std::floor(m.maxDiff) == m.maxDiff;
  s.append(", max diff ").append(whole ? printed("%.0f", m.maxDiff) : floatText(static_cast<float>(m.maxDiff)));
  s.append(" at ").append(std::to_string(m.maxX)).append(",").append(std::to_string(m.maxY));
  const double share =
      100.0 * static_cast<double>(m.differing) / (static_cast<double>(p.width) * static_cast<double>(p.height));
  s.append(", ").append(std::to_string(m.differing)).append(m.differing == 1 ? " pixel differs (" : " pixels differ (");
  s.append(share < 0.01 ? "<0.01" : printed("%.2f", share)).append("%)");
  // NaN samples leave SSIM without a value; said so rather than as "nan".
  if (m.ssim) s.append(", SSIM ").append(std::isnan(*m.ssim) ? "undefined (NaN samples)" : printed("%.5f", *m.ssim));
  return s;
}

}  // namespace glimm
