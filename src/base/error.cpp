#include "base/error.h"

namespace glimm {

struct Error::State {
  std::string text;
  Error cause;
};

Error::Error(std::string text) : state_(std::make_shared<State>(State{std::move(text), Error()})) {}

Error Error::wrap(std::string prefix, Error cause) {
  Error e;
  std::string text = std::move(prefix) + cause.text();
  e.state_ = std::make_shared<State>(State{std::move(text), std::move(cause)});
  return e;
}

const std::string& Error::text() const {
  static const std::string none;
  return state_ ? state_->text : none;
}

const Error* Error::cause() const {
  return state_ && state_->cause ? &state_->cause : nullptr;
}

}  // namespace glimm
