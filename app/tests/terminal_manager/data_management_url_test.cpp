#include <gtest/gtest.h>

#include "terminal/local_tty/data_management_url.h"

namespace kivo::terminal::local_tty {
namespace {

TEST(DataManagementUrl, TheTokenIsOneEncodedQueryValue) {
  EXPECT_EQ(data_management_url("https://app.example", std::nullopt), "https://app.example/data_management");
  EXPECT_EQ(data_management_url("https://app.example", std::string("abc-123_x")),
            "https://app.example/data_management?customToken=abc-123_x");
  // Characters that would end the value, add a parameter or a fragment stay inside it.
  EXPECT_EQ(data_management_url("https://app.example", std::string("a&admin=1#x/y+z=")),
            "https://app.example/data_management?customToken=a%26admin%3D1%23x%2Fy%2Bz%3D");
}

}  // namespace
}  // namespace kivo::terminal::local_tty
