#pragma once
// An error value: empty when there is no error, otherwise a text and, for a
// wrapped error, the cause it was built around (reachable through cause()).
// Also the one way to turn a library's or the system's message into error text.
#include <memory>
#include <string>
#include <string_view>

namespace glimm {

class Error {
 public:
  Error() = default;
  explicit Error(std::string text);
  // "prefix" followed by the cause's text; the cause stays reachable, and
  // so does whether it is about resources.
  static Error wrap(std::string prefix, Error cause);
  // An error about this machine's resources rather than the data (an image
  // over the memory budget).
  static Error resource(std::string text);

  explicit operator bool() const { return state_ != nullptr; }
  const std::string& text() const;
  const Error* cause() const;  // nullptr when not wrapped
  bool isResource() const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

// A message with its first letter lowered to fit after a prefix, unless it
// starts an acronym ("JPEG datastream ...", "RPC ...").
std::string lowerFirst(std::string message);

// Text taken from a file, made fit to stand in an error's one line of UTF-8:
// valid UTF-8 is kept, while control characters (line breaks included),
// backslashes and bytes that are not UTF-8 are written as \xNN; at most
// `maxBytes` bytes of the file are shown, "..." marking a cut.
std::string fileText(std::string_view raw, size_t maxBytes = 40);

// The system's reason for errno e, starting lower-case ("no such file or directory").
std::string systemReason(int e);

}  // namespace glimm
