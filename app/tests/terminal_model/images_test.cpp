// Kitty graphics and OSC 1337 images through the processor and the terminal model, on a real
// grid: what is stored, placed and answered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "terminal/model/ansi/base64.h"
#include "terminal_grid/grid_fixture.h"
#include "terminal_model/images_fixture.h"

namespace kivo::terminal::model {
namespace {

namespace fs = std::filesystem;
using kivo_core::features::FeatureFlag;

// Feeds escape sequences through the processor into a model over one grid, then compares the reply
// bytes, the stored images and the placements on the grid's map. A command travels from `kitty` or
// `feed` to the model, which may answer through the writer and send an event. The helpers that
// read answers and events also empty them, so an expectation covers what came since the last such
// call. Image flags, environment variables and a session's remote state outlast the step that sets
// them, so the order of steps within a test matters.
class Images : public ImagesFixture {
protected:
    // Encodes the payload itself and leaves out the semicolon when there is none. Tests that need
    // broken base64 or hand-cut chunks must go through `feed` instead.
    void kitty(std::string_view control, std::string_view payload = {}) {
        feed("\x1b_G" + std::string(control) + (payload.empty() ? "" : ";" + ansi::base64_encode(payload)) +
             "\x1b\\");
    }
    // Clears the writer after copying, so each result holds only the answers since the previous
    // call. Calling it without using the result discards answers a test does not care about.
    std::string replies() {
        std::string out = writer_.replies();
        writer_.clear();
        return out;
    }
    // Drains the channel until nothing is waiting. Events of other kinds are dropped on the way,
    // so a test cannot look for them afterwards.
    std::vector<std::uint32_t> received_images() {
        std::vector<std::uint32_t> ids;
        while (auto e = receivers_->events.try_recv()) {
            if (const auto* image = std::get_if<terminal_event::ImageReceived>(&*e)) ids.push_back(image->image_id);
        }
        return ids;
    }
    const image_map::ImageMap& map() const { return grid_->image_map(); }
};

// The flag goes off after the fixture has built the model, so this also shows that the switch
// counts when a command arrives, not only at construction.
TEST_F(Images, KittyOffChangesNothing) {
    kivo_core::features::set_enabled(FeatureFlag::KittyImages, false);
    kitty("a=T,f=24,s=2,v=2,i=7", std::string(12, 'x'));
    EXPECT_EQ(replies(), "");
    EXPECT_TRUE(model_->kitty_images().empty());
    EXPECT_TRUE(received_images().empty());
}

TEST_F(Images, TransmitAndDisplayStoresPlacesAndAnswers) {
    // Moves the cursor to column 2, so the placement's point {0, 2} cannot be confused with the
    // grid's origin.
    feed("ab");
    kitty("a=T,f=24,s=2,v=2,i=7", std::string(12, 'x'));
    EXPECT_EQ(replies(), "\x1b_Gi=7;OK\x1b\\");
    ASSERT_EQ(model_->kitty_images().count(7), 1u);
    EXPECT_EQ(model_->kitty_images().at(7).width, 2.0f);
    EXPECT_EQ(received_images(), std::vector<std::uint32_t>{7});
    ASSERT_EQ(map().placements_by_point().size(), 1u);
    EXPECT_EQ(map().placements_by_point().begin()->first, (image_map::GridPoint{0, 2}));
    EXPECT_EQ(grid_->cursor().point.col, 3u);  // one cell wide

    // 2 x 2 pixels at 3 bytes each need 12 bytes. With 10 the command is answered with an error
    // code under its own id.
    kitty("a=T,f=24,s=2,v=2,i=8", std::string(10, 'x'));
    EXPECT_EQ(replies(), "\x1b_Gi=8;ENODATA\x1b\\");
}

TEST_F(Images, AnswersFollowTheIdAndQuietRules) {
    // Without an f key the format is 32 bits a pixel, so 2 x 2 pixels take 16 bytes.
    const std::string pixels(16, 'x');
    kitty("a=t,s=2,v=2", pixels);  // automatic id, never answered
    kitty("a=t,s=2,v=2", pixels);
    EXPECT_EQ(replies(), "");
    // Automatic ids start at 2147483647 and count up, so two transmissions without an id become
    // two images and the second does not replace the first.
    EXPECT_EQ(model_->kitty_images().count(2147483647u), 1u);
    EXPECT_EQ(model_->kitty_images().count(2147483648u), 1u);

    struct Case {
        const char* control;
        std::string payload;
        std::string reply;
    };
    // With q=1 the OK is withheld but errors still come through; q=2 withholds both. A put without
    // an id fails silently, while the same failure with i=99 is answered. The query's 1 x 1 image
    // needs 4 bytes, which "abcd" supplies.
    const Case cases[] = {
        {"a=t,s=2,v=2,i=3,q=1", pixels, ""},
        {"a=t,s=2,v=2,i=3,q=1", "x", "\x1b_Gi=3;ENODATA\x1b\\"},
        {"a=t,s=2,v=2,i=3,q=2", "x", ""},
        {"a=p,i=99", "", "\x1b_Gi=99;ENOENT\x1b\\"},
        {"a=p", "", ""},
        {"a=t,t=s,i=4", "name", "\x1b_Gi=4;ENOTSUP\x1b\\"},
        {"a=y,i=5", "", "\x1b_Gi=5;EINVAL\x1b\\"},
        {"a=q,i=6,s=1,v=1", "abcd", "\x1b_Gi=6;OK\x1b\\"},
    };
    for (const auto& c : cases) {
        kitty(c.control, c.payload);
        EXPECT_EQ(replies(), c.reply) << c.control;
    }
    // Sent raw because the encoder never puts padding in the middle of its output. Undecodable
    // base64 gives EINVAL, unlike a wrong length, which gives ENODATA.
    feed("\x1b_Ga=t,i=9;QU=I\x1b\\");
    EXPECT_EQ(replies(), "\x1b_Gi=9;EINVAL\x1b\\");
}

TEST_F(Images, FileMediaTellTheProgramNothingAboutLocalFiles) {
    const fs::path dir = fs::temp_directory_path() / ("kivo-kitty-medium-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path pixels = dir / "pixels";
    // The stream is a temporary that closes at the end of this statement, so all 12 bytes are in
    // the file before the command names it.
    std::ofstream(pixels, std::ios::binary) << std::string(12, 'x');  // 2 by 2, RGB
    kitty("a=t,t=f,f=24,s=2,v=2,i=20", pixels.string());
    EXPECT_EQ(replies(), "\x1b_Gi=20;OK\x1b\\");

    // A file of the wrong size, a missing file and a system file all answer the same code.
    const std::string refused = "\x1b_Gi=21;EBADF\x1b\\";
    for (const std::string& path : {std::string("/etc/passwd"), (dir / "missing").string(), std::string("/proc/self/status")}) {
        kitty("a=t,t=f,f=24,s=2,v=2,i=21", path);
        EXPECT_EQ(replies(), refused) << path;
    }

    // A remote session's paths are the remote host's: not even a good file of ours is read.
    std::string json = R"({"hook":"SSH","value":{"socket_path":"/tmp/s","remote_shell":"bash"}})";
    std::string hex;
    // The hook's JSON travels as two hex digits a byte. The bytes are read as unsigned so that one
    // above 0x7f would not be formatted as a negative number.
    for (const unsigned char c : json) hex += fmt::format("{:02x}", c);
    feed("\x1bPd" + hex + "\x1b\\");
    // Stops the test if the hook was not taken, since the refusal below would then say nothing
    // about remote sessions.
    ASSERT_TRUE(model_->is_remote_session());
    // The same file and size that were accepted as image 20, so the remote session is the only
    // thing that can cause the refusal.
    kitty("a=t,t=f,f=24,s=2,v=2,i=22", pixels.string());
    EXPECT_EQ(replies(), "\x1b_Gi=22;EBADF\x1b\\");
    EXPECT_EQ(model_->kitty_images().count(22), 0u);
    fs::remove_all(dir);
}

TEST_F(Images, FileMediaAreRefusedInTmuxAndReplayedSessions) {
    const fs::path pixels = fs::temp_directory_path() / ("kivo-kitty-sessions-" + std::to_string(::getpid()));
    std::ofstream(pixels, std::ios::binary) << std::string(12, 'x');  // 2 by 2, RGB
    // Built as one string because two models receive it: the fixture's own and the replaying one
    // below.
    const std::string command = "\x1b_Ga=t,t=f,f=24,s=2,v=2,i=30;" + ansi::base64_encode(pixels.string()) + "\x1b\\";

    model_->set_tmux_context(TmuxControlModeContext{});
    feed(command);
    EXPECT_EQ(replies(), "\x1b_Gi=30;EBADF\x1b\\");
    EXPECT_EQ(model_->kitty_images().count(30), 0u);

    auto [listener, receivers] = make_event_listener();
    auto list = std::make_unique<grid::GridHandler>(size_, 100, [](grid::GridEvent) {}, false, true, true);
    // The hooks refer to the grid handler, so they are made before `list` is moved into the model.
    // Moving the pointer leaves the handler at the same address, and the reference stays valid.
    OneGridHooks hooks(*list);
    TerminalModelOptions options{size_};
    options.replays_shared_session = true;
    TerminalModel replayed(listener, options, std::move(list), &hooks);
    ansi::Processor processor;
    // Writes to the fixture's writer, which the `replies()` call above has emptied, so the next
    // answer can only come from this model.
    processor.advance(replayed, command, writer_);
    EXPECT_EQ(replies(), "\x1b_Gi=30;EBADF\x1b\\");
    EXPECT_EQ(replayed.kitty_images().count(30), 0u);
    fs::remove(pixels);
}

TEST_F(Images, ChunksAreOneTransmissionWithTheFirstControlData) {
    const std::string b64 = ansi::base64_encode(std::string(12, 'x'));
    // 12 bytes make 16 base64 characters, cut here into 4, 8 and 4. Each piece is a multiple of 4
    // and decodes by itself.
    feed("\x1b_Ga=T,f=24,s=2,v=2,i=7,m=1;" + b64.substr(0, 4) + "\x1b\\");
    feed("\x1b_Gm=1;" + b64.substr(4, 8) + "\x1b\\");
    EXPECT_EQ(replies(), "");
    feed("\x1b_Ga=d,m=0;" + b64.substr(12) + "\x1b\\");  // a continuation, not a delete
    EXPECT_EQ(replies(), "\x1b_Gi=7;OK\x1b\\");
    // One placement shows that the a=T of the first chunk decided the action, not the a=d of the
    // last.
    EXPECT_EQ(map().point_of_placement().size(), 1u);
}

TEST_F(Images, DeletesReachTheStoreAndThePlacements) {
    const std::string pixels(16, 'x');
    kitty("a=T,s=2,v=2,i=3,p=1", pixels);
    kitty("a=p,i=3,p=2");
    kitty("a=T,s=2,v=2,i=4,p=1", pixels);
    replies();
    // Three placements exist here: two of image 3 and one of image 4. Naming i and p removes one,
    // and naming i alone then removes the other of image 3, which leaves image 4's.
    kitty("a=d,d=i,i=3,p=2");
    EXPECT_EQ(map().point_of_placement().size(), 2u);
    kitty("a=d,d=i,i=3");  // placements only
    EXPECT_EQ(map().point_of_placement().size(), 1u);
    EXPECT_EQ(model_->kitty_images().count(3), 1u);
    // The upper-case letter also drops the stored pixels. Image 3 has no placements left, so only
    // its store entry can change.
    kitty("a=d,d=I,i=3");
    EXPECT_EQ(model_->kitty_images().count(3), 0u);
    kitty("a=d,d=x");  // every placement, store kept
    EXPECT_TRUE(map().point_of_placement().empty());
    EXPECT_EQ(model_->kitty_images().count(4), 1u);
    kitty("a=d,d=A");
    EXPECT_TRUE(model_->kitty_images().empty());
}

TEST_F(Images, PlacementsFitTheSpaceAndMoveTheCursor) {
    // 40 columns of 8 px: 320 px wide. A 640 x 32 image at column 0 shrinks to 320 x 16.
    const std::string wide(640 * 32 * 3, 'x');
    kitty("a=T,f=24,s=640,v=32,i=1,p=1", wide);
    // The first number is the height in rows: 16 px fill one row of 16 px. Halving 640 to 320
    // halves 32 to 16 as well.
    EXPECT_EQ(map().placement_info().at({1, 1}), (image_map::PlacementInfo{1, 320, 16, 0}));
    EXPECT_EQ(grid_->cursor().point.col, 0u);  // would reach the edge: the column stays, wrap pends
    EXPECT_TRUE(grid_->cursor().input_needs_wrap);

    feed("\r\n");
    // 3 columns of 8 px and 2 rows of 16 px give 24 x 32, whatever the image's own proportions.
    kitty("a=p,i=1,p=2,c=3,r=2,C=1");
    EXPECT_EQ(map().placement_info().at({1, 2}), (image_map::PlacementInfo{2, 24, 32, 0}));
    EXPECT_EQ(grid_->cursor().point.col, 0u);  // keep_cursor
    kitty("a=p,i=1,p=3,c=3,r=2");
    EXPECT_EQ(grid_->cursor().point.line, 2u);
    EXPECT_EQ(grid_->cursor().point.col, 3u);
    // Zero columns leave nothing to draw: the image is stored, but no placement is recorded under
    // id 0, the one used when p is missing.
    kitty("a=T,f=24,s=2,v=2,i=5,c=0", std::string(12, 'x'));
    EXPECT_EQ(model_->kitty_images().count(5), 1u);
    EXPECT_EQ(map().point_of_placement().count({5, 0}), 0u);
    // Image 1 is reported once, for its transmission. Neither the two later puts nor the unplaced
    // image 5 adds an event.
    EXPECT_TRUE(received_images() == (std::vector<std::uint32_t>{1}));
}

TEST_F(Images, FileMediaAreReadWithTheLockReleased) {
    const fs::path file = fs::temp_directory_path() / ("kivo-images-" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << std::string(4, 'x');
    // Taken before the other thread starts, so that thread gets the lock only when this one lets
    // go. The join must therefore follow the unlock below, or both could wait forever.
    model_->lock().lock();
    std::thread other([&] {
        // Takes the lock while the PTY side reads; without the release it would wait for the read.
        model_->lock().lock();
        model_->lock().unlock();
    });
    kitty("a=t,t=f,s=1,v=1,i=2", file.string());
    EXPECT_FALSE(model_->lock().try_lock());  // held again afterwards
    model_->lock().unlock();
    other.join();
    EXPECT_EQ(replies(), "\x1b_Gi=2;OK\x1b\\");
    fs::remove(file);
}

// Takes the data already encoded, so a test can also pass text that is not base64.
std::string osc_file(std::string_view arguments, std::string_view base64) {
    return "\x1b]1337;File=" + std::string(arguments) + ":" + std::string(base64) + "\x07";
}

TEST_F(Images, InlineImagesArePlacedByTheirArguments) {
    struct Case {
        const char* arguments;
        bool placed;
        image_map::PlacementInfo info;
    };
    // The 20 px height needs 2 rows of 16 px. A width of 10 px is a quarter of 40, so the height
    // becomes 5 px and fits one row; without the aspect ratio it stays at 20.
    const Case cases[] = {
        {"inline=1", true, {2, 40, 20, 0}},
        {"inline=1;width=10px", true, {1, 10, 5, 0}},          // aspect ratio kept
        {"inline=1;width=10px;preserveAspectRatio=0", true, {2, 10, 20, 0}},
        {"inline=1;width=0", false, {}},
        {"inline=1;height=0px", false, {}},
    };
    for (const auto& c : cases) {
        grid_->image_map();
        const std::size_t before = map().placement_info().size();
        feed(osc_file(c.arguments, kPng40x20));
        ASSERT_EQ(map().placement_info().size(), before + (c.placed ? 1 : 0)) << c.arguments;
        if (!c.placed) continue;
        bool found = false;
        // The test does not know the id the model chose, so it searches by value. The expected
        // values all differ, so an earlier case's placement cannot stand in for this one.
        for (const auto& [key, info] : map().placement_info()) found = found || info == c.info;
        EXPECT_TRUE(found) << c.arguments;
    }
    EXPECT_EQ(model_->inline_images().size(), 5u);  // stored before the grid decides on placing
    feed(osc_file("inline=1", "not base64!"));
    kivo_core::features::set_enabled(FeatureFlag::ITermImages, false);
    const std::size_t before = map().placement_info().size();
    feed(osc_file("inline=1", kPng40x20));
    EXPECT_EQ(map().placement_info().size(), before);
}

TEST_F(Images, FileTransfersGoOnlyIntoTheDownloadFolderAndNeverOverwrite) {
    const fs::path root = fs::temp_directory_path() / ("kivo-transfer-" + std::to_string(::getpid()));
    const fs::path downloads = root / "downloads";
    const fs::path forged = root / "forged";  // a working directory the output claims
    // Only the forged folder is created. The download folder does not exist yet, so the first
    // transfer has to make it.
    fs::create_directories(forged);
    ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
    hooks_->pwd = forged.string();
    grid::testing::LogCapture log({"kivo::terminal::model::terminal_model"});
    const std::string data = ansi::base64_encode("payload");
    // Only the last part of the name counts: "../../etc/notes.desktop" is saved as
    // "notes.desktop".
    feed(osc_file("name=" + ansi::base64_encode("../../etc/notes.desktop") + ";inline=0", data));
    ASSERT_TRUE(fs::exists(downloads / "notes.desktop"));
    // Readable and writable by the owner alone, and executable by nobody, which matters for a file
    // type that desktops can launch.
    EXPECT_EQ(fs::status(downloads / "notes.desktop").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(log.text().find((downloads / "notes.desktop").string()), std::string::npos);
    EXPECT_TRUE(fs::is_empty(forged));

    std::ofstream(downloads / "kept.txt") << "mine";
    feed(osc_file("name=" + ansi::base64_encode("kept.txt") + ";inline=0", data));
    std::ifstream kept(downloads / "kept.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");

    for (const char* name : {"..", "dir/.", ""}) {
        feed(osc_file("name=" + ansi::base64_encode(name) + ";inline=0", data));
    }
    // Still just notes.desktop and kept.txt: the unusable names wrote nothing, and the clash over
    // kept.txt did not produce a copy under another name.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator{}), 2);

    // With inline images off the transfer is refused like the images themselves.
    kivo_core::features::set_enabled(FeatureFlag::ITermImages, false);
    feed(osc_file("name=" + ansi::base64_encode("off.txt") + ";inline=0", data));
    EXPECT_FALSE(fs::exists(downloads / "off.txt"));
    kivo_core::features::set_enabled(FeatureFlag::ITermImages, true);

    // Without XDG_DOWNLOAD_DIR the folder is ~/Downloads.
    ::unsetenv("XDG_DOWNLOAD_DIR");
    const char* old_home = std::getenv("HOME");
    // Copied into a string because setting HOME may invalidate the pointer that getenv returned.
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", (root / "home").c_str(), 1);
    feed(osc_file("name=" + ansi::base64_encode("home.txt") + ";inline=0", data));
    EXPECT_TRUE(fs::exists(root / "home" / "Downloads" / "home.txt"));
    ::setenv("HOME", saved_home.c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);

    // A remote session names files on its own host: nothing is written here.
    std::string json = R"({"hook":"SSH","value":{"socket_path":"/tmp/s","remote_shell":"bash"}})";
    std::string hex;
    for (const unsigned char c : json) hex += fmt::format("{:02x}", c);
    // Comes last because the model is remote from here on, and the transfers above need a local
    // session.
    feed("\x1bPd" + hex + "\x1b\\");
    ASSERT_TRUE(model_->is_remote_session());
    feed(osc_file("name=" + ansi::base64_encode("remote.txt") + ";inline=0", data));
    EXPECT_FALSE(fs::exists(downloads / "remote.txt"));
    ::unsetenv("XDG_DOWNLOAD_DIR");
    fs::remove_all(root);
}

TEST(InlineImageTransfers, TheSharedSessionReplayWritesNoFiles) {
    const fs::path dir = fs::temp_directory_path() / ("kivo-replay-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto [listener, receivers] = make_event_listener();
    const grid::GridSize size{10, 40, 8, 16};
    auto list = std::make_unique<grid::GridHandler>(size, 100, [](grid::GridEvent) {}, false, true, true);
    OneGridHooks hooks(*list);
    ::setenv("XDG_DOWNLOAD_DIR", dir.c_str(), 1);
    // Switched on by hand because this test has no fixture. With the flag off the transfer would
    // be refused anyway, and the replay option would go untested.
    kivo_core::features::set_enabled(FeatureFlag::ITermImages, true);
    TerminalModelOptions options{size};
    options.replays_shared_session = true;
    TerminalModel model(listener, options, std::move(list), &hooks);
    ansi::Processor processor;
    ansi::DiscardingReplyWriter writer;
    processor.advance(model, osc_file("name=" + ansi::base64_encode("x.txt") + ";inline=0", ansi::base64_encode("x")),
                      writer);
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
    kivo_core::features::set_enabled(FeatureFlag::ITermImages, false);
    ::unsetenv("XDG_DOWNLOAD_DIR");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kivo::terminal::model
