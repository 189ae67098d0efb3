/*
 * Each step copies the viewer's current options, changes at most one field and returns the copy;
 * none of them sets anything on the viewer. A step checks what the view holds (image, channels,
 * groups, planes, reference, exposability) and returns the options unchanged when it does not
 * apply. The cycles wrap, and the stops clamp at their limits.
 */
#include "viewer/steps.h"

#include <algorithm>
#include <vector>

namespace glimm {

ViewOptions nextChannel(const Glimmer& g) {
  ViewOptions o = g.Options();
  if (!g.look().image) return o;
  const std::vector<Channel> cs = channelsOf(*g.look().image);
  if (cs.empty()) return o;
  const auto at = std::find(cs.begin(), cs.end(), g.look().channel);
  // A channel not in the list, such as colour itself, steps to the first one, and the last steps
  // to Colour. For example, with {R, G, B}, B goes to Colour.
  o.channel = at == cs.end() ? cs.front() : at + 1 == cs.end() ? Channel::Colour : *(at + 1);
  return o;
}

ViewOptions nextGroup(const Glimmer& g) {
  ViewOptions o = g.Options();
  if (!g.picture()) return o;
  const size_t n = g.picture()->image.groups.size();
  // Wraps round: with 3 groups, group 2 goes to 0.
  if (n >= 2) o.group = static_cast<int64_t>((g.look().group + 1) % n);
  return o;
}

namespace {

ViewOptions stop(const Glimmer& g, int64_t dir) {
  ViewOptions o = g.Options();
  // While a difference is shown, its gain takes the stop, even for an exposable image.
  if (g.Difference() != DiffMode::Off) {
    o.diffGain = std::clamp<int64_t>(o.diffGain + dir, 0, maxDiffGain);
  } else if (g.look().image && exposable(*g.look().image)) {
    o.exposure = std::clamp<int64_t>(o.exposure + dir, -maxExposure, maxExposure);
  }
  return o;
}

}  // namespace

ViewOptions stopDown(const Glimmer& g) { return stop(g, -1); }
ViewOptions stopUp(const Glimmer& g) { return stop(g, +1); }

ViewOptions nextFalseColour(const Glimmer& g) {
  ViewOptions o = g.Options();
  const FalseColour f = o.falseColour;
  // The exposure's window only where there is an exposure.
  const bool window = g.look().image && exposable(*g.look().image);
  // The Exposure map is reached only from Perceptual with a window. Perceptual without one, and
  // Exposure itself, fall to the last branch and go to Diverging.
  o.falseColour = f == FalseColour::Off                    ? FalseColour::Perceptual
                  : f == FalseColour::Perceptual && window ? FalseColour::Exposure
                  : f == FalseColour::Diverging            ? FalseColour::Off
                                                           : FalseColour::Diverging;
  return o;
}

ViewOptions nextMatrix(const Glimmer& g) {
  ViewOptions o = g.Options();
  if (g.picture() && g.picture()->image.planes.present()) o.matrix = nextMatrixChoice(o.matrix);
  return o;
}

ViewOptions nextDifference(const Glimmer& g) {
  ViewOptions o = g.Options();
  if (!g.Reference()) return o;
  const DiffMode d = g.Difference();
  // Off goes to Absolute, Absolute to Signed, and Signed back to Off.
  o.difference = d == DiffMode::Off ? DiffMode::Absolute : d == DiffMode::Absolute ? DiffMode::Signed : DiffMode::Off;
  return o;
}

ViewOptions nextPanel(const Glimmer& g) {
  ViewOptions o = g.Options();
  // The same three-way cycle as the difference: Off, Linear, Log, then Off.
  o.panel = o.panel == PanelMode::Off      ? PanelMode::Linear
            : o.panel == PanelMode::Linear ? PanelMode::Log
                                           : PanelMode::Off;
  return o;
}

}  // namespace glimm
