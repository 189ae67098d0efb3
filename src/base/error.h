#pragma once
// An error value: empty when there is no error, otherwise a text and, for a
// wrapped error, the cause it was built around (reachable through cause()).
#include <memory>
#include <string>

namespace glimm {

class Error {
 public:
  Error() = default;
  explicit Error(std::string text);
  // "prefix" followed by the cause's text; the cause stays reachable.
  static Error wrap(std::string prefix, Error cause);

  explicit operator bool() const { return state_ != nullptr; }
  const std::string& text() const;
  const Error* cause() const;  // nullptr when not wrapped

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

}  // namespace glimm
