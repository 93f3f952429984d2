// Kitty graphics commands below the model: control data, chunk decoding, payload loading with
// its file rules, image building, and the printed forms of errors and answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "terminal/model/ansi/base64.h"
#include "terminal/model/image_map/image_map.h"
#include "terminal/model/image_size.h"
#include "terminal/model/kitty/kitty_command.h"
#include "terminal/model/kitty/kitty_image.h"

namespace kivo::terminal::model::kitty {
namespace {

namespace fs = std::filesystem;

// Takes the kitty code apart stage by stage: control text becomes fields, chunks become bytes, a
// command becomes a loaded payload, and that becomes an image or an action. A stage that can fail
// returns either its value or a `KittyError`, and the tests compare the error's kind, its numbers
// or its printed form. The file tests share a fixture with one folder inside the temporary area
// and one outside it, because deletion depends on where a file really is. The last tests cover the
// map that keeps placements by grid point and evicts them as a row boundary moves.
TEST(KittyControlData, KeysFollowTheirRules) {
    const KittyControlData d = parse_kitty_control_data("a=T,t=f,f=100,o=z,i=7,p=9,m=1,q=2,c=3,r=4,s=5,v=6,z=-5,C=1,U=1");
    EXPECT_EQ(d.action, KittyActionKind::TransmitAndDisplay);
    EXPECT_EQ(d.medium, TransmissionMedium::SimpleFile);
    EXPECT_EQ(d.format, KittyFormat::Png);
    EXPECT_TRUE(d.compressed && d.more_chunks && d.keep_cursor && d.unicode_placeholder);
    EXPECT_EQ(d.image_id, 7u);
    EXPECT_EQ(d.placement_id, 9u);
    EXPECT_EQ(d.quiet, 2);
    EXPECT_EQ(d.columns, 3u);
    EXPECT_EQ(d.rows, 4u);
    EXPECT_EQ(d.width_px, 5u);
    EXPECT_EQ(d.height_px, 6u);
    EXPECT_EQ(d.z_index, -5);

    struct Case {
        const char* control;
        KittyControlData expected;
    };
    // Starts from the defaults and changes only what a case names. As whole structs are compared,
    // a key that touched another field would fail too.
    const auto with = [](auto change) {
        KittyControlData d;
        change(d);
        return d;
    };
    // A value that does not parse leaves the field as it was: 4294967296 is one past the 32-bit
    // range, so i=7 stands. The lowest accepted z is above -2147483648, so z=4 stands as well. The
    // action key differs: an unknown or empty value makes the action Unsupported instead of
    // keeping the default.
    const Case cases[] = {
        {"", {}},
        {"a=tt", with([](auto& d) { d.action = KittyActionKind::Unsupported; })},
        {"a=", with([](auto& d) { d.action = KittyActionKind::Unsupported; })},
        {"ab=t,x=1,=5,i", {}},  // keys of one byte only; unknown keys ignored
        {"i=7,i=-1,i=4294967296,i=", with([](auto& d) { d.image_id = 7; })},
        {"s=3,s=x", with([](auto& d) { d.width_px = 3; })},
        {"z=2147483647", with([](auto& d) { d.z_index = 2147483647; })},
        {"z=4,z=-2147483648,z=-", with([](auto& d) { d.z_index = 4; })},
        {"f=32", {}},
        {"o=Z,m=2,C=true", {}},
        {"q=3", {}},
        {"d=I", with([](auto& d) { d.delete_by_id = true; d.keep_image_data = false; })},
        {"d=i", with([](auto& d) { d.delete_by_id = true; })},
        {"d=A,d=x", with([](auto& d) { d.keep_image_data = false; })},  // upper case is not undone
        {"d=", with([](auto& d) { d.keep_image_data = false; })},
        {"d=ii", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_kitty_control_data(c.control), c.expected) << c.control;
}

TEST(KittyCommand, PayloadStartsAfterTheFirstSemicolon) {
    // Only the first semicolon separates; later ones belong to the payload. Without a semicolon
    // the payload is empty, which is no error at this stage.
    const KittyCommand command = parse_kitty_command("a=q,i=1;AAAA;BB");
    EXPECT_EQ(command.control.action, KittyActionKind::Query);
    EXPECT_EQ(command.payload, "AAAA;BB");
    EXPECT_EQ(parse_kitty_command("a=q").payload, "");
}

TEST(KittyChunks, EachChunkDecodesWithOrWithoutPadding) {
    // Both chunks decode to "AB". Joining the text before decoding would leave the first chunk's
    // padding in the middle and make the whole invalid.
    PendingKittyTransmission pending{{}, {"QUI=", "QUI"}};
    auto decoded = decode_kitty_chunks(pending);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->payload, "ABAB");
    // In turn: padding in the middle, too much padding, a lone character that carries only 6 of
    // the 8 bits of a byte, and a character outside the alphabet.
    for (const char* bad : {"QU=I", "QUI==", "Q", "QU*I"}) {
        pending.chunks = {bad};
        const auto failed = decode_kitty_chunks(pending);
        ASSERT_FALSE(failed) << bad;
        EXPECT_EQ(failed.error().kind, KittyError::Kind::InvalidBase64) << bad;
    }
}

TEST(KittyError, PrintsItsStructuralForm) {
    KittyError mismatch = KittyError::of(KittyError::Kind::ExpectedDataSizeMismatch);
    mismatch.expected = 12;
    mismatch.actual = 10;
    KittyError unknown = KittyError::of(KittyError::Kind::UnknownId);
    // For an unknown id the `expected` field carries the id itself, which is why 7 is printed as
    // the id below and not as a byte count.
    unknown.expected = 7;
    // Each form nests the layers the error passed through. Quotes and newlines in the text are
    // escaped, so an error stays on one line when printed.
    const std::pair<KittyError, const char*> cases[] = {
        {KittyError::of(KittyError::Kind::UnsupportedAction), "InvalidKittyAction(UnsupportedAction)"},
        {KittyError::of(KittyError::Kind::UnicodePlaceholderUnsupported),
         "InvalidKittyAction(InvalidControlData(UnicodePlaceholderUnsupported))"},
        {KittyError::of(KittyError::Kind::ShmUnsupportedPlatform),
         "InvalidKittyAction(InvalidKittyPayload(ShmError(UnsupportedPlatform)))"},
        {mismatch, "InvalidKittyAction(InvalidKittyPayload(InvalidKittyImage(KittyRgbError(ExpectedDataSizeMismatch "
                   "{ expected_bytes: 12, actual_bytes: 10 }))))"},
        {KittyError::of(KittyError::Kind::FileReadError, "say \"no\"\n"),
         "InvalidKittyAction(InvalidKittyPayload(FileError(FileReadError(\"say \\\"no\\\"\\n\"))))"},
        {unknown, "StorageError(UnknownId { id: 7 })"},
        {KittyError::of(KittyError::Kind::KittyFeatureDisabled), "KittyFeatureDisabled"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
    // The payload form starts at the decoding layer and leaves out the outer action wrapper that
    // `display` adds.
    EXPECT_EQ(KittyError::of(KittyError::Kind::InvalidBase64, "x").payload_display(),
              "KittyDecodeError(InvalidBase64(\"x\"))");
    // The program receives only the short code with the image id; the detailed form is not part of
    // the answer.
    EXPECT_EQ(kitty_error_response(7, unknown), "\x1b_Gi=7;ENOENT\x1b\\");
    EXPECT_EQ(kitty_ok_response(3), "\x1b_Gi=3;OK\x1b\\");
}

std::string zlib_compress(const std::string& data) {
    // compressBound gives the worst-case size for the buffer. compress2 then stores the real
    // length in `size`, and the string is cut to it so no trailing zeros follow the stream.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 1);
    out.resize(size);
    return out;
}

// The real file reader, handed to the loader as a parameter. Tests with direct data pass it too,
// though their bytes come from the command itself.
const KittyFileReader kReadFile = read_kitty_file_payload;

TEST(KittyPayload, RawPixelsNeedTheExactLength) {
    KittyCommand command = parse_kitty_command("a=T,f=24,s=2,v=2");
    command.payload = std::string(12, '\x7f');
    auto payload = load_kitty_payload(command, kReadFile);
    ASSERT_TRUE(payload);
    auto image = build_kitty_image(std::move(*payload), decoded_image_size);
    ASSERT_TRUE(image);
    // The stored bytes carry a text header with format, width and height before the pixels, so raw
    // pixel data describes itself. 2 x 2 pixels at 3 bytes each give the 12 bytes after it.
    EXPECT_EQ(*image->bytes, "kivo-img:rgb:2:2:" + std::string(12, '\x7f'));
    EXPECT_EQ(image->width, 2.0f);

    command.payload.resize(10);
    // Loading succeeds even with 10 bytes, as the result is used directly. The length is checked
    // when the image is built, and the error reports both 12 and 10.
    const auto short_image = build_kitty_image(*load_kitty_payload(command, kReadFile), decoded_image_size);
    ASSERT_FALSE(short_image);
    EXPECT_EQ(short_image.error().expected, 12u);
    EXPECT_EQ(short_image.error().actual, 10u);
}

TEST(KittyPayload, CompressedPayloadsInflate) {
    KittyCommand command = parse_kitty_command("f=32,s=1,v=1,o=z");
    // One pixel of 32 bits is 4 bytes, here the letters RGBA. Inflating happens during loading, so
    // the image builder sees plain pixels, and a bad stream fails before any size check.
    command.payload = zlib_compress("RGBA");
    auto payload = load_kitty_payload(command, kReadFile);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->data, "RGBA");
    command.payload = "not zlib";
    const auto bad = load_kitty_payload(command, kReadFile);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, KittyError::Kind::InvalidCompression);
}

TEST(KittyPayload, InflatedSizeIsCapped) {
    // A small stream of zeros that inflates past the cap is refused, not held.
    const std::string zeros(kMaxInflatedBytes + 1, '\0');
    const auto bad = decompress_kitty_payload(zlib_compress(zeros));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, KittyError::Kind::InvalidCompression);
}

TEST(KittyPayload, SharedMemoryIsRefusedAndPathsMustBeText) {
    KittyCommand command = parse_kitty_command("t=s,i=4");
    // Refused while loading, by its medium alone; the command has no payload at all.
    EXPECT_EQ(load_kitty_payload(command, kReadFile).error().kind, KittyError::Kind::ShmUnsupportedPlatform);
    command = parse_kitty_command("t=f");
    // For t=f the payload is a path. The bytes 0xff and 0xfe never occur in UTF-8, and the error
    // names the encoding, not a failed read.
    command.payload = "\xff\xfe";
    EXPECT_EQ(load_kitty_payload(command, kReadFile).error().kind, KittyError::Kind::InvalidUtf8);
}

class KittyFiles : public ::testing::Test {
protected:
    // Clears TMPDIR so that the temporary folder does not depend on the environment of the run.
    // The process id in the folder names keeps parallel runs apart.
    void SetUp() override {
        ::unsetenv("TMPDIR");
        dir_ = fs::path("/tmp") / ("kivo-kitty-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // A folder outside every temporary folder: the home directory.
        const char* home = std::getenv("HOME");
        // A home below a temporary folder would make the outside files count as temporary, and the
        // deletion rules could not be told apart. The test is then skipped, not failed.
        if (!home || std::string_view(home).starts_with("/tmp") || std::string_view(home).starts_with("/var/tmp")) {
            GTEST_SKIP() << "no home folder outside the temporary folders";
        }
        outside_ = fs::path(home) / ("kivo-kitty-outside-" + std::to_string(::getpid()));
        fs::create_directories(outside_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        // Teardown also runs after a skip, when the outside path was never set.
        if (!outside_.empty()) fs::remove_all(outside_);
    }
    // Returns the path so that a call can stand inside another expression. The stream closes
    // before the return, so a reader sees the full data.
    static fs::path write(const fs::path& path, const std::string& data) {
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    fs::path dir_;
    fs::path outside_;
};

TEST_F(KittyFiles, TemporaryFilesAreDeletedOnlyInTheTemporaryFolder) {
    struct Case {
        fs::path path;
        TransmissionMedium medium;
        bool deleted;
    };
    // Deletion needs three things at once: the temporary medium, the marker in the name and a
    // place in the temporary folder. The first row has them all, and each later row lacks exactly
    // one.
    const Case cases[] = {
        {dir_ / "tty-graphics-protocol-a", TransmissionMedium::TemporaryFile, true},
        {dir_ / "plain-b", TransmissionMedium::TemporaryFile, false},
        {outside_ / "tty-graphics-protocol-c", TransmissionMedium::TemporaryFile, false},
        {dir_ / "tty-graphics-protocol-d", TransmissionMedium::SimpleFile, false},
    };
    for (const auto& c : cases) {
        write(c.path, "data");
        const auto read = read_kitty_file_payload(c.path.string(), c.medium);
        ASSERT_TRUE(read) << c.path;
        EXPECT_EQ(*read, "data");
        // Compared after a successful read in every row: a file that may not be deleted is still
        // read.
        EXPECT_EQ(!fs::exists(c.path), c.deleted) << c.path;
    }
}

TEST_F(KittyFiles, ALinkIntoTheTemporaryFolderDoesNotDeleteItsTarget) {
    // "/tmp/../<elsewhere>" passes a plain prefix test; the canonical path does not.
    const fs::path target = write(outside_ / "tty-graphics-protocol-keep", "data");
    const fs::path link = dir_ / "tty-graphics-protocol-link";
    fs::create_symlink(target, link);
    ASSERT_TRUE(read_kitty_file_payload(link.string(), TransmissionMedium::TemporaryFile));
    EXPECT_TRUE(fs::exists(target));
    // "/tmp/.." is the root, so this names the same target while still starting with "/tmp".
    const std::string dotted = "/tmp/.." + target.string();
    ASSERT_TRUE(read_kitty_file_payload(dotted, TransmissionMedium::TemporaryFile));
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(KittyFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
    const fs::path fifo = dir_ / "tty-graphics-protocol-fifo";
    // No writer ever opens the pipe, so an ordinary blocking open for reading would wait forever.
    // The marker in its name and the temporary medium would otherwise allow deletion, yet a
    // refused file stays in place.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto from_fifo = read_kitty_file_payload(fifo.string(), TransmissionMedium::TemporaryFile);
    ASSERT_FALSE(from_fifo);  // refused at once, not a blocked session
    EXPECT_EQ(from_fifo.error().kind, KittyError::Kind::FileReadError);
    EXPECT_TRUE(fs::exists(fifo));
    // A device without end has no size to test, so the file type has to decide.
    EXPECT_FALSE(read_kitty_file_payload("/dev/zero", TransmissionMedium::SimpleFile));
    EXPECT_FALSE(read_kitty_file_payload(dir_.string(), TransmissionMedium::SimpleFile));

    const fs::path big = dir_ / "big";
    { std::ofstream(big, std::ios::binary); }
    // Sets the length without writing the bytes, which makes a file one byte over the limit cheap
    // to create.
    fs::resize_file(big, kMaxFileBytes + 1);
    EXPECT_FALSE(read_kitty_file_payload(big.string(), TransmissionMedium::SimpleFile));
    const auto missing = read_kitty_file_payload((dir_ / "missing").string(), TransmissionMedium::SimpleFile);
    ASSERT_FALSE(missing);
    // The text is the system's own message for a missing file, passed on inside the error.
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

TEST_F(KittyFiles, SystemFoldersAreRefusedAlsoThroughLinks) {
    // The link lies in a folder from which files may be read, so only following it to its target
    // reveals the system folder.
    const fs::path link = dir_ / "status";
    fs::create_symlink("/proc/self/status", link);
    for (const std::string& path : {std::string("/proc/self/status"), std::string("/sys/kernel/uevent_seqnum"),
                                   std::string("/dev/null"), link.string(), std::string("/tmp/../proc/self/environ")}) {
        const auto read = read_kitty_file_payload(path, TransmissionMedium::SimpleFile);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error().kind, KittyError::Kind::FileReadError);
    }
    // A plain file in the same folder as the link is accepted, so the refusals above come from the
    // targets and not from the folder.
    EXPECT_TRUE(read_kitty_file_payload(write(dir_ / "plain", "data").string(), TransmissionMedium::SimpleFile));
}

TEST(KittyAction, CommandsBecomeTheirActions) {
    // The image id is passed next to the command and not taken from its text, so the caller can
    // supply one where the control data has none.
    const auto action = [](const char* control, std::uint32_t id) {
        return kitty_action_from_command(parse_kitty_command(control), id, kReadFile, decoded_image_size);
    };
    EXPECT_EQ(action("a=x", 1).error().kind, KittyError::Kind::UnsupportedAction);
    EXPECT_EQ(action("a=T,U=1", 1).error().kind, KittyError::Kind::UnicodePlaceholderUnsupported);
    EXPECT_EQ(action("a=p,U=1", 1).error().kind, KittyError::Kind::UnicodePlaceholderUnsupported);
    const auto put = action("a=p,i=3,p=8,c=2,C=1", 3);
    ASSERT_TRUE(put);
    // Refers into `put`, which must stay alive and unchanged while the fields are read.
    const auto& p = std::get<action::Put>(*put);
    EXPECT_EQ(p.placement_id, 8u);
    EXPECT_EQ(p.columns, 2u);
    EXPECT_TRUE(p.keep_cursor);
    using Target = action::Delete::Target;
    // Without p a delete by id covers the whole image, and with p just one placement. A letter
    // that does not select by id targets everything, even though an id is passed in.
    const std::pair<const char*, Target> deletes[] = {
        {"a=d,d=i,i=3", Target::ByImageId}, {"a=d,d=I,i=3,p=2", Target::ByImageAndPlacement}, {"a=d,d=x", Target::All}};
    for (const auto& [control, target] : deletes) EXPECT_EQ(std::get<action::Delete>(*action(control, 3)).target, target);
}

using image_map::GridPoint;
using image_map::ImageMap;
constexpr auto Kitty = image_map::ImageProtocol::Kitty;
constexpr auto ITerm = image_map::ImageProtocol::ITerm;

TEST(ImageMap, PointsHoldTheirPlacementsUntilTheLastLeaves) {
    ImageMap map;
    // The arguments are image, placement, row, column, protocol and the first row that is still
    // kept. Both placements stand on row 4, so they share one entry.
    map.insert_placement(1, 1, 4, 0, Kitty, 0);
    map.insert_placement(2, 1, 4, 0, ITerm, 0);
    EXPECT_EQ(map.placements_by_point().at(GridPoint{4, 0}).size(), 2u);
    // Removing an unknown placement changes nothing, so callers need not check first.
    map.remove_placement(9, 9);  // never recorded
    map.remove_placement(1, 1);
    EXPECT_EQ(map.placements_by_point().at(GridPoint{4, 0}).size(), 1u);
    map.remove_placement(2, 1);
    // The point's entry goes with its last placement; an empty list left behind would show up
    // here. The image's protocol, however, outlives its placements.
    EXPECT_TRUE(map.placements_by_point().empty());
    EXPECT_EQ(map.protocols().at(2), ITerm);
}

TEST(ImageMap, APlacementRecordedAgainLeavesItsOldPoint) {
    ImageMap map;
    map.insert_placement(1, 1, 2, 0, Kitty, 0);
    map.insert_placement(1, 1, 6, 3, Kitty, 0);
    ASSERT_EQ(map.placements_by_point().size(), 1u);
    EXPECT_EQ(map.placements_by_point().begin()->first, (GridPoint{6, 3}));
    // Evicting row 2 must not take the placement that now stands on row 6.
    map.insert_placement(2, 1, 8, 0, Kitty, 5);
    EXPECT_EQ(map.point_of_placement().count({1, 1}), 1u);
}

TEST(ImageMap, EvictsPlacementsAboveANewBoundaryOnce) {
    ImageMap map;
    map.insert_placement(1, 1, 5, 0, Kitty, 5);
    map.insert_placement(1, 2, 9, 7, Kitty, 5);
    // Gives the first placement some info, so the check below can show that eviction removes it
    // along with the point.
    map.set_placement_info({1, 1}, {});
    // Moving the boundary from 5 to 10 evicts rows 5 and 9. Row 10 is the boundary itself and
    // stays.
    map.insert_placement(1, 3, 10, 0, Kitty, 10);
    EXPECT_EQ(map.point_of_placement().size(), 1u);
    EXPECT_TRUE(map.placement_info().empty());
    // Eviction runs when the boundary changes, not on each insert, so a placement on row 2
    // survives while the boundary is still 10.
    map.insert_placement(1, 4, 2, 0, Kitty, 10);  // same boundary: nothing evicted
    EXPECT_EQ(map.point_of_placement().size(), 2u);
    map.clear();
    // After a clear, a placement on row 3 can be recorded and kept even though it lies above the
    // boundary passed with it.
    map.insert_placement(1, 5, 3, 0, Kitty, 10);
    EXPECT_EQ(map.point_of_placement().size(), 1u);
    map.remove_image(1);
    EXPECT_TRUE(map.point_of_placement().empty());
}

}  // namespace
}  // namespace kivo::terminal::model::kitty
