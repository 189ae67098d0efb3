#include "base/error.h"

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
  e.state_ = std::make_shared<State>(State{std::move(text), std::move(cause)});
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

std::string systemReason(int e) { return lowerFirst(std::strerror(e)); }

}  // namespace glimm
