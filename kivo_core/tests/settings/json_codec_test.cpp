/*
 * Fixes the JSON form of settings: how values are written, which texts are read back, and which
 * are refused. Reads and writes both return a result that can hold an error. The local Shape and
 * Pair types show what a type supplies to take part, variant_names for an enumeration and
 * json_members for a record. The last test turns to platform and sync rules instead, with
 * expectations for a Linux build.
 */
#include <gtest/gtest.h>

#include "settings/json_codec.h"
#include "settings/setting.h"

namespace kivo_core::settings {
namespace {

enum class Shape : std::uint8_t { Bar, Block, Underline };
// Names stand in enumerator order, so Block, value 1, is at index 1. The parameter serves just to
// pick the overload by type. Adding an enumerator means adding its name at the same place.
constexpr std::array<std::string_view, 3> variant_names(Shape) { return {"Bar", "Block", "Underline"}; }

struct Pair {
  Shape first = Shape::Bar;
  std::optional<std::uint16_t> second;
  // The tuple's order is the order of members in written objects and of elements when a record is
  // read from an array.
  static constexpr auto json_members = std::tuple{json::member("first", &Pair::first), json::member("second", &Pair::second)};
  friend bool operator==(const Pair&, const Pair&) = default;
};

// 1.2f must come out as "1.2", not with the extra digits it gains when widened to double, and
// 13.0f keeps its ".0".
TEST(SettingJson, FloatsUseTheShortestTextThatReadsBack) {
  const std::vector<std::pair<float, std::string>> cases = {
      {13.0f, "13.0"}, {1.2f, "1.2"}, {0.1f, "0.1"}, {-2.5f, "-2.5"}, {1e20f, "1e+20"},
      {std::numeric_limits<float>::infinity(), "null"}, {std::numeric_limits<float>::quiet_NaN(), "null"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(*json::encode(value), text);
    // Infinity and NaN are written as null, which a float refuses to read, so they cannot make the
    // round trip.
    if (std::isfinite(value)) {
      EXPECT_EQ(*json::read<float>(text), value) << text;
    }
  }
  EXPECT_EQ(*json::read<float>("13"), 13.0f);
  EXPECT_FALSE(json::read<float>("null"));
  EXPECT_FALSE(json::read<float>("\"13\""));
}

// No kind is converted to another: 1 is not a bool, and "80.0" is not an integer even though its
// value is whole. Numbers outside the target's range are errors rather than wrapped, so 128 fails
// for int8_t while -128 passes. White space may follow a value, but other text may not.
TEST(SettingJson, ReadingIsStrictForEveryKind) {
  EXPECT_FALSE(json::read<bool>("1"));
  EXPECT_FALSE(json::read<bool>("\"true\""));
  EXPECT_FALSE(json::read<bool>("true x"));
  EXPECT_TRUE(*json::read<bool>(" true\r\n\t"));
  EXPECT_EQ(*json::read<std::int8_t>("-128"), -128);
  EXPECT_FALSE(json::read<std::int8_t>("128"));
  EXPECT_FALSE(json::read<std::uint8_t>("-1"));
  EXPECT_FALSE(json::read<std::uint8_t>("256"));
  EXPECT_FALSE(json::read<std::uint16_t>("70000"));
  EXPECT_FALSE(json::read<std::uint16_t>("80.0"));
  EXPECT_FALSE(json::read<std::string>("13"));
  EXPECT_EQ(*json::encode(std::string("a\"b\\\n")), "\"a\\\"b\\\\\\n\"");
  // Writing can fail too: a lone 0xff byte is not UTF-8.
  EXPECT_FALSE(json::encode(std::string("\xff")));
}

TEST(SettingJson, EnumerationsReadTheirExactNameOrTheOneMemberObject) {
  EXPECT_EQ(*json::encode(Shape::Block), "\"Block\"");
  EXPECT_EQ(*json::read<Shape>("\"Block\""), Shape::Block);
  EXPECT_EQ(*json::read<Shape>("{\"Underline\":null}"), Shape::Underline);
  EXPECT_EQ(json::read<Shape>("\"block\"").error(), "unknown variant `block`, expected one of `Bar`, `Block`, `Underline`");
  EXPECT_FALSE(json::read<Shape>("Block"));
  // The object form needs null as its member's value.
  EXPECT_FALSE(json::read<Shape>("{\"Block\":1}"));
  EXPECT_FALSE(json::read<Shape>("1"));
  EXPECT_EQ(*json::encode(Platform::Global), "\"Global\"");
  EXPECT_EQ(*json::read<Platform>("{\"Windows\":null}"), Platform::Windows);
  EXPECT_EQ(*json::read<Platform>("\"Linux\" \n"), Platform::Linux);
}

TEST(SettingJson, RecordsWriteInDeclarationOrderAndReadObjectsOrArrays) {
  Pair pair{Shape::Underline, 7};
  EXPECT_EQ(*json::encode(pair), "{\"first\":\"Underline\",\"second\":7}");
  // Members may come in any order, and the unknown "extra" is skipped.
  EXPECT_EQ(*json::read<Pair>("{\"second\":7,\"extra\":[1],\"first\":\"Underline\"}"), pair);
  EXPECT_EQ(*json::read<Pair>("[\"Underline\",7]"), pair);
  EXPECT_EQ(*json::read<Pair>("{\"first\":\"Bar\",\"second\":null}"), (Pair{Shape::Bar, std::nullopt}));
  EXPECT_EQ(json::read<Pair>("{\"second\":7}").error(), "missing field `first`");
  // An array needs exactly one element per member; even the optional second one cannot be left
  // off.
  EXPECT_FALSE(json::read<Pair>("[\"Bar\"]"));
  EXPECT_FALSE(json::read<Pair>("[\"Bar\",1,2]"));
}

// The limit turns deep input into an error instead of ever deeper recursion. 128 levels pass and
// 129 do not, and the last text is refused although it never closes a bracket.
TEST(SettingJson, NestingDeeperThan128LevelsIsRefused) {
  EXPECT_TRUE(json::parse(std::string(128, '[') + std::string(128, ']')));
  auto deep = json::parse(std::string(129, '[') + std::string(129, ']'));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("recursion limit"), std::string::npos);
  EXPECT_FALSE(json::parse(std::string(100000, '[')));
}

TEST(SettingModel, PlatformsAndSyncModes) {
  EXPECT_TRUE(SupportedPlatforms::all().includes_current());
  EXPECT_TRUE(SupportedPlatforms::desktop().includes_current());
  EXPECT_TRUE(SupportedPlatforms::linux_().includes_current());
  EXPECT_FALSE(SupportedPlatforms::windows().includes_current());
  // A union matches when at least one side does.
  EXPECT_FALSE((SupportedPlatforms::windows() | SupportedPlatforms::mac()).includes_current());
  EXPECT_TRUE((SupportedPlatforms::mac() | SupportedPlatforms::linux_()).includes_current());
  EXPECT_FALSE(SupportedPlatforms::web().includes_current());

  EXPECT_TRUE(SyncToCloud::always().always_sync());
  EXPECT_FALSE(SyncToCloud::globally().always_sync());
  EXPECT_FALSE((SyncToCloud{SyncToCloud::Mode::Never, RespectUserSyncSetting::No}).always_sync())
      << "a Never setting is never synced, whatever its flag";
}

}  // namespace
}  // namespace kivo_core::settings
