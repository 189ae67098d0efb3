// The event loop: one GLFW window with an OpenGL context, drawn with ImGui on
// demand. With nothing to do the loop sleeps in glfwWaitEvents; input wakes
// it for a few frames (ImGui settles its own state over two or three), and a
// refreshed raster for one.
//
// Start-up runs side by side where it can: the fonts build on a thread of
// their own from ConnectDisplay on, and work handed to RunBusy before the
// window is shown (the first image) runs on a worker while this thread
// creates the window and its context (loading the GL driver). Until OpenGL
// has drawn a frame, frames are drawn on the CPU and put up without it
// (first_frame.cpp): the first picture, and the progress shown before it
// when the first image takes long.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "toolkit/backend/backend.h"
#include "toolkit/backend/glfw.h"
#include "toolkit/text.h"

namespace tk {
namespace backend {
namespace {

// What ConnectDisplay starts and the opening of the window finishes.
struct Startup {
  bool connected = false;
  std::thread fonts;
  ImFontAtlas* atlas = nullptr;  // built by the fonts thread, owned here
  bool opened = false;           // the window exists (not necessarily shown)
  std::string failure;           // why it could not be created
};

Startup& startup() {
  static Startup s;
  return s;
}

void setIcon(GLFWwindow* w, const std::shared_ptr<const glimm::Image>& icon) {
  if (!icon || !icon->pixels.data()) return;
  // GLFW copies the pixels and does not write them.
  GLFWimage img{static_cast<int>(icon->width), static_cast<int>(icon->height),
                const_cast<unsigned char*>(icon->pixels.data())};
  glfwSetWindowIcon(w, 1, &img);
}

// Whether any raster in the content asked for a new frame.
bool anyDirty() {
  for (const Placed& p : state().placed) {
    if (p.object.expired()) continue;
    for (CanvasObject* o : p.widget->renderer()->Objects())
      if (auto* r = dynamic_cast<Raster*>(o); r && r->dirty()) return true;
  }
  return false;
}

std::pair<int, int> pixels(Size sz) {
  return {static_cast<int>(std::lround(sz.w * theme::scale())), static_cast<int>(std::lround(sz.h * theme::scale()))};
}

// Follows changes made by the handlers: title, full screen, clipboard, size,
// minimum size.
void syncWindow(Window& win) {
  State& s = state();
  if (win.Title() != s.shownTitle) {
    s.shownTitle = win.Title();
    // X takes the title as UTF-8 on one line; the name in it may be neither.
    glfwSetWindowTitle(s.glfw, DisplayText(s.shownTitle).c_str());
  }
  if (win.FullScreen() != s.fullScreen) {
    s.fullScreen = win.FullScreen();
    int* was = s.windowed;
    GLFWmonitor* m = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
    if (s.fullScreen && mode) {
      glfwGetWindowPos(s.glfw, &was[0], &was[1]);
      glfwGetWindowSize(s.glfw, &was[2], &was[3]);
      glfwSetWindowMonitor(s.glfw, m, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else if (!s.fullScreen && was[2] > 0) {
      glfwSetWindowMonitor(s.glfw, nullptr, was[0], was[1], was[2], was[3], GLFW_DONT_CARE);
    }
  }
  if (win.ClipboardSerial() != s.clipboardSerial) {
    s.clipboardSerial = win.ClipboardSerial();
    glfwSetClipboardString(s.glfw, win.Clipboard().c_str());
  }
  if (win.ContentSize() != s.shownSize) {
    s.shownSize = win.ContentSize();
    glfwSetWindowSize(s.glfw, pixels(s.shownSize).first, pixels(s.shownSize).second);
  }
  Size min = win.Content() ? win.Content()->MinSize() : Size{};
  if (min != s.minSize) {
    s.minSize = min;
    glfwSetWindowSizeLimits(s.glfw, std::max(1, static_cast<int>(std::ceil(min.w))),
                            std::max(1, static_cast<int>(std::ceil(min.h))), GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
}

const float kClear[3] = {23 / 255.f, 23 / 255.f, 24 / 255.f};

// Input for a frame: none while busy (it waits in the deferred queue).
void frameInput() {
  if (state().input.Busy()) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {-FLT_MAX, -FLT_MAX};
    for (bool& down : io.MouseDown) down = false;
  } else {
    prepareInput();
  }
}

// A frame drawn on the CPU when it can be (first_frame.cpp), as long as
// OpenGL has drawn none: OpenGL's first frame waits for the driver to compile
// shaders, which must not hold up the first picture, nor the progress shown
// while it loads. False when not drawn.
bool cpuFrame(Window& win, const glimm::Progress* progress = nullptr) {
  State& s = state();
  if (s.glDrawn || !win.Dialogs().empty()) return false;  // dialogs are not rectangles alone
  if (!s.input.Busy()) syncWindow(win);
  coverText(win);
  ImGui_ImplGlfw_NewFrame();
  frameInput();
  ImGui::NewFrame();
  drawContent();
  if (progress) drawProgress(static_cast<float>(progress->Get()));
  ImGui::Render();
  int fw, fh;
  glfwGetFramebufferSize(s.glfw, &fw, &fh);
  if (!drawOnCpu(ImGui::GetDrawData(), s.glfw, fw, fh, kClear)) return false;
  releaseTextures(false);
  return true;
}

// One frame. While busy it takes no input (that waits in the deferred queue)
// and, when progress is given, shows it over the status bar.
void frame(Window& win, const glimm::Progress* progress = nullptr) {
  State& s = state();
  if (!s.input.Busy()) syncWindow(win);
  coverText(win);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  frameInput();
  ImGui::NewFrame();
  s.inFrame = true;
  drawContent();
  if (progress) drawProgress(static_cast<float>(progress->Get()));
  drawDialogs();
  s.inFrame = false;
  sendStale();
  ImGui::Render();
  int fw, fh;
  glfwGetFramebufferSize(s.glfw, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(kClear[0], kClear[1], kClear[2], 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(s.glfw);
  s.glDrawn = true;
  releaseTextures(false);
}

void silent(int, const char*) {}

// Creates the window, hidden, with its context and ImGui, once the fonts are
// built. Returns false (and says why in Startup::failure) when there is no
// usable context.
bool openWindow(Window& win) {
  Startup& st = startup();
  st.opened = true;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  // WM_CLASS, which the desktop entry's StartupWMClass names.
  glfwWindowHintString(GLFW_X11_CLASS_NAME, win.AppId().c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, win.AppId().c_str());
  const auto [pw, ph] = pixels(win.ContentSize());
  // X takes the title as UTF-8 on one line; the name in it may be neither.
  GLFWwindow* w = glfwCreateWindow(pw, ph, DisplayText(win.Title()).c_str(), nullptr, nullptr);
  if (st.fonts.joinable()) st.fonts.join();
  if (!w) {
    st.failure = "no usable OpenGL 3.0 context";
    return false;
  }
  State& s = state();
  s.glfw = w;
  s.window = &win;
  s.shownTitle = win.Title();
  s.shownSize = win.ContentSize();
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext(st.atlas);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the program writes nothing
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  // Stacked dialogs must not show through each other.
  ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w = 1.0f;
  ImGui::GetStyle().ScaleAllSizes(theme::scale());
  useFonts();
  ImGui_ImplGlfw_InitForOpenGL(w, false);
  installCallbacks(w);
  ImGui_ImplOpenGL3_Init("#version 130");
  return true;
}

// The backend of the real window.
class Glfw : public Backend {
 public:
  std::string ConnectDisplay() override;
  std::string ShowAndRun(Window& win) override;
  void RunBusy(Window& win, const std::function<void()>& work, const glimm::Progress& progress) override;
  std::vector<uint8_t> DisplayProfile() override { return rootProfile(); }
  // Any thread may call it. Only while GLFW is up: what is posted before
  // waits for the loop, which looks for it before it first sleeps.
  void Wake() override {
    std::lock_guard lock(wakeLock);
    if (up) glfwPostEmptyEvent();
  }

 private:
  void terminate() {
    {
      std::lock_guard lock(wakeLock);
      up = false;
    }
    glfwTerminate();
  }
  // Whether GLFW is up, under wakeLock: Wake may come from another thread.
  std::mutex wakeLock;
  bool up = false;
};

}  // namespace

Backend& glfwBackend() {
  static Glfw glfw;
  return glfw;
}

namespace {

std::string Glfw::ConnectDisplay() {
  Startup& st = startup();
  if (st.connected) return {};
  glfwSetErrorCallback(silent);
  // The program writes nothing, and that includes the GL driver's on-disk
  // shader cache (Mesa's under ~/.cache, NVIDIA's under ~/.nv).
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("__GL_SHADER_DISK_CACHE", "0", 0);
  if (!glfwInit()) return "cannot open display";
  st.connected = true;
  {
    std::lock_guard lock(wakeLock);
    up = true;
  }
  // Sizes are given in units of the content scale (Xft.dpi / 96 on X11), so
  // text keeps its proportion to the window on a HiDPI screen.
  float xs = 1, ys = 1;
  if (GLFWmonitor* m = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(m, &xs, &ys);
  theme::setScale(xs);
  st.atlas = IM_NEW(ImFontAtlas)();
  st.fonts = std::thread([atlas = st.atlas] { loadFonts(*atlas); });
  return {};
}

void Glfw::RunBusy(Window& win, const std::function<void()>& work, const glimm::Progress& progress) {
  Startup& st = startup();
  State& s = state();
  const bool open = st.opened && s.window == &win && s.glfw;
  const bool opening = st.connected && !st.opened;
  // Work asked for by a dialog's action runs inside a frame, where no other
  // frame may start: it runs here and now.
  if ((!open && !opening) || s.inFrame) {
    work();
    return;
  }
  std::exception_ptr failed;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failed = std::current_exception();
    }
    done = true;
    glfwPostEmptyEvent();
  });
  const auto start = std::chrono::steady_clock::now();
  constexpr auto kProgressAfter = std::chrono::milliseconds(300);
  if (opening) {
    // The window is created while the work runs. It is shown with the
    // picture when the work is done by then; a longer load shows it at once,
    // empty but for the progress bar, so it can be watched and closed.
    openWindow(win);
    if (st.failure.empty()) {
      while (!done && std::chrono::steady_clock::now() - start < kProgressAfter)
        glfwWaitEventsTimeout(
            std::chrono::duration<double>(kProgressAfter - (std::chrono::steady_clock::now() - start)).count());
      if (!done) glfwShowWindow(s.glfw);
    }
  }
  if (!done && s.glfw && s.window == &win && glfwGetWindowAttrib(s.glfw, GLFW_VISIBLE)) {
    s.input.BeginBusy();
    float drawn = -1;  // the fraction on screen; -1 while no bar is shown
    while (!done) {
      const auto waited = std::chrono::steady_clock::now() - start;
      // Before the bar shows, sleep until it is due; then look at the
      // progress a few times a second.
      glfwWaitEventsTimeout(waited < kProgressAfter ? std::chrono::duration<double>(kProgressAfter - waited).count()
                                                    : 0.1);
      // The close button ends the program at once: there is nothing to save.
      if (glfwWindowShouldClose(s.glfw)) std::_Exit(0);
      if (done || glfwGetWindowAttrib(s.glfw, GLFW_ICONIFIED)) continue;
      const bool bar = std::chrono::steady_clock::now() - start >= kProgressAfter;
      const float f = bar ? progressWidth(static_cast<float>(progress.Get())) : -1;
      if (s.pendingFrames > 0 || anyDirty() || f != drawn) {
        if (!cpuFrame(win, bar ? &progress : nullptr)) frame(win, bar ? &progress : nullptr);
        drawn = f;
        s.pendingFrames = std::max(0, s.pendingFrames - 1);
      }
    }
    // The work's result takes one frame once OpenGL draws them (a frame
    // step while playing, many times a second); input held back meanwhile,
    // and OpenGL taking over from the first frame, settle over a few.
    s.wake(s.input.Pending() || !s.glDrawn ? 3 : 1);
    s.input.EndBusy();
  }
  worker.join();
  if (failed) std::rethrow_exception(failed);
}

std::string Glfw::ShowAndRun(Window& win) {
  if (std::string why = ConnectDisplay(); !why.empty()) return why;
  Startup& st = startup();
  if (!st.opened) openWindow(win);
  if (!st.failure.empty()) {
    terminate();
    return st.failure;
  }
  State& s = state();
  GLFWwindow* w = s.glfw;
  ImGuiIO& io = ImGui::GetIO();

  glfwShowWindow(w);
  if (!cpuFrame(win)) frame(win);
  s.wake();
  // The icon is for the window manager, not the picture: it goes once the
  // picture is up.
  setIcon(w, win.Icon());
  while (!glfwWindowShouldClose(w)) {
    // Sleep when there is nothing to draw, or nowhere to draw it.
    if (glfwGetWindowAttrib(w, GLFW_ICONIFIED) ||
        (s.pendingFrames <= 0 && !anyDirty() && !s.input.Pending() && !win.PostedPending())) {
      // A text field's cursor blinks; otherwise sleep until input.
      // A running timer bounds the sleep.
      double most = io.WantTextInput ? 0.5 : -1;
      if (win.TimerRunning()) {
        const double due = std::chrono::duration<double>(win.TimerDue() - std::chrono::steady_clock::now()).count();
        most = std::max(0.0, most < 0 ? due : std::min(most, due));
      }
      if (most >= 0)
        glfwWaitEventsTimeout(most);
      else
        glfwWaitEvents();
      s.wake(1);
    } else {
      glfwPollEvents();
    }
    win.FireTimerIfDue(std::chrono::steady_clock::now());
    win.RunPosted();
    // Input that came during a load, now that the load's result is drawn.
    s.input.Replay();
    if (glfwGetWindowAttrib(w, GLFW_ICONIFIED)) {
      s.pendingFrames = 0;  // nothing to show; a swap might block until restored
      continue;
    }
    frame(win);
    --s.pendingFrames;
  }

  releaseTextures(true);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  IM_DELETE(st.atlas);
  glfwDestroyWindow(w);
  terminate();
  theme::setMeasure(nullptr);
  s = State{};
  st = Startup{};
  return {};
}

}  // namespace
}  // namespace backend
}  // namespace tk
