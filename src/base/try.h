#pragma once

// ZARVO_TRY, the early return of a std::expected's error.

#include <expected>
#include <utility>

// ZARVO_TRY(expression): the value of a std::expected, or a return of its error from the calling
// function, which must itself return a std::expected whose error the error converts to. It takes
// the place of the early return that every fallible step otherwise repeats:
//
//   auto url = ZARVO_TRY(absolute_url(text));
//
// A statement expression (GCC and clang); __extension__ keeps -Wpedantic quiet about it.
#define ZARVO_TRY(expression)                                       \
  __extension__({                                                   \
    auto zarvo_try_result_ = (expression);                          \
    if (!zarvo_try_result_) {                                       \
      return std::unexpected(std::move(zarvo_try_result_).error()); \
    }                                                               \
    std::move(zarvo_try_result_).value();                           \
  })
