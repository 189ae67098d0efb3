/*
 * Turns GLFW key codes into key names and decides where a key event goes. keyName tries its rules
 * in a fixed order: digits by position, then cursor and keypad operator keys, then function keys,
 * then keys of the main block through the layout's character, and last the named keys. A key that
 * matches no rule gives an empty string. routeKey stands apart: it drops releases and shortcuts
 * before choosing between the focused control and the handler.
 */
#include <GLFW/glfw3.h>

#include <cstring>

#include "toolkit/backend/keys.h"

namespace tk {
namespace {

// Only keys with no layout character are named here; any other code falls to the default.
const char* namedKey(int key) {
  switch (key) {
    case GLFW_KEY_SPACE: return "Space";
    case GLFW_KEY_ESCAPE: return "Escape";
    case GLFW_KEY_ENTER: return "Return";
    case GLFW_KEY_KP_ENTER: return "KP_Enter";
    case GLFW_KEY_TAB: return "Tab";
    case GLFW_KEY_BACKSPACE: return "BackSpace";
    case GLFW_KEY_INSERT: return "Insert";
    case GLFW_KEY_DELETE: return "Delete";
    case GLFW_KEY_PAGE_UP: return "Prior";
    case GLFW_KEY_PAGE_DOWN: return "Next";
    case GLFW_KEY_HOME: return "Home";
    case GLFW_KEY_END: return "End";
    case GLFW_KEY_LEFT_SHIFT: return "LeftShift";
    case GLFW_KEY_RIGHT_SHIFT: return "RightShift";
    case GLFW_KEY_LEFT_CONTROL: return "LeftControl";
    case GLFW_KEY_RIGHT_CONTROL: return "RightControl";
    case GLFW_KEY_LEFT_ALT: return "LeftAlt";
    case GLFW_KEY_RIGHT_ALT: return "RightAlt";
    case GLFW_KEY_LEFT_SUPER: return "LeftSuper";
    case GLFW_KEY_RIGHT_SUPER: return "RightSuper";
    case GLFW_KEY_MENU: return "Menu";
    case GLFW_KEY_PRINT_SCREEN: return "Print";
    default: return "";
  }
}

// The ranges rely on GLFW's codes being contiguous, e.g. COMMA to SLASH takes in comma, minus,
// period and slash.
bool mainBlockChar(int key) {
  return (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || key == GLFW_KEY_APOSTROPHE ||
         (key >= GLFW_KEY_COMMA && key <= GLFW_KEY_SLASH) || key == GLFW_KEY_SEMICOLON || key == GLFW_KEY_EQUAL ||
         (key >= GLFW_KEY_LEFT_BRACKET && key <= GLFW_KEY_RIGHT_BRACKET) || key == GLFW_KEY_GRAVE_ACCENT ||
         key == GLFW_KEY_WORLD_1 || key == GLFW_KEY_WORLD_2;
}

std::string fromLayout(const char* c) {
  // Only a one-byte string counts, so a multi-byte UTF-8 character such as an accented letter
  // gives "".
  if (!c || std::strlen(c) != 1) return "";
  const char ch = c[0];
  // Shifts lower case to upper by offset, e.g. 'q' gives "Q".
  if (ch >= 'a' && ch <= 'z') return std::string(1, static_cast<char>(ch - 'a' + 'A'));
  if (ch >= 'A' && ch <= 'Z') return std::string(1, ch);
  if (std::strchr("'*+,-./;=[\\]`", ch)) return std::string(1, ch);
  return "";
}

}  // namespace

std::string keyName(int key, const char* layoutChar) {
  // Offset from GLFW_KEY_0, so GLFW_KEY_7 gives "7" whatever the layout.
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return std::string(1, static_cast<char>('0' + key - GLFW_KEY_0));
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) return std::string(1, static_cast<char>('0' + key - GLFW_KEY_KP_0));
  switch (key) {
    case GLFW_KEY_UP: return "Up";
    case GLFW_KEY_DOWN: return "Down";
    case GLFW_KEY_LEFT: return "Left";
    case GLFW_KEY_RIGHT: return "Right";
    case GLFW_KEY_KP_ADD: return "+";
    case GLFW_KEY_KP_SUBTRACT: return "-";
    case GLFW_KEY_KP_EQUAL: return "=";
    case GLFW_KEY_KP_MULTIPLY: return "*";
    case GLFW_KEY_KP_DIVIDE: return "/";
    case GLFW_KEY_KP_DECIMAL: return ".";
  }
  // For example, GLFW_KEY_F12 is 11 past F1 and gives "F12".
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) {
    // Appended rather than "F" + ...: GCC 12 warns falsely (-Wrestrict) on
    // inserting a literal in front of a temporary string.
    std::string name = "F";
    name += std::to_string(key - GLFW_KEY_F1 + 1);
    return name;
  }
  // A main-block key never reaches namedKey, so an unusable layout character leaves it with "".
  if (mainBlockChar(key)) return fromLayout(layoutChar);
  return namedKey(key);
}

KeyRoute routeKey(int key, int action, int mods, bool controlFocused) {
  if (action == GLFW_RELEASE) return KeyRoute::Drop;
  // Shift alone is not a shortcut, so shifted keys still go on to focus or the handler.
  if (mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) return KeyRoute::Drop;
  if ((mods & GLFW_MOD_SHIFT) && (key == GLFW_KEY_INSERT || key == GLFW_KEY_DELETE)) return KeyRoute::Drop;
  // Tab is tested before controlFocused, so it goes to Focus even when no control holds the focus.
  if (key == GLFW_KEY_TAB || controlFocused) return KeyRoute::Focus;
  return KeyRoute::Handler;
}

}  // namespace tk
