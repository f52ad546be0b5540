// A value or an error text, the one result type of the desktop code; C++20
// has no std::expected. The shell carries sentences, the updater its
// UpdateErrorCode texts.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace halvane {

template <typename T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  static Result failure(std::string error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <std::size_t I, typename A>
  Result(std::in_place_index_t<I> i, A&& a) : v_(i, std::forward<A>(a)) {}
  std::variant<T, std::string> v_;
};

// The result of an operation that gives nothing back but success.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Status(Done{}); }
inline Status failed(std::string error) { return Status::failure(std::move(error)); }

}  // namespace halvane
