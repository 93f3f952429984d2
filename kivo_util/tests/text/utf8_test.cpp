#include <gtest/gtest.h>

#include "text/utf8.h"

namespace kivo::text {
namespace {

TEST(Utf8, AcceptsWellFormedAndRefusesMalformedText) {
  struct Case {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},  // 2-, 3- and 4-byte forms
      {"\xf4\x8f\xbf\xbf", true},                         // U+10FFFF
      {"\xc3", false},                                     // truncated at the end
      {"\xc0\xaf", false},                                 // overlong "/"
      {"\xed\xa0\x80", false},                             // surrogate
      {"\xf4\x90\x80\x80", false},                         // past U+10FFFF
      {"\x80", false},                                     // lone continuation byte
      {"\xe2\x28\xa1", false},                             // bad continuation
      {"\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace kivo::text
