/*
 * Tests voice capture from the device to the finished WAV without a microphone or an application.
 * A recorded host plays prepared samples through the capture interface, and a fake context runs
 * background work inline and queues the audio frames until the test pumps them. Each test
 * therefore starts the input, pumps, then stops or aborts and reads the emitted events. A small
 * decoder turns the base64 recording back into samples for checking. The last case runs the same
 * path over SDL's dummy driver.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <numbers>

#include "voice/voice_input.h"

namespace kivoui::voice {
namespace {

// The model context stand-in: background work runs at once, stream items are pumped by the test.
struct FakeContext {
  // Has to point at the model under test before it is started, as spawn and pump dereference it; a
  // test with several models repoints it.
  VoiceInput* model = nullptr;
  std::vector<VoiceInputEvent> events;
  std::optional<kivo::sync::Receiver<Frame>> frames;
  std::function<void(VoiceInput&, Frame, FakeContext&)> on_frame;

  void emit(VoiceInputEvent e) { events.push_back(std::move(e)); }
  // The work finishes before done is called with its result, and both finish before spawn returns,
  // so a test can check the model straight after a call.
  template <class Work, class Done>
  void spawn(Work&& work, Done&& done) {
    done(*model, work(), *this);
  }
  // Keeps the receiver and the handler for pump. The callback for the end of the stream is
  // dropped, and a new stream replaces the previous one.
  template <class Item, class DoneFn>
  void spawn_stream(kivo::sync::Receiver<Frame> receiver, Item&& item, DoneFn&&) {
    frames.emplace(std::move(receiver));
    on_frame = std::forward<Item>(item);
  }
  // Delivers every frame that has arrived so far.
  int pump() {
    // Never waits: it stops at the first empty receive and returns how many frames were handed
    // over, 0 if no stream was started.
    int n = 0;
    while (frames) {
      auto frame = frames->try_recv();
      if (!frame) break;
      on_frame(*model, std::move(*frame), *this);
      ++n;
    }
    return n;
  }
};

// A device that plays back a recorded buffer in packets of `packet` frames when started.
class RecordedDevice : public CaptureDevice {
 public:
  RecordedDevice(InputConfig config, std::vector<float> samples) : config_(config), samples_(std::move(samples)) {}
  std::expected<InputConfig, std::string> default_input_config() override { return config_; }
  std::expected<std::unique_ptr<CaptureStream>, std::string> build_input_stream(const StreamConfig& c, DataCallback data,
                                                                                ErrorCallback,
                                                                                std::chrono::seconds) override {
    struct Stream : CaptureStream {
      std::vector<float> samples;
      DataCallback data;
      std::size_t packet;
      // Sends the whole recording before returning, with a shorter last packet if the samples
      // don't divide evenly. The frames are thus already waiting when the test first pumps.
      std::expected<void, std::string> play() override {
        for (std::size_t at = 0; at < samples.size(); at += packet)
          data(std::span(samples).subspan(at, std::min(packet, samples.size() - at)));
        return {};
      }
      std::expected<void, std::string> pause() override { return {}; }
    };
    auto s = std::make_unique<Stream>();
    s->samples = samples_;
    s->data = std::move(data);
    // Counted in samples, not frames: 512 stereo frames make 1024. It must be above zero, or play
    // would not advance.
    s->packet = std::size_t{c.buffer_frames} * c.channels;
    return s;
  }

 private:
  InputConfig config_;
  std::vector<float> samples_;
};

// Each device gets a copy of these fields, so they must be filled in before the host is moved into
// the voice input.
struct RecordedHost : AudioHost {
  InputConfig config;
  std::vector<float> samples;
  std::unique_ptr<CaptureDevice> default_input_device() override {
    return std::make_unique<RecordedDevice>(config, samples);
  }
};

// Decodes the base64 text, checks the 44-byte WAV header and returns the 16-bit samples, with the
// sample rate if asked for.
std::vector<std::int16_t> wav_samples(const std::string& base64, std::uint32_t* rate = nullptr) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : base64) {
    if (c == '=') break;
    buffer = buffer << 6 | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
    }
  }
  EXPECT_GE(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  // WAV numbers are little-endian: the sample rate is at byte 24 and the length of the data at
  // byte 40.
  if (rate) *rate = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | std::uint32_t(bytes[27]) << 24;
  const std::uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | std::uint32_t(bytes[43]) << 24;
  EXPECT_EQ(data + 44, bytes.size());
  std::vector<std::int16_t> samples;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  return samples;
}

TEST(Wav, SampleConversionAndEmptyRecording) {
  EXPECT_EQ(to_pcm16(1.0f), 32767);
  EXPECT_EQ(to_pcm16(-1.0f), -32768);
  // About a third of one 16-bit step, so it becomes 0.
  EXPECT_EQ(to_pcm16(0.00001f), 0);
  EXPECT_EQ(to_pcm16(std::nanf("")), 0);
  EXPECT_EQ(to_pcm16(-0.5f), -16384);
  const std::string empty = base64_encode(encode_wav({}));
  // A recording without samples is still a full header: 44 bytes make 15 groups of three, the last
  // one padded, and 15 * 4 = 60 characters.
  EXPECT_EQ(empty.size(), 60u);
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'a', 'b'}), "YWI=");
}

TEST(VoiceCapture, ChunkSizesAndMixing) {
  // The preferred size is 512, moved into the device's range if it has one: up to 1024 for 1024 to
  // 4096, down to 256 for 64 to 256.
  EXPECT_EQ(chunk_size_for({1, 48000, std::nullopt}), 512u);
  EXPECT_EQ(chunk_size_for({1, 48000, std::pair{1024u, 4096u}}), 1024u);
  EXPECT_EQ(chunk_size_for({1, 48000, std::pair{64u, 256u}}), 256u);
  // The pairs (1, 3) and (2, 4) average to 2 and 3; the trailing 9 has no partner and is dropped.
  EXPECT_EQ(mix_to_mono(std::vector<float>{1, 3, 2, 4, 9}, 2), (Frame{2, 3}));
  EXPECT_TRUE(is_silent(std::vector<float>{0, 0}));
  // NaN is not equal to zero, so it counts as sound.
  EXPECT_FALSE(is_silent(std::vector<float>{0, std::nanf("")}));
}

TEST(VoiceInput, RecordedToneBecomesA16kHzWav) {
  // One second of a 440 Hz tone at 48 kHz in stereo.
  auto host = std::make_unique<RecordedHost>();
  host->config = {2, 48000, std::nullopt};
  for (int i = 0; i < 48000; ++i) {
    const float s = 0.5f * std::sin(2 * std::numbers::pi_v<float> * 440 * i / 48000);
    host->samples.insert(host->samples.end(), {s, s});
  }
  VoiceInput voice(std::move(host));
  FakeContext cx;
  cx.model = &voice;
  ASSERT_TRUE(voice.start(cx, {VoiceInputTrigger::Kind::Button}));
  EXPECT_TRUE(voice.is_listening());
  EXPECT_TRUE(voice.start(cx, {VoiceInputTrigger::Kind::Key}));  // already listening: the first trigger stays
  EXPECT_EQ(voice.trigger()->kind, VoiceInputTrigger::Kind::Button);
  // 48000 stereo frames in packets of 512 make 94 deliveries, the last one shorter.
  EXPECT_GT(cx.pump(), 90);
  ASSERT_TRUE(voice.stop(cx));
  EXPECT_FALSE(voice.is_listening());
  ASSERT_EQ(cx.events.size(), 2u);
  ASSERT_TRUE(cx.events[1].recording_text());
  std::uint32_t rate = 0;
  const auto pcm = wav_samples(*cx.events[1].recording_text(), &rate);
  EXPECT_EQ(rate, 16000u);
  // Going from 48 kHz to 16 kHz keeps one sample in three; the tolerance of 400 samples is 25 ms.
  EXPECT_NEAR(double(pcm.size()), 16000.0, 400.0);
  // The tone survives: about 440 upward zero crossings per second, peak near 0.5 full scale.
  int crossings = 0;
  std::int16_t peak = 0;
  // Leaves out the first 2000 samples, an eighth of a second, and the same stretch is taken off
  // the duration below.
  for (std::size_t i = 2000; i < pcm.size(); ++i) {
    crossings += pcm[i - 1] < 0 && pcm[i] >= 0;
    peak = std::max(peak, pcm[i]);
  }
  const double seconds = double(pcm.size() - 2000) / 16000;
  // Some 0.875 s remain, so about 385 crossings are expected, and dividing by the time brings that
  // back to 440.
  EXPECT_NEAR(crossings / seconds, 440, 10);
  EXPECT_NEAR(peak, 16384, 1200);
  // Stop while idle: success, nothing emitted.
  EXPECT_TRUE(voice.stop(cx));
  EXPECT_EQ(cx.events.size(), 2u);
}

TEST(VoiceInput, AbortAndRefusals) {
  auto host = std::make_unique<RecordedHost>();
  host->config = {1, 16000, std::nullopt};
  VoiceInput voice(std::move(host));
  FakeContext cx;
  cx.model = &voice;
  ASSERT_TRUE(voice.start(cx, {}));
  voice.abort(cx);
  EXPECT_FALSE(voice.is_listening());
  EXPECT_TRUE(std::holds_alternative<VoiceInputEvent::Aborted>(cx.events.back().value));

  // The second argument answers whether the microphone may be used; a denial comes back as an
  // error and the input stays idle.
  VoiceInput denied(std::make_unique<RecordedHost>(), [] { return MicrophoneAccess::Denied; });
  cx.model = &denied;
  EXPECT_EQ(denied.start(cx, {}).error(), "Microphone access restricted or denied");
  EXPECT_FALSE(denied.is_listening());
  // A null host is reported like a missing device.
  VoiceInput no_device(nullptr);
  EXPECT_EQ(no_device.start(cx, {}).error(), "No default input device found");
}

TEST(VoiceInput, CapturesFromSdlsDummyDriver) {
  // Set before the host is created, so that SDL picks the dummy driver when it opens audio.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  VoiceInput voice(sdl_audio_host());
  FakeContext cx;
  cx.model = &voice;
  auto started = voice.start(cx, {});
  if (!started) GTEST_SKIP() << "SDL has no capture device here: " << started.error();
  // The dummy driver records silence at its own pace.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int frames = 0;
  // Polls every 20 ms until a frame arrives, for 3 seconds at most, so a silent device fails the
  // check below instead of hanging the test.
  while (frames == 0 && std::chrono::steady_clock::now() < deadline) {
    frames += cx.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(voice.stop(cx));
  EXPECT_GT(frames, 0);
  const auto pcm = wav_samples(*cx.events.back().recording_text());
  // Silence must come through mixing, resampling and conversion as exact zeros.
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace kivoui::voice
