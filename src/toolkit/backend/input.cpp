// GLFW input to the window's objects: keys to the typed-key handler or to the
// focused dialog control, pointer and wheel to the widget under the pointer,
// drops to the drop handler.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <system_error>

#include "toolkit/backend/backend.h"
#include "toolkit/backend/keys.h"

namespace tk::backend {
namespace {

ImVec2 cursor() {
  double x, y;
  glfwGetCursorPos(state().glfw, &x, &y);
  return {static_cast<float>(x), static_cast<float>(y)};
}

bool overDialog(ImVec2 p) {
  for (const ImVec4& r : state().dialogRects)
    if (p.x >= r.x && p.y >= r.y && p.x < r.z && p.y < r.w) return true;
  return false;
}

// The topmost widget under p that is still in the window, or none over a
// dialog's own window.
const Placed* widgetAt(ImVec2 p) {
  if (overDialog(p)) return nullptr;
  const auto& placed = state().placed;
  for (auto it = placed.rbegin(); it != placed.rend(); ++it)
    if (!it->object.expired() && p.x >= it->min.x && p.y >= it->min.y && p.x < it->max.x && p.y < it->max.y)
      return &*it;
  return nullptr;
}

// The position relative to the widget, in device pixels.
Position local(const Placed& w, ImVec2 p) {
  const ImVec2 k = state().fbScale();
  return {(p.x - w.min.x) * k.x, (p.y - w.min.y) * k.y};
}

void onCursorPos(GLFWwindow*, double x, double y) {
  state().wake();
  pointerMoved({static_cast<float>(x), static_cast<float>(y)});
}

void onCursorEnter(GLFWwindow*, int entered) {
  state().wake();
  if (!entered) pointerLeft();
}

void onScroll(GLFWwindow* win, double dx, double dy) {
  state().wake();
  const bool shift =
      glfwGetKey(win, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS || glfwGetKey(win, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
  wheel(cursor(), dx, dy, shift);
}

void onKey(GLFWwindow*, int key, int scancode, int action, int mods) {
  State& s = state();
  s.wake();
  if (action == GLFW_RELEASE) s.handlerKeys.erase(key);
  const bool focused = controlFocused();
  switch (routeKey(key, action, mods, focused)) {
    case KeyRoute::Handler:
      s.handlerKeys.insert(key);
      s.window->TypeKey({keyName(key, glfwGetKeyName(key, scancode))});
      break;
    case KeyRoute::Focus:
      if (action == GLFW_PRESS) {
        s.justPressed.insert(key);
        if (key == GLFW_KEY_TAB && !focused && !s.window->Dialogs().empty()) focusTopDialog();
      }
      break;
    case KeyRoute::Drop:
      if (action == GLFW_PRESS) s.justPressed.insert(key);
      break;
  }
}

void onDrop(GLFWwindow*, int count, const char** paths) {
  State& s = state();
  s.wake();
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  std::vector<std::string> list(paths, paths + count);
  const ImVec2 p = cursor();
  const ImVec2 k = s.fbScale();
  s.window->Drop({p.x * k.x, p.y * k.y}, fileURIs(list, cwd));
}

void onRefresh(GLFWwindow*) { state().wake(1); }
void onFramebufferSize(GLFWwindow*, int, int) { state().wake(); }

}  // namespace

void pointerLeft() {
  State& s = state();
  if (auto h = s.hovered.lock())
    if (auto* hv = dynamic_cast<Hoverable*>(h.get())) hv->MouseOut();
  s.hovered.reset();
}

void pointerMoved(ImVec2 p) {
  State& s = state();
  const Placed* w = widgetAt(p);
  auto* hv = w ? dynamic_cast<Hoverable*>(w->widget) : nullptr;
  if (!hv) {
    pointerLeft();
    return;
  }
  auto obj = w->object.lock();
  if (s.hovered.lock() == obj) {
    hv->MouseMoved({local(*w, p)});
    return;
  }
  pointerLeft();
  s.hovered = obj;
  hv->MouseIn({local(*w, p)});
}

void wheel(ImVec2 p, double dx, double dy, bool shift) {
  // Shift turns a vertical step into a horizontal one.
  if (shift && dx == 0) {
    dx = dy;
    dy = 0;
  }
  const Placed* w = widgetAt(p);
  if (auto* sc = w ? dynamic_cast<Scrollable*>(w->widget) : nullptr)
    sc->Scrolled({local(*w, p), static_cast<float>(dx), static_cast<float>(dy)});
}

void installCallbacks(GLFWwindow* w) {
  glfwSetCursorPosCallback(w, onCursorPos);
  glfwSetCursorEnterCallback(w, onCursorEnter);
  glfwSetScrollCallback(w, onScroll);
  glfwSetKeyCallback(w, onKey);
  glfwSetDropCallback(w, onDrop);
  glfwSetWindowRefreshCallback(w, onRefresh);
  glfwSetFramebufferSizeCallback(w, onFramebufferSize);
}

void focusTopDialog() {
  ImGuiContext& g = *GImGui;
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
  // No control chosen yet (the dialog below the top one just closed, say):
  // the next frame picks the first.
  if (g.NavId == 0) state().pickFirstControl = true;
}

bool controlFocused() {
  if (state().window->Dialogs().empty() || !GImGui) return false;
  ImGuiContext& g = *GImGui;
  if (ImGui::GetIO().WantTextInput) return true;            // a text field is being edited
  if (g.NavId != 0 && !g.NavDisableHighlight) return true;  // the keyboard focus shows on a control
  // A list or other child window clicked into keeps the keys.
  return g.NavWindow && (g.NavWindow->Flags & ImGuiWindowFlags_ChildWindow);
}

void prepareInput() {
  State& s = state();
  ImGuiIO& io = ImGui::GetIO();
  // A press and its release can come within one frame; ImGui only samples
  // the key state, so show each press for one frame.
  for (int k : s.forcedDown)
    if (k >= 0 && k < IM_ARRAYSIZE(io.KeysDown))
      io.KeysDown[k] = glfwGetKey(s.glfw, k) == GLFW_PRESS && !s.handlerKeys.count(k);
  s.forcedDown.assign(s.justPressed.begin(), s.justPressed.end());
  for (int k : s.justPressed)
    if (k >= 0 && k < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[k] = true;
  s.justPressed.clear();
  // Keys that went to the handler are not ImGui's.
  for (int k : s.handlerKeys)
    if (k >= 0 && k < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[k] = false;
  // Enter activates the focused control, as Space does.
  if (io.KeysDown[GLFW_KEY_ENTER] || io.KeysDown[GLFW_KEY_KP_ENTER]) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

}  // namespace tk::backend
