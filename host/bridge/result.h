// One error convention for the whole host: an operation answers a value or
// exactly one error text. Errors from the OS or a library are turned into
// "context: underlying text" where they happen, once (see `prefixed`).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace lumeno {

struct Error {
  std::string text;
};

// "context: underlying" — the one shape of a wrapped library or OS failure.
inline Error prefixed(const std::string& context, const std::string& underlying) {
  return Error{context + ": " + underlying};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(v_); }
  // REQUIRES: ok()
  const T& value() const& { return std::get<T>(v_); }
  T& value() & { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  // REQUIRES: !ok()
  const std::string& error() const { return std::get<Error>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

// An operation with no value: success, or one error text.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error.text)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace lumeno
