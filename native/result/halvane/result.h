// The one result type of the scanner and the desktop program: a value or an
// Error whose message the caller shows or sends on as it is. Header-only, so
// each program includes it without linking the other's code.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace halvane {

// A failure carried as a value.
struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

// Holds either a value or an Error (C++20 has no std::expected).
template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit both ways, so a function returns its value or fail(...) alike.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

}  // namespace halvane
