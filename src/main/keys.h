#pragma once
// The commands, in one table: what each key does in the window, and what the
// key lists say about it (the list H shows over the image, the manual page's
// KEYS, POINTER AND WHEEL and DROPS sections and the README's list, which a
// test holds to this table). Pointer and drop entries are listed here too, with
// no key, so every list names every command.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/shell.h"
#include "viewer/steps.h"

namespace glimm {

// When the need is not met, the key does nothing and says nothing.
enum class Needs { Nothing, Viewer, TwoPaths };

// Where the key lists put an entry; the manual's section is the title in capitals.
enum class Section { Keys, Pointer, Drops };
std::string_view sectionTitle(Section s);

// One row: a key and its operation, or a pointer or drop entry (no key). Rows
// that share a tag are one entry of the key lists, whose text is on the first.
struct Command {
  Section section;
  std::string_view tag;   // the entry's name in the key lists: "+/=", "Arrow keys", "Mouse wheel"
  std::string_view text;  // what it does, one line; empty on an entry's later rows
  std::string_view key;   // the key name handleKey matches; empty for pointer and drop entries
  Needs needs = Needs::Nothing;
  void (Glimmer::*onViewer)() = nullptr;
  void (Shell::*onShell)() = nullptr;
  // A mode's key: the options one press sets (steps.h).
  OptionStep step = nullptr;
  // A flag whose new value is saved at once, read back through its accessor,
  // so whatever opens next starts with it. The modes' options are saved
  // after every key.
  bool Shell::*saved = nullptr;
  bool (Glimmer::*flag)() const = nullptr;
};

std::span<const Command> commandTable();

// The key lists' entries in table order: one per tag, with its section and text.
struct KeyListEntry {
  Section section;
  std::string_view tag, text;
};
std::vector<KeyListEntry> keyListEntries();

}  // namespace glimm
