/*
 * Checks version tag parsing and the reading of the channel versions document. The tag tests go
 * through the process-wide cache, so texts parsed in one test stay stored for the later ones. The
 * document tests share one JSON constant: one reads it as it stands, the other breaks it in one
 * place at a time and expects an error with a message.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "channel_versions/records.h"
#include "channel_versions/version.h"

namespace channel_versions {
namespace {

using namespace std::chrono;

// The pointer outlives the local result because it refers to the cache's own heap copy, and the
// cache has no removal. Failure gives nullptr.
const Version* parse(std::string_view text) {
  auto parsed = parse_version(VersionCache::global(), text, text);
  return parsed ? &parsed->get() : nullptr;
}

TEST(ParseVersion, ParsesTagsAnywhereInTheText) {
  const Version* version = parse("v0.2026.03.14.09.30.stable_03");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->major, 0u);
  EXPECT_EQ(version->build, 3u);
  EXPECT_EQ(version->timestamp, local_days(2026y / March / 14) + 9h + 30min);

  // The "v" in "Kivo" is passed over because no digit follows it, and the text after the build
  // digits is ignored.
  const Version* embedded = parse("Kivo v12.2025.12.31.23.59.dev_10 (linux)");
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(embedded->major, 12u);
  EXPECT_EQ(embedded->build, 10u);

  // The last "." before the channel word ends the date stamp; a long text is no problem.
  std::string long_text(100000, 'x');
  long_text += "v4.2026.01.02.03.04.stable_7 tail_9";
  const Version* greedy = parse(long_text);
  ASSERT_NE(greedy, nullptr);
  EXPECT_EQ(greedy->build, 9u);  // the channel word runs to the last "_" and digits
}

TEST(ParseVersion, RejectsWhatIsNotAVersion) {
  // In order: empty text, no leading "v", a day missing from the calendar, hour 24, a stamp
  // without minutes, then a major and a build number too large for 64 bits.
  for (const char* bad : {"", "0.2026.03.14.09.30.stable_03", "v1.2026.02.30.09.30.stable_1",
                          "v1.2026.03.14.24.00.stable_1", "v1.2026.03.14.09.stable_1",
                          "v99999999999999999999.2026.03.14.09.30.stable_1",
                          "v1.2026.03.14.09.30.stable_99999999999999999999"}) {
    auto parsed = parse_version(VersionCache::global(), bad, bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error().display_text(), "Can't parse string into Version");
  }
}

TEST(ParseVersion, OrdersByMajorTimestampBuild) {
  auto a = *parse("v1.2026.01.01.00.00.stable_1");
  auto b = *parse("v1.2026.01.01.00.00.stable_2");
  // The later minute must outweigh the smaller build number, and below, the larger major must
  // outweigh the earlier year.
  auto c = *parse("v1.2026.01.01.00.01.stable_0");
  auto d = *parse("v2.2020.01.01.00.00.stable_0");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
}

TEST(ParseVersion, SameTextGivesTheSameStoredValueFromAnyThread) {
  const std::string text = "v3.2026.05.05.05.05.beta_5";
  std::vector<const Version*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element, and the vector was sized beforehand, so the slots do not
  // move. They are read only after the joins.
  for (auto& slot : seen) threads.emplace_back([&] { slot = parse(text); });
  for (auto& thread : threads) thread.join();
  for (auto* version : seen) EXPECT_EQ(version, seen[0]);
  // Without this check, eight failed parses would also compare equal.
  EXPECT_NE(seen[0], nullptr);
}

// Some channels omit `overrides` and one gives an empty list, so both forms are read. The
// bad-document test searches for exact pieces of this text, spacing included.
constexpr const char* document = R"({
  "dev": {"version_info": {"version": "v0.2026.03.14.09.30.dev_00"}, "overrides": []},
  "preview": {"version_info": {"version": "p"}},
  "canary": {"version_info": {"version": "c"}, "overrides": [
    {"predicate": {"target_os": "linux"},
     "version_info": {"version": "c-linux", "update_by": "2026-03-14T09:30:00Z"}}]},
  "beta": {"version_info": {"version": "b", "soft_cutoff": "s"}},
  "stable": {"version_info": {"version": "s", "update_by": "2026-03-14T10:30:00+01:00"}},
  "changelogs": {
    "dev": {"date": "2026-03-14", "sections": [{"title": "New", "items": ["a", "b"]}],
            "markdown_sections": [{"title": "M", "markdown": "**x**"}], "image_url": "https://x/y.png"},
    "beta": {"date": "d", "sections": [], "markdown_sections": []},
    "canary": {"date": "d", "sections": [], "markdown_sections": []},
    "preview": {"date": "d", "sections": [], "markdown_sections": []},
    "stable": {"date": "d", "sections": [], "markdown_sections": []}}
})";

TEST(ChannelVersions, ReadsTheDocument) {
  auto versions = read_channel_versions(document);
  ASSERT_TRUE(versions.has_value()) << versions.error().message;
  ASSERT_EQ(versions->canary.overrides.size(), 1u);
  EXPECT_EQ(versions->canary.overrides[0].predicate.target_os, TargetOS::Linux);
  // 10:30 at +01:00 and 09:30Z are the same instant, so this checks that the offset is applied.
  EXPECT_EQ(versions->stable.version_info.update_by, versions->canary.overrides[0].version_info.update_by);
  EXPECT_EQ(versions->changelogs.dev.sections[0].items[1], "b");
  EXPECT_EQ(versions->changelogs.dev.image_url, "https://x/y.png");
  EXPECT_EQ(versions->canary.debug_text(),
            "ChannelVersion { version_info: VersionInfo { version: \"c\", update_by: None, soft_cutoff: None, "
            "last_prominent_update: None }, overrides: [VersionOverride { predicate: TargetOS(Linux), "
            "version_info: VersionInfo { version: \"c-linux\", update_by: Some(2026-03-14T09:30:00Z), "
            "soft_cutoff: None, last_prominent_update: None } }] }");
  EXPECT_TRUE(versions->display_text().starts_with("dev: ChannelVersion { version_info: VersionInfo { "
                                                   "version: \"v0.2026.03.14.09.30.dev_00\""));
  EXPECT_NE(versions->display_text().find("; preview: ChannelVersion"), std::string::npos);
}

TEST(ChannelVersions, BadDocumentsGiveTypedErrors) {
  std::string good = document;
  // Replaces the first occurrence only. If `from` no longer occurs in the document, replace
  // throws, so a stale case cannot pass unnoticed.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string changed = good;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // "{" fails in the JSON parser, while "[]" and "null" parse but are not objects. The last case
  // renames a changelog key, which leaves the stable changelog missing.
  for (const std::string& bad : {std::string("{"), std::string("[]"), std::string("null"),
                                 with(R"("target_os": "linux")", R"("target_os": "freebsd")"),
                                 with(R"("target_os": "linux")", R"("os": "linux")"),
                                 with(R"("version": "p")", R"("version": 7)"),
                                 with(R"("2026-03-14T09:30:00Z")", R"("yesterday")"),
                                 with(R"("stable": {"date")", R"("other": {"date")")}) {
    auto versions = read_channel_versions(bad);
    EXPECT_FALSE(versions.has_value()) << bad;
    // Asking for error() on a successful result is undefined, and EXPECT_FALSE does not stop the
    // test.
    if (!versions) {
      EXPECT_FALSE(versions.error().message.empty());
    }
  }
}

}  // namespace
}  // namespace channel_versions
