/*
 * Maps each picked choice to a matrix and a range, steps through the choices, names them, and
 * remakes an image's colour from its planes. The remake copies img first, then rewrites the
 * raster, then copies alpha back, then rewrites any stored 16-bit samples.
 */
#include "viewer/matrix_choice.h"

#include "base/orientation.h"
#include "color/planes_rgb.h"
#include "viewer/plane_text.h"

namespace glimm {

namespace {

YCbCrMatrix matrixOf(MatrixChoice c) {
  switch (c) {
    case MatrixChoice::BT709Limited:
    case MatrixChoice::BT709Full: return YCbCrMatrix::BT709;
    case MatrixChoice::BT2020Limited:
    case MatrixChoice::BT2020Full: return YCbCrMatrix::BT2020NCL;
    // The default covers Stated as well as both BT.601 choices.
    default: return YCbCrMatrix::BT601;
  }
}

bool fullRangeOf(MatrixChoice c) {
  return c == MatrixChoice::BT601Full || c == MatrixChoice::BT709Full || c == MatrixChoice::BT2020Full;
}

}  // namespace

MatrixChoice nextMatrixChoice(MatrixChoice c) {
  // Relies on the enum's declared order: for example, BT601Limited (1) steps to BT601Full (2), and
  // only BT2020Full wraps round to Stated.
  return c == MatrixChoice::BT2020Full ? MatrixChoice::Stated : static_cast<MatrixChoice>(static_cast<uint8_t>(c) + 1);
}

std::string matrixChoiceText(MatrixChoice c) {
  if (c == MatrixChoice::Stated) return "as stated";
  return matrixName(matrixOf(c)) + (fullRangeOf(c) ? " full range" : " limited range");
}

Error convertPlanes(const Image& img, MatrixChoice c, Image& out) {
  // A copy of raster, samples and planes, whose colour is then made again.
  if (Error e = orientedCopy(img, 1, {}, out)) return e;
  out.written = img.written;
  planesToRaster(matrixOf(c), fullRangeOf(c), out);
  // Alpha is copied back from img's fourth byte of each pixel after the raster is remade, so the
  // picked matrix never changes transparency.
  if (img.samples.format.hasAlpha()) {
    for (int64_t y = 0; y < out.height; ++y) {
      const uint8_t* from = img.row(y);
      uint8_t* to = out.row(y);
      for (int64_t x = 0; x < out.width; ++x) to[x * 4 + 3] = from[x * 4 + 3];
    }
  }
  // Stored deeper samples are remade only when they are 16-bit integers; any other type refuses
  // the conversion, with out already holding the converted raster.
  if (out.samples.stored()) {
    if (out.samples.format.type != SampleType::U16) return Error("samples are not 16-bit integers");
    planesToSamples(matrixOf(c), fullRangeOf(c), out);
  }
  return Error();
}

}  // namespace glimm
