/*
 * Checks that a full URL splits into its parts and that text which is not an absolute URL gives no
 * value.
 */
#include <gtest/gtest.h>

#include "url.h"

namespace kivo {
namespace {

TEST(Url, ParsesPartsAndRefusesNonUrls) {
  auto url = Url::parse("https://app.kivo.dev:8443/graphql/v2?op=Foo#top").value();
  EXPECT_EQ(url.scheme, "https");
  EXPECT_EQ(url.host, "app.kivo.dev");
  EXPECT_EQ(url.port, 8443);
  EXPECT_EQ(url.path, "/graphql/v2");
  EXPECT_EQ(url.query, "op=Foo");
  EXPECT_EQ(url.fragment, "top");

  // The percent escape stays undecoded in the path, and the empty host is allowed for file URLs.
  EXPECT_EQ(Url::parse("file:///tmp/a%20b").value().path, "/tmp/a%20b");
  for (const char* text : {"", "not a url", "app.kivo.dev/path", "https://"}) {
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace kivo
