#include "base/error.h"

#include <algorithm>
#include <cstring>

namespace glimm {

struct Error::State {
  std::string text;
  Error cause;
  bool resource = false;
};

Error::Error(std::string text) : state_(std::make_shared<State>(State{std::move(text), Error()})) {}

Error Error::wrap(std::string prefix, Error cause) {
  Error e;
  std::string text = std::move(prefix) + cause.text();
  const bool resource = cause.isResource();
  e.state_ = std::make_shared<State>(State{std::move(text), std::move(cause), resource});
  return e;
}

Error Error::resource(std::string text) {
  Error e;
  e.state_ = std::make_shared<State>(State{std::move(text), Error(), true});
  return e;
}

const std::string& Error::text() const {
  static const std::string none;
  return state_ ? state_->text : none;
}

const Error* Error::cause() const { return state_ && state_->cause ? &state_->cause : nullptr; }

bool Error::isResource() const { return state_ && state_->resource; }

std::string lowerFirst(std::string s) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (!s.empty() && upper(s[0]) && !(s.size() > 1 && upper(s[1]))) s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

namespace {

// The length of the UTF-8 sequence at s[0..n) and its code point, or 0 when
// it is not one (cut, overlong, a surrogate or past U+10FFFF).
size_t utf8Sequence(const unsigned char* s, size_t n, char32_t& cp) {
  if (s[0] < 0x80) {
    cp = s[0];
    return 1;
  }
  size_t len = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
  if (len == 0 || len > n) return 0;
  cp = s[0] & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (s[i] & 0x3F);
  }
  static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Control characters of both ranges and the two Unicode line breaks.
bool breaksTheLine(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029; }

}  // namespace

std::string fileText(std::string_view raw, size_t maxBytes) {
  static const char kHex[] = "0123456789abcdef";
  const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    char32_t cp = 0;
    const size_t len = utf8Sequence(s + i, raw.size() - i, cp);
    if (i + std::max<size_t>(len, 1) > maxBytes) break;  // no character is cut in two
    if (len != 0 && cp != '\\' && !breaksTheLine(cp)) {
      out.append(raw.data() + i, len);
      i += len;
      continue;
    }
    out += "\\x";
    out += kHex[s[i] >> 4];
    out += kHex[s[i] & 15];
    ++i;  // an escaped sequence is escaped byte by byte
  }
  if (i < raw.size()) out += "...";
  return out;
}

std::string systemReason(int e) { return lowerFirst(std::strerror(e)); }

}  // namespace glimm
