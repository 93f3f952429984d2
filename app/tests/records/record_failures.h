/*
 * Runs a reader over inputs that must fail and compares the kind of each error and a piece of its
 * message.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "serialization/record_reader.h"

namespace kivo::records_test {

template <class Read>
auto read(std::string_view text, Read reader) {
  return serialization::read_document(text, reader);
}

// Each failing input with the error kind and a piece of its message.
struct Failure {
  std::string_view input;
  serialization::JsonError::Kind kind;
  std::string_view message;
};

template <class Read>
void expect_failures(Read reader, std::initializer_list<Failure> cases) {
  for (const auto& c : cases) {
    auto value = read(c.input, reader);
    // This returns from the helper only: a wrongly accepted input skips the cases after it, but
    // the calling test goes on.
    ASSERT_FALSE(value) << c.input;
    EXPECT_EQ(value.error().kind, c.kind) << c.input << ": " << value.error().text();
    EXPECT_NE(value.error().message.find(c.message), std::string::npos) << c.input << ": " << value.error().text();
  }
}

}  // namespace kivo::records_test
