#pragma once
// Internal to the backend (the files beside this one): the state of the running window
// shared by the event loop, the input callbacks and the drawing code.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "toolkit/backend/deferred.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialog.h"
#include "toolkit/theme.h"
#include "toolkit/widgets.h"
#include "toolkit/window.h"

namespace tk::backend {

// A widget placed on screen by the last frame, in window units.
struct Placed {
  std::weak_ptr<CanvasObject> object;
  Widget* widget;
  ImVec2 min, max;
};

struct Texture {
  unsigned id = 0;
  int w = 0, h = 0;
  bool used = false;  // drawn by the current frame
  // The pixels uploaded, while this frame is drawn (for drawOnCpu): the
  // raster's frame, or the scaled picture kept here.
  const glimm::Image* pixels = nullptr;
  glimm::Image scaled;
  // Sized, but its pixels not given to OpenGL yet: frames drawn on the CPU
  // read them where they are (sendStale).
  bool stale = false;
};

// A font file whose glyphs join the text fonts: those in ranges (pairs of
// first and last code point, 0-terminated, as ImGui takes them).
struct FallbackFace {
  std::string file;
  int index = 0;  // the face within a collection
  std::vector<ImWchar> ranges;
};

struct State {
  GLFWwindow* glfw = nullptr;
  Window* window = nullptr;
  int pendingFrames = 0;  // frames still to draw after input; ImGui settles in a few
  bool glDrawn = false;   // OpenGL has drawn a frame (until then frames are drawn on the CPU)

  // Input.
  std::vector<Placed> placed;
  std::weak_ptr<CanvasObject> hovered;
  ImVec2 pointer;                            // the last pointer position GLFW reported
  std::weak_ptr<CanvasObject> dragged;       // the widget a left-button drag began on
  ImVec2 dragAt;                             // where the pointer was at its last step
  std::weak_ptr<CanvasObject> rightDragged;  // the widget the right button went down on
  ImVec2 rightAt;                            // where the pointer was at its last step
  std::set<int> handlerKeys;                 // held keys that went to the handler: hidden from ImGui
  std::set<int> closingKeys;                 // held keys that closed a message dialog: taken by nothing else
  std::set<int> justPressed;                 // pressed since the last frame: shown to ImGui for one frame
  std::vector<int> forcedDown;
  std::vector<ImVec4> dialogRects;  // x0, y0, x1, y1 of each dialog drawn last frame
  std::vector<const Dialog*> drawnDialogs;
  bool pickFirstControl = false;  // Tab found no control to focus in the top dialog
  DeferredInput input;            // held back while busy
  bool inFrame = false;           // between NewFrame and Render: a dialog's action may run then

  // Drawing.
  std::map<theme::Face, std::string> facePaths;  // "" where the face was not found
  std::map<theme::Face, std::map<float, ImFont*>> fonts;
  std::vector<FallbackFace> fallbacks;
  std::unordered_set<uint64_t> glyphsChecked;         // face << 32 | code point
  std::set<char32_t> glyphsWanted;                    // lacking in a text font, to be looked for before the next frame
  std::set<char32_t> glyphsNowhere;                   // no installed face has them: the replacement mark stands in
  std::map<const Dialog*, uint64_t> listingsChecked;  // file dialogs' listings already looked through
  std::map<const void*, Texture> textures;
  std::string shownTitle;
  Size shownSize;
  Size minSize{-1, -1};
  bool fullScreen = false;
  uint64_t clipboardSerial = 0;  // the window's clipboard text last offered
  int windowed[4] = {};          // x, y, width and height before full screen

  void wake(int frames = 3) { pendingFrames = std::max(pendingFrames, frames); }
  ImFont* font(theme::Face face, float px) const;
  ImVec2 fbScale() const;
};

State& state();

// Fonts through fontconfig at the theme's scale, built into atlas; runs on
// any thread before the ImGui context exists.
void loadFonts(ImFontAtlas& atlas);
// Adds the fonts to atlas: the base faces, and the text fonts merged with the
// fallback faces found so far.
void addFonts(ImFontAtlas& atlas);
// Once the context exists: the default font and the layout's text measure.
void useFonts();
// Text about to be drawn in face: code points its font lacks are wanted.
void needGlyphs(const std::string& shown, theme::Face face);
// Between frames: looks through what the next frame shows and, when glyphs
// are wanted, finds faces that have them and builds the atlas again.
void coverText(const Window& win);
// Input callbacks, which also feed ImGui (its backend installs none).
void installCallbacks(GLFWwindow* w);
// Before ImGui::NewFrame: keys shown to ImGui, focus bookkeeping.
void prepareInput();
// A key event as GLFW reports it (the key callback's work; also the test
// seam): to the message or file dialog on top, the focused control or the
// typed-key handler.
void keyInput(int key, int scancode, int action, int mods);
// Pointer input at p in window units: hover events go to the widget under
// the pointer, in its own device pixels; over a dialog's window the pointer
// has left it. A wheel step (GLFW's offsets: +1 away from the user) goes to
// the scrollable widget under the pointer.
void pointerMoved(ImVec2 p);
void pointerLeft();
void wheel(ImVec2 p, double dx, double dy, bool shift);
// The left button: a press goes to a pressable widget under the pointer, and
// over a draggable one starts a drag, which each pointer move steps (before
// its hover event) until the release.
void leftButton(ImVec2 p, bool pressed);
// The right button likewise, to a widget that follows it: the press, each
// move while held, the release.
void rightButton(ImVec2 p, bool pressed);
void dragTo(ImVec2 p);
// Whether a control of an open dialog holds the keyboard focus.
bool controlFocused();
// What Tab does over a dialog whose controls are unfocused: the keyboard
// focus shows on its first control, which Space or Enter then activates.
void focusTopDialog();
// The window's content and dialogs for one frame.
void drawContent();  // and the window's overlay over it
void drawDialogs();
// The bodies of the two kinds of dialog, inside their modal window.
void drawMessage(MessageDialog& d);
void drawFileDialog(FileOpenDialog& d);
// The progress bar over the status bar: the filled width it shows for a
// fraction (a new frame is due when that changes), and the bar itself.
float progressWidth(float fraction);
void drawProgress(float fraction);
// Gives OpenGL the pixels of the textures this frame draws that it does not
// hold yet (upload, draw.cpp); before the frame's draw data is rendered.
void sendStale();
void releaseTextures(bool all);
// Draws dd straight onto the window (fw x fh pixels, cleared to clear) on the
// CPU, without OpenGL; false when dd holds anything but axis-aligned textured
// rectangles or the window's visual is not plain 8-bit true colour. A frame
// that fails part way is drawn again as usual (first_frame.cpp).
bool drawOnCpu(ImDrawData* dd, GLFWwindow* window, int fw, int fh, const float clear[3]);
// Its composing: rows [top, top + rows) of the frame, fw pixels wide, into
// strip as RGBA.
bool composeOnCpu(ImDrawData* dd, int fw, const float clear[3], uint8_t* strip, int top, int rows);

// The X root window's _ICC_PROFILE (screen 0), read once on its own
// connection; empty when there is none (display_profile.cpp).
const std::vector<uint8_t>& rootProfile();

}  // namespace tk::backend
