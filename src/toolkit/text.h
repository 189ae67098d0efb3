#pragma once
// Text as the screen shows it. File names and the messages that carry them
// are bytes from outside: not always UTF-8, sometimes holding newlines or
// other control characters. DisplayText turns them into valid UTF-8 that
// draws on one line (or, for messages, keeps their line breaks); the bytes
// themselves stay as they are wherever a path is used.
#include <string>
#include <string_view>

namespace tk {

// Decodes the UTF-8 sequence at the start of s into cp and returns its length;
// 0 when s is empty or does not start with a valid sequence (overlong forms,
// surrogates and values above U+10FFFF are not valid).
size_t DecodeUtf8(std::string_view s, char32_t& cp);
std::string EncodeUtf8(char32_t cp);

// Upper and lower case by Unicode's simple mapping, whatever the process locale.
char32_t UpperCase(char32_t cp);
char32_t LowerCase(char32_t cp);

enum class Lines { One, Many };

// Valid UTF-8 for the screen: each byte that is not part of a valid sequence
// becomes U+FFFD; control characters become visible escapes ("\n", "\t",
// "\r", "\x1B" for the other C0 codes and DEL, "\u0085" for C1 codes and the
// line and paragraph separators). With Lines::Many a newline is kept as a
// line break.
std::string DisplayText(std::string_view bytes, Lines lines = Lines::One);

}  // namespace tk
