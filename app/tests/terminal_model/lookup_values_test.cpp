/*
 * Feeds literal texts to the lookup functions and compares the results with tables: a watcher
 * delay, a fixed comment header, and a YAML path whose leading tilde is expanded. The first two
 * tests are plain calls without setup. The path test depends on HOME, which it changes for the
 * whole process and puts back in its last step, so it must not run beside code that reads HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "terminal/model/lookup_values/home_expanded_path.h"
#include "terminal/model/lookup_values/lookup_values.h"

namespace kivo::terminal::model::lookup_values {
namespace {

using std::chrono::milliseconds;

// A value counts when the whole text is a decimal number that fits 32 bits: 4294967295 is taken,
// while 4294967296 and 25x fall back to 1000 ms. One leading plus is allowed, and zero is a real
// delay.
TEST(ConfigWatcherDelay, TakesAnUnsignedDecimalOrFallsBack) {
    const std::pair<std::optional<std::string_view>, milliseconds> cases[] = {
        {std::nullopt, milliseconds(1000)}, {"", milliseconds(1000)},        {"abc", milliseconds(1000)},
        {"-5", milliseconds(1000)},         {"4294967296", milliseconds(1000)}, {"+", milliseconds(1000)},
        {"25x", milliseconds(1000)},        {"\xff", milliseconds(1000)},    {"250", milliseconds(250)},
        {"+250", milliseconds(250)},        {"0", milliseconds(0)},          {"4294967295", milliseconds(4294967295)},
    };
    for (const auto& [value, delay] : cases) EXPECT_EQ(parse_config_watcher_delay(value), delay) << value.value_or("unset");
}

TEST(LaunchConfigurationHeader, IsCommentLinesEndedByAnEmptyLine) {
    const std::string& header = launch_configuration_header();
    EXPECT_TRUE(header.starts_with("# Kivo Launch Configuration\n#\n#\n"));
    EXPECT_TRUE(header.ends_with("#            - exec: code .\n\n"));
    EXPECT_NE(header.find("launch_configurations.\n# Edit them anytime!\n"), std::string::npos);
    std::size_t lines = 0;
    // The bound leaves out the last newline, which forms the closing empty line and so is neither
    // tested for '#' nor counted.
    for (std::size_t at = 0; at < header.size() - 1; at = header.find('\n', at) + 1, ++lines) {
        EXPECT_EQ(header[at], '#') << header.substr(at, 20);
    }
    EXPECT_EQ(lines, 22u);
}

}  // namespace
}  // namespace kivo::terminal::model::lookup_values

namespace kivo::terminal::model::lookup_values {
namespace {

TEST(HomeExpandedPath, ExpandsALeadingTildeAndKeepsOtherTexts) {
    const char* saved = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved_home = saved ? saved : "";
    setenv("HOME", "/home/kivo", 1);
    const std::pair<const char*, std::string> cases[] = {
        {"dir: ~/projects", "/home/kivo/projects"},
        {"dir: 'C:\\Users\\me'", "C:\\Users\\me"},
        {"dir: /srv/~x", "/srv/~x"},
        {"dir: ~other/x", "~other/x"},
        {"dir: !!binary fi9zcmM=", "/home/kivo/src"},  // "~/src" as bytes
    };
    for (const auto& [yaml, expected] : cases) {
        const auto path = read_home_expanded_path(YAML::Load(yaml)["dir"]);
        ASSERT_TRUE(path) << yaml;
        EXPECT_EQ(path->string(), expected) << yaml;
    }
    EXPECT_FALSE(read_home_expanded_path(YAML::Load("dir: [a, b]")["dir"]));
    EXPECT_FALSE(read_home_expanded_path(YAML::Load("dir: {a: b}")["dir"]));
    // A HOME that was unset is removed again, since an empty one would be a different state.
    if (saved) {
        setenv("HOME", saved_home.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

}  // namespace
}  // namespace kivo::terminal::model::lookup_values
