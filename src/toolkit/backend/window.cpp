// The event loop: one GLFW window with an OpenGL context, drawn with ImGui on
// demand. With nothing to do the loop sleeps in glfwWaitEvents; input wakes
// it for a few frames (ImGui settles its own state over two or three), and a
// refreshed raster for one.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cmath>
#include <cstdlib>

#include "toolkit/backend/backend.h"
#include "toolkit/text.h"

namespace tk {
namespace backend {
namespace {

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

// Follows changes made by the handlers: title, size, minimum size.
void syncWindow(Window& win) {
  State& s = state();
  if (win.Title() != s.shownTitle) {
    s.shownTitle = win.Title();
    // X takes the title as UTF-8 on one line; the name in it may be neither.
    glfwSetWindowTitle(s.glfw, DisplayText(s.shownTitle).c_str());
  }
  Size min = win.Content() ? win.Content()->MinSize() : Size{};
  if (min != s.minSize) {
    s.minSize = min;
    glfwSetWindowSizeLimits(s.glfw, std::max(1, static_cast<int>(std::ceil(min.w))),
                            std::max(1, static_cast<int>(std::ceil(min.h))), GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
}

void frame(Window& win) {
  State& s = state();
  syncWindow(win);
  coverText(win);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  prepareInput();
  ImGui::NewFrame();
  drawContent();
  drawDialogs();
  ImGui::Render();
  int fw, fh;
  glfwGetFramebufferSize(s.glfw, &fw, &fh);
  glViewport(0, 0, fw, fh);
  glClearColor(23 / 255.f, 23 / 255.f, 24 / 255.f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(s.glfw);
  releaseTextures(false);
}

void silent(int, const char*) {}

}  // namespace
}  // namespace backend

void Window::ShowAndRun() {
  using namespace backend;
  glfwSetErrorCallback(silent);
  // The program writes nothing, and that includes the GL driver's on-disk
  // shader cache (Mesa's under ~/.cache, NVIDIA's under ~/.nv).
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("__GL_SHADER_DISK_CACHE", "0", 0);
  if (!glfwInit()) return;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  // WM_CLASS, which the desktop entry's StartupWMClass names.
  glfwWindowHintString(GLFW_X11_CLASS_NAME, appId_.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, appId_.c_str());
  GLFWwindow* w = glfwCreateWindow(static_cast<int>(size_.w), static_cast<int>(size_.h), DisplayText(title_).c_str(),
                                   nullptr, nullptr);
  if (!w) {
    glfwTerminate();
    return;
  }
  State& s = state();
  s = State{};
  s.glfw = w;
  s.window = this;
  s.shownTitle = title_;
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);
  setIcon(w, icon_);

  // Sizes are given in units of the content scale (Xft.dpi / 96 on X11), so
  // text keeps its proportion to the window on a HiDPI screen.
  float xs = 1, ys = 1;
  glfwGetWindowContentScale(w, &xs, &ys);
  theme::setScale(xs);
  const auto pixels = [](Size sz) {
    return std::pair{static_cast<int>(std::lround(sz.w * theme::scale())), static_cast<int>(std::lround(sz.h * theme::scale()))};
  };
  glfwSetWindowSize(w, pixels(size_).first, pixels(size_).second);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the program writes nothing
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  // Stacked dialogs must not show through each other.
  ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w = 1.0f;
  ImGui::GetStyle().ScaleAllSizes(theme::scale());
  loadFonts();
  installCallbacks(w);  // before ImGui's, which chain to them
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  frame(*this);
  glfwShowWindow(w);
  s.wake();
  Size shownSize = size_;
  while (!glfwWindowShouldClose(w)) {
    // Sleep when there is nothing to draw, or nowhere to draw it.
    if (glfwGetWindowAttrib(w, GLFW_ICONIFIED) || (s.pendingFrames <= 0 && !anyDirty())) {
      // A text field's cursor blinks; otherwise sleep until input.
      if (io.WantTextInput)
        glfwWaitEventsTimeout(0.5);
      else
        glfwWaitEvents();
      s.wake(1);
    } else {
      glfwPollEvents();
    }
    if (glfwGetWindowAttrib(w, GLFW_ICONIFIED)) {
      s.pendingFrames = 0;  // nothing to show; a swap might block until restored
      continue;
    }
    if (size_ != shownSize) {
      shownSize = size_;
      glfwSetWindowSize(w, pixels(size_).first, pixels(size_).second);
    }
    frame(*this);
    --s.pendingFrames;
  }

  releaseTextures(true);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(w);
  glfwTerminate();
  theme::setMeasure(nullptr);
  s = State{};
}

}  // namespace tk
