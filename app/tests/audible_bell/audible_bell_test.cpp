#include "terminal/audible_bell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>

#include "windowing/x_server.h"

namespace kivo::terminal {
namespace {

TEST(AudibleBell, TheToneIsAShortFadedBeep) {
  const auto tone = bell_tone(48'000);
  ASSERT_EQ(tone.size(), 5760u);  // 120 ms
  EXPECT_EQ(tone.front(), 0);
  EXPECT_LE(std::abs(tone.back()), 2) << "faded out, so it ends without a click";
  int peak = 0, rising_crossings = 0;
  for (std::size_t i = 1; i < tone.size(); ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(tone[i])));
    if (tone[i - 1] < 0 && tone[i] >= 0) ++rising_crossings;
  }
  EXPECT_NEAR(peak, 8192, 2);
  EXPECT_NEAR(rising_crossings, 105, 1);  // 880 Hz over 120 ms
}

// Through SDL's own audio drivers: the dummy device plays it; with no audio driver and no X
// server there is nothing to ring, and saying so is not an error.
TEST(AudibleBell, SoundsThroughTheAudioDeviceOrReportsSilence) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(sound_bell().outcome, BellOutcome::Played);

  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::unsetenv("DISPLAY");
  const BellResult silent = sound_bell();
  EXPECT_EQ(silent.outcome, BellOutcome::Silent);
  // Both ways that failed are named, for the log line.
  EXPECT_TRUE(silent.error.starts_with("no audio device: ")) << silent.error;
  EXPECT_TRUE(silent.error.ends_with("; no X display")) << silent.error;
  if (display) ::setenv("DISPLAY", saved.c_str(), 1);
  ::unsetenv("SDL_AUDIODRIVER");
}

// Without an audio device the X server's own bell rings.
TEST(AudibleBell, FallsBackToTheXServersBell) {
  auto server = kivoui::windowing::testing::XServer::start();
  if (!server) GTEST_SKIP() << "Xvfb did not start";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(sound_bell().outcome, BellOutcome::ServerBell);
  ::unsetenv("SDL_AUDIODRIVER");
}

TEST(AudibleBell, RingsWhileOneSoundsAreDroppedAndTheNextOneSounds) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<BellOutcome> first_done, second_done;
  int rings = 0;
  AudibleBell bell(
      [&] {
        if (++rings == 1) released.wait();
        return BellResult{BellOutcome::Played};
      },
      [&](const BellResult& rung) { (rings == 1 ? first_done : second_done).set_value(rung.outcome); });

  EXPECT_TRUE(bell.ring());
  EXPECT_FALSE(bell.ring()) << "one tone at a time";
  EXPECT_FALSE(bell.ring());
  release.set_value();
  EXPECT_EQ(first_done.get_future().get(), BellOutcome::Played);
  EXPECT_TRUE(bell.ring());
  EXPECT_EQ(second_done.get_future().get(), BellOutcome::Played);
  EXPECT_EQ(rings, 2);
}

}  // namespace
}  // namespace kivo::terminal
