#pragma once
// What is drawn of a picture under the view options, derived from the two in
// one fixed order: the file's channel group, the planes' matrix and range, the file's orientation, the exposure of a
// float raster, colour management, one channel as grey, false colour for that channel. A stage that changes nothing
// shares the stage before it, so a plain 8-bit picture is never copied; a stage whose inputs are those of the previous
// look is taken over from it, so a step of one option remakes only what follows from that option. A stage that cannot
// be made (a copy over the memory budget, a profile Little CMS refuses) is left out, and the look says why.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image.h"
#include "viewer/channel.h"
#include "viewer/false_colour.h"
#include "viewer/options.h"
#include "viewer/picture.h"

namespace glimm {

using ImagePtr = std::shared_ptr<const Image>;

// The stages, in the order they are made.
enum LookStage : size_t { GroupStage, ConvertStage, TurnStage, ExposeStage, ManageStage, GreyStage, FalseColourStage };
inline constexpr size_t kLookStages = FalseColourStage + 1;

struct Look {
  PicturePtr picture;  // none: a view with nothing to show
  // The picture of the channel group shown: the picture's own image for the
  // first group (and files without groups), else one made of the group's planes.
  ImagePtr source;
  // That picture with its colour made from its planes under the matrix and
  // range asked for: source itself while U is off or it has no planes.
  ImagePtr converted;
  // The picture as converted turned as asked: samples, planes and
  // metadata, as the readout names them.
  ImagePtr image;
  // Its 8-bit raster at the exposure, as the status line reads it: image
  // itself unless a float raster is made at another exposure.
  ImagePtr raster;
  // raster converted from the file's colours, while colour management
  // applies and has something to convert; otherwise none.
  ImagePtr managed;
  // The grey of the channel shown alone; none in colour.
  ImagePtr grey;
  // The one channel in false colour, and the values its map spans; none
  // while off or when no single channel is shown.
  ImagePtr coloured;
  ValueRange range;
  bool regionRange = false;  // the range is that of the marked region
  // What applies: the group (an index into the picture's groups), the
  // planes' matrix and range, orientation, exposure in stops, colour
  // management and the channel shown.
  size_t group = 0;
  MatrixChoice matrix = MatrixChoice::Stated;
  bool oriented = false;
  int64_t exposure = 0;
  bool colourManaged = false;
  Channel channel = Channel::Colour;
  FalseColour falseColour = FalseColour::Off;
  // Why an asked-for mode is not applied, by stage (empty where it is):
  // "not turned: image too large: ...".
  std::array<std::string, kLookStages> refused;
  // The options the stages were made for, to take over what still holds,
  // and the region false colour's range was asked over.
  ViewOptions asked;
  std::optional<Rect> askedRegion;

  // What frames draw: the false colour, else the channel's grey, else the
  // managed raster, else the raster.
  const Image& drawn() const { return coloured ? *coloured : grey ? *grey : managed ? *managed : *raster; }
};

// The look of pic under opts, for a display with the ICC profile `display`
// (empty: sRGB), taking over from `previous` (a look for the same display)
// every stage whose inputs are unchanged. Pure: reads its arguments only, so it may run beside the
// window while the previous look is still drawn.
// False colour's range is taken over `region` when one is marked (a
// rectangle of the image as shown), else over the whole image.
Look deriveLook(const PicturePtr& pic, const ViewOptions& opts, const std::vector<uint8_t>& display,
                const Look& previous, const std::optional<Rect>& region = std::nullopt);

// Whether deriveLook with these arguments has a copy to make or a
// conversion to run (worth running beside the window), rather than only
// sharing and taking over what is there.
bool derivationIsLong(const PicturePtr& pic, const ViewOptions& opts, const std::vector<uint8_t>& display,
                      const Look& previous, const std::optional<Rect>& region = std::nullopt);

// Whether a picture's raster can be made at another exposure: it holds float samples.
bool exposable(const Image& img);

}  // namespace glimm
