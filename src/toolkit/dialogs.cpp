#include "toolkit/dialogs.h"

#include <clocale>
#include <cwctype>

namespace tk {

Dialog::Dialog(std::string title, Window& parent) : title_(std::move(title)), parent_(parent) {}

Dialog::~Dialog() = default;

void Dialog::Show() {
  if (shown_) return;
  shown_ = true;
  parent_.AddDialog(shared_from_this());
}

void Dialog::Close() {
  if (!shown_) return;
  auto keep = shared_from_this();  // the window's list may hold the last reference
  shown_ = false;
  parent_.RemoveDialog(this);
  OnClosed();
}

MessageDialog::MessageDialog(std::string title, std::string message, std::string button, Window& parent)
    : Dialog(std::move(title), parent), message_(std::move(message)), button_(std::move(button)) {}

namespace {

// Decodes the UTF-8 sequence at the start of s; 0 bytes when it is not valid.
size_t decodeFirst(const std::string& s, char32_t& cp) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Upper case by Unicode's simple mapping, whatever the process locale.
char32_t toUpper(char32_t cp) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
  return cp >= U'a' && cp <= U'z' ? cp - 32 : cp;
}

}  // namespace

std::string capitalizeFirst(const std::string& message) {
  char32_t cp = 0;
  const size_t n = decodeFirst(message, cp);
  if (n == 0) return message;  // empty, or not valid UTF-8: left as it is
  return encode(toUpper(cp)) + message.substr(n);
}

void ShowError(const std::string& message, Window& parent) {
  std::make_shared<MessageDialog>("Error", capitalizeFirst(message), "OK", parent)->Show();
}

void ShowInformation(const std::string& title, const std::string& message, Window& parent) {
  std::make_shared<MessageDialog>(title, message, "OK", parent)->Show();
}

}  // namespace tk
