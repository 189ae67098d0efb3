/*
 * Reads and writes UTF-8 one code point at a time, maps case through a C.UTF-8 locale when the
 * system provides one, and builds the screen form of outside bytes. DisplayText walks its input
 * with DecodeUtf8, replaces each byte that does not start a valid sequence, and swaps control
 * characters for visible escapes.
 */
#include "toolkit/text.h"

#include <clocale>
#include <cstdio>
#include <cwctype>

namespace tk {

size_t DecodeUtf8(std::string_view s, char32_t& cp) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    // The lead byte's high bits give the length, and its low bits are the value's top bits;
    // 0xxxxxxx is handled above, and a stray continuation byte or 0xF8 and up falls to the else
    // branch.
    n = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the input yields 0 instead of reading past it.
  if (s.size() < n) return 0;
  // Each continuation byte must be 10xxxxxx and adds six bits; for C3 A9, cp is 0x03, then (0x03
  // << 6) | 0x29 = 0xE9.
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // The smallest value each length may carry, indexed by n; C0 80 decodes to 0, below 0x80, so the
  // overlong form is refused.
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The shortest form is picked by range; U+20AC becomes E2 82 AC.
std::string EncodeUtf8(char32_t cp) {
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

namespace {

locale_t utf8Locale() {
  // Created once, on first use; null when the system has no C.UTF-8 locale, and the case functions
  // then fall back to ASCII.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8;
}

}  // namespace

char32_t UpperCase(char32_t cp) {
  if (locale_t l = utf8Locale()) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), l));
  return cp >= U'a' && cp <= U'z' ? cp - 32 : cp;
}

char32_t LowerCase(char32_t cp) {
  if (locale_t l = utf8Locale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), l));
  return cp >= U'A' && cp <= U'Z' ? cp + 32 : cp;
}

std::string DisplayText(std::string_view bytes, Lines lines) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(bytes, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for this one byte
      // Only one byte is skipped, so the next byte can still start a valid sequence.
      bytes.remove_prefix(1);
      continue;
    }
    char esc[16] = "";
    if (cp == '\n' && lines == Lines::Many) {
      out += '\n';
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || cp == 0x7F) {
      std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned>(cp));
    } else if ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029) {
      std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(cp));
    } else {
      // Any other valid code point is copied as its original bytes.
      out.append(bytes.data(), n);
    }
    out += esc;
    bytes.remove_prefix(n);
  }
  return out;
}

}  // namespace tk
