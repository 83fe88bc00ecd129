// The one way the library layers report a failure: a value, or the one line that says why there
// is none. Shaped as std::expected, which C++20 lacks; exceptions stay at the programs' edges.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace docview {

// The error that an Expected is made from: `return Unexpected("larger than any build");`.
template <class E = std::string>
struct Unexpected {
    explicit Unexpected(E why) : error(std::move(why)) {}
    E error;
};
Unexpected(const char*)->Unexpected<std::string>;

// A T, or an E that says why there is no T. Reading the one that is not held is a fault of the
// caller, as with std::expected; std::get then throws std::bad_variant_access.
template <class T, class E = std::string>
class [[nodiscard]] Expected {
  public:
    // As std::expected: a default T, when T has a default.
    Expected() requires std::is_default_constructible_v<T> : held_(std::in_place_index<0>) {}
    Expected(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    Expected(Unexpected<F> why) : held_(std::in_place_index<1>, std::move(why.error)) {}

    bool has_value() const { return held_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(held_); }
    E& error() { return std::get<1>(held_); }

  private:
    std::variant<T, E> held_;
};

// Success with nothing more to say, or why not. Reading the error of a success throws
// std::bad_optional_access.
template <class E>
class [[nodiscard]] Expected<void, E> {
  public:
    Expected() = default;
    template <class F>
    Expected(Unexpected<F> why) : error_(std::move(why.error)) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    const E& error() const { return error_.value(); }
    E& error() { return error_.value(); }

  private:
    std::optional<E> error_;
};

}  // namespace docview
