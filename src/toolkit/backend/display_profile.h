#pragma once
// The display's ICC profile as the X root window publishes it.
#include <cstdint>
#include <vector>

namespace tk::backend {

// The _ICC_PROFILE property of screen 0's root window, read once; empty when
// there is none or no display.
const std::vector<uint8_t>& rootWindowProfile();

}  // namespace tk::backend
