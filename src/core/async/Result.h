#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace ovrin::async {

// Stands in for "no value" so that void operations share the code paths of valued ones.
struct Unit {
    friend bool operator==(Unit, Unit) = default;
};

template <typename T>
using ValueOf = std::conditional_t<std::is_void_v<T>, Unit, T>;

// The outcome of an asynchronous operation: its value, or the error it failed with.
template <typename T>
class Result {
public:
    using Value = ValueOf<T>;

    static Result success(Value value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(std::exception_ptr error) { return Result(std::in_place_index<1>, std::move(error)); }
    static Result success() requires std::is_void_v<T> { return success(Unit{}); }

    bool hasValue() const noexcept { return outcome_.index() == 0; }
    const std::exception_ptr& error() const { return std::get<1>(outcome_); }
    const Value& value() const { return std::get<0>(outcome_); }

    // The value, or the stored error rethrown.
    T get() && {
        if (!hasValue()) std::rethrow_exception(error());
        if constexpr (!std::is_void_v<T>) return std::move(std::get<0>(outcome_));
    }
    T get() const& requires std::is_void_v<T> || std::is_copy_constructible_v<T> {
        if (!hasValue()) std::rethrow_exception(error());
        if constexpr (!std::is_void_v<T>) return std::get<0>(outcome_);
    }

private:
    template <std::size_t I, typename A>
    Result(std::in_place_index_t<I> index, A&& a) : outcome_(index, std::forward<A>(a)) {}

    std::variant<Value, std::exception_ptr> outcome_;
};

}  // namespace ovrin::async
