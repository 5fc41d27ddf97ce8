// Every failure the host reports to its caller: one clear line of text
// (`panelhost: FILE:LINE: what was expected, what was found` where there is a
// file). Every library of the host throws it, from the module loaders up to
// the panel scripts, so it sits on the lowest floor on its own.
#pragma once

#include <stdexcept>
#include <string>

namespace panelhost {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message) : std::runtime_error(message), message_(message) {}
  explicit HostError(const char* message) : HostError(std::string(message)) {}
  // The whole message, NUL bytes included (what() ends at the first); print it
  // through escaped() (input_file.h) to keep it one readable line.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace panelhost
