#include <gtest/gtest.h>

#include "terminal/model/lookup_values/lookup_values.h"

namespace kivo::terminal::model::lookup_values {
namespace {

using std::chrono::milliseconds;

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
    for (std::size_t at = 0; at < header.size() - 1; at = header.find('\n', at) + 1, ++lines) {
        EXPECT_EQ(header[at], '#') << header.substr(at, 20);
    }
    EXPECT_EQ(lines, 22u);
}

}  // namespace
}  // namespace kivo::terminal::model::lookup_values
