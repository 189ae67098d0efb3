#pragma once
// Key names and key delivery, from GLFW's key codes (GLFW_KEY_*, GLFW_MOD_*,
// GLFW_PRESS...), kept apart from the event loop so they are testable.
#include <string>

namespace tk {

// The name of a key. Digits come by position (main row and keypad, whatever
// Num Lock), cursor keys by direction, keys of the main character block by
// `layoutChar` -- what the active layout types with the key unshifted
// (glfwGetKeyName; may be null) -- with letters upper-cased and only
// ' * + , - . / ; = [ \ ] ` kept; other characters give "". Keypad operators
// give their own character; other keys are named ("Space", "Return", "F1").
std::string keyName(int key, const char* layoutChar);

enum class KeyRoute {
  Drop,     // a release or a shortcut: not the handler's (a focused text field may use it)
  Focus,    // the control holding the keyboard focus (or focus movement)
  Handler,  // the window's typed-key handler
};

// Where a key event goes. Ctrl, Alt or Super make a shortcut, so does Shift
// with Insert or Delete; Tab always moves the focus.
KeyRoute routeKey(int key, int action, int mods, bool controlFocused);

}  // namespace tk
