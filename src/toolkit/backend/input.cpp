// GLFW input to the window's objects: keys to the typed-key handler, to the
// open file dialog's own keyboard or to the focused dialog control, pointer
// and wheel to the widget under the pointer, drops to the drop handler.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "toolkit/backend/backend.h"
#include "toolkit/backend/keys.h"
#include "toolkit/text.h"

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

// Each event is handed to the deferred input as one closure: our handling,
// then ImGui's own callback (ImGui installs none itself, so that both are
// held back together while the window is busy). Anything that depends on
// when the event came (the pointer position, Shift) is read on arrival.
void onCursorPos(GLFWwindow*, double x, double y) {
  state().wake();
  state().pointer = {static_cast<float>(x), static_cast<float>(y)};
  state().input.Arrive([x, y] {
    const ImVec2 p{static_cast<float>(x), static_cast<float>(y)};
    dragTo(p);
    pointerMoved(p);
  });
}

void onCursorEnter(GLFWwindow* win, int entered) {
  state().wake();
  state().input.Arrive([win, entered] {
    if (!entered) pointerLeft();
    ImGui_ImplGlfw_CursorEnterCallback(win, entered);
  });
}

void onMouseButton(GLFWwindow* win, int button, int action, int mods) {
  state().wake();
  // Where the pointer was when the button went: the server's pointer may
  // have moved on already.
  state().input.Arrive([=, p = state().pointer] {
    if (button == GLFW_MOUSE_BUTTON_LEFT) leftButton(p, action == GLFW_PRESS);
    if (button == GLFW_MOUSE_BUTTON_RIGHT) rightButton(p, action == GLFW_PRESS);
    ImGui_ImplGlfw_MouseButtonCallback(win, button, action, mods);
  });
}

void onScroll(GLFWwindow* win, double dx, double dy) {
  state().wake();
  const bool shift =
      glfwGetKey(win, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS || glfwGetKey(win, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
  // Where the pointer was at the step: the server's pointer may have moved on
  // by the time a busy window reads this event.
  state().input.Arrive([win, p = state().pointer, dx, dy, shift] {
    wheel(p, dx, dy, shift);
    ImGui_ImplGlfw_ScrollCallback(win, dx, dy);
  });
}

// The dialog standing on top; null when none is open.
std::shared_ptr<Dialog> topDialog() {
  const auto ds = StandingDialogs(*state().window);
  return ds.empty() ? nullptr : ds.back();
}

// The file dialog on top, which takes keys itself; null when another kind
// of dialog (or none) is on top.
FileOpenDialog* topFileDialog() { return dynamic_cast<FileOpenDialog*>(topDialog().get()); }

bool closesMessage(int key) {
  return key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER || key == GLFW_KEY_ESCAPE || key == GLFW_KEY_SPACE;
}

std::optional<DialogKey> dialogKey(int key, int mods) {
  switch (key) {
    case GLFW_KEY_TAB: return mods & GLFW_MOD_SHIFT ? DialogKey::BackTab : DialogKey::Tab;
    case GLFW_KEY_UP: return DialogKey::Up;
    case GLFW_KEY_DOWN: return DialogKey::Down;
    case GLFW_KEY_PAGE_UP: return DialogKey::PageUp;
    case GLFW_KEY_PAGE_DOWN: return DialogKey::PageDown;
    case GLFW_KEY_HOME: return DialogKey::Home;
    case GLFW_KEY_END: return DialogKey::End;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return DialogKey::Enter;
    case GLFW_KEY_BACKSPACE: return DialogKey::Backspace;
    case GLFW_KEY_ESCAPE: return DialogKey::Escape;
    case GLFW_KEY_SPACE: return DialogKey::Space;
    default: return std::nullopt;
  }
}

}  // namespace

void keyInput(int key, int scancode, int action, int mods) {
  State& s = state();
  if (action == GLFW_RELEASE) {
    s.handlerKeys.erase(key);
    s.closingKeys.erase(key);
  }
  // Return, Escape or Space close the message dialog on top, whatever holds
  // the focus. The key is the dialog's until released: its repeats close no
  // next dialog and reach neither the handler nor ImGui.
  if (s.closingKeys.count(key)) return;
  if (action == GLFW_PRESS && closesMessage(key) && !(mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)))
    if (auto top = topDialog(); auto* m = dynamic_cast<MessageDialog*>(top.get())) {
      s.closingKeys.insert(key);
      s.handlerKeys.insert(key);
      m->Press();
      return;
    }
  // A press that is neither a shortcut nor a release may be the file dialog's.
  FileOpenDialog* fd = topFileDialog();
  if (fd && routeKey(key, action, mods, true) == KeyRoute::Focus) {
    // Enter in the path field goes through the field, so that characters
    // typed just before it are in the text it takes (see its Draw). Taken
    // keys are hidden from ImGui while held, like the handler's.
    auto k = dialogKey(key, mods);
    if (k == DialogKey::Enter && fd->Focus() == DialogFocus::Path) k.reset();
    if (k && fd->Key(*k)) {
      s.handlerKeys.insert(key);
      return;
    }
  }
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

namespace {

void onKey(GLFWwindow* win, int k, int scancode, int action, int mods) {
  state().wake();
  state().input.Arrive([=] {
    keyInput(k, scancode, action, mods);
    ImGui_ImplGlfw_KeyCallback(win, k, scancode, action, mods);
  });
}

// Typed characters: the file dialog's list searches with them; the text
// field gets them through ImGui.
void onChar(GLFWwindow* win, unsigned c) {
  state().wake();
  state().input.Arrive([win, c] {
    if (FileOpenDialog* fd = topFileDialog(); fd && fd->Focus() == DialogFocus::List)
      fd->Type(EncodeUtf8(c), FileOpenDialog::Clock::now());
    ImGui_ImplGlfw_CharCallback(win, c);
  });
}

void onDrop(GLFWwindow*, int count, const char** paths) {
  State& s = state();
  s.wake();
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  const ImVec2 p = cursor();
  const ImVec2 k = s.fbScale();
  s.input.Arrive([at = Position{p.x * k.x, p.y * k.y}, uris = fileURIs(std::vector<std::string>(paths, paths + count),
                                                                       cwd)] { state().window->Drop(at, uris); });
}

void onFocus(GLFWwindow* win, int focused) {
  state().wake();
  ImGui_ImplGlfw_WindowFocusCallback(win, focused);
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

void leftButton(ImVec2 p, bool pressed) {
  State& s = state();
  s.dragged.reset();
  if (!pressed) return;
  const Placed* w = widgetAt(p);
  if (!w) return;
  if (auto* pressable = dynamic_cast<Pressable*>(w->widget)) pressable->Pressed({local(*w, p)});
  if (!dynamic_cast<Draggable*>(w->widget)) return;
  s.dragged = w->object;
  s.dragAt = p;
}

namespace {

// Where the widget held by `held` is placed; none (and the hold dropped)
// when it has left the window (a new image opened meanwhile).
const Placed* stillPlaced(std::weak_ptr<CanvasObject>& held) {
  auto obj = held.lock();
  if (!obj) return nullptr;
  const auto& placed = state().placed;
  auto it = std::find_if(placed.begin(), placed.end(), [&](const Placed& pl) { return pl.object.lock() == obj; });
  if (it != placed.end()) return &*it;
  held.reset();
  return nullptr;
}

}  // namespace

void rightButton(ImVec2 p, bool pressed) {
  State& s = state();
  if (!pressed) {
    if (const Placed* w = stillPlaced(s.rightDragged))
      dynamic_cast<RightDraggable*>(w->widget)->RightReleased({local(*w, p)});
    s.rightDragged.reset();
    return;
  }
  const Placed* w = widgetAt(p);
  auto* rd = w ? dynamic_cast<RightDraggable*>(w->widget) : nullptr;
  if (!rd) return;
  s.rightDragged = w->object;
  s.rightAt = p;
  rd->RightPressed({local(*w, p)});
}

void dragTo(ImVec2 p) {
  State& s = state();
  const ImVec2 k = s.fbScale();
  if (const Placed* w = stillPlaced(s.rightDragged)) {
    dynamic_cast<RightDraggable*>(w->widget)->RightDragged(
        {local(*w, p), (p.x - s.rightAt.x) * k.x, (p.y - s.rightAt.y) * k.y});
    s.rightAt = p;
  }
  if (const Placed* w = stillPlaced(s.dragged)) {
    dynamic_cast<Draggable*>(w->widget)->Dragged({local(*w, p), (p.x - s.dragAt.x) * k.x, (p.y - s.dragAt.y) * k.y});
    s.dragAt = p;
  }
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
  glfwSetMouseButtonCallback(w, onMouseButton);
  glfwSetScrollCallback(w, onScroll);
  glfwSetKeyCallback(w, onKey);
  glfwSetCharCallback(w, onChar);
  glfwSetDropCallback(w, onDrop);
  glfwSetWindowFocusCallback(w, onFocus);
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
  if (FileOpenDialog* fd = topFileDialog()) return fd->Focus() != DialogFocus::None;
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
