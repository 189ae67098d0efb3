#pragma once
// Sizes shared by the stock objects, in device pixels, and how text is
// measured. The backend installs the real font metrics and the monitor's
// content scale when it opens the window; until then (and in tests) text is
// measured with the fonts' nominal advances.
#include <functional>
#include <string>

#include "toolkit/canvas.h"

namespace tk::theme {

enum class Face { Regular, Bold, Monospace };

// The content scale (1 on a 96 dpi screen).
float scale();
void setScale(float s);

float textSize();  // body text height in pixels
float padding();   // space between and around objects
float headingSize(int level);
// The status bar's minimum height: statusBarUnits at scale 1.
inline constexpr float statusBarUnits = 36;
float statusBarHeight();

using Measure = std::function<Size(const std::string& text, Face face, float pixelSize)>;
Size measureText(const std::string& text, Face face, float pixelSize);
void setMeasure(Measure m);  // null restores the nominal measure

}  // namespace tk::theme
