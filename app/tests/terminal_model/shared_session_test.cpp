/*
 * Builds small models with different shared-session roles and observes what each one sends out.
 * Bytes and calls go into the model; results come back through the ordered-event channel, the
 * write channel to the sharer's pty, or the ordinary event channel. The last test uses the same
 * harness to follow a subshell's pending record through the InitShell and Bootstrapped hooks. The
 * order matters there: the hook texts and the pending record have to be set before the bytes are
 * fed.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/block/block.h"
#include "terminal/model/terminal_model.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::model {
namespace {

// A model over one grid with a shared-session status and an ordered-event channel.
struct SharedModel {
    // The member initialisers have already built the size and both channels when this body runs.
    // Inside it, writer means the parameter and not the reply writer member.
    explicit SharedModel(SharedSessionStatus status, std::optional<SharedSessionWriteSender> writer = std::nullopt) {
        TerminalModelOptions options{size};
        options.shared_session_status = status;
        // The model gets copies of the sending ends, so the receiving ends stay here for the tests
        // to read.
        options.ordered_events = ordered.first;
        options.write_sender = std::move(writer);
        auto list = std::make_unique<grid::GridHandler>(size, 100, [](grid::GridEvent) {}, false, true, true);
        // The hooks take a reference to the grid before ownership moves to the model in the next
        // statement; the grid itself does not move.
        hooks = std::make_unique<OneGridHooks>(*list);
        model = std::make_unique<TerminalModel>(channels.first, std::move(options), std::move(list), hooks.get());
    }
    // Empties the channel, so a second call reports only what was sent after the first.
    std::vector<std::string> ordered_names() {
        std::vector<std::string> names;
        while (auto e = ordered.second.try_recv()) names.emplace_back(name(*e));
        return names;
    }
    void feed(std::string_view bytes) { processor.advance(*model, bytes, writer); }

    grid::GridSize size{10, 80, 8, 16};
    std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
    std::pair<OrderedEventSender, kivo::sync::Receiver<OrderedTerminalEvent>> ordered =
        kivo::sync::unbounded<OrderedTerminalEvent>();
    // Has to outlive the model, which holds a plain pointer to it; members are destroyed in
    // reverse order of declaration.
    std::unique_ptr<OneGridHooks> hooks;
    std::unique_ptr<TerminalModel> model;
    ansi::Processor processor;
    ansi::DiscardingReplyWriter writer;
};

// The list comparison fixes both order and number: five characters fed in one call make one
// PtyBytesRead, and the change of cell size adds nothing because rows and columns stay at 10 and
// 80.
TEST(SharedSession, ASharerSendsItsOutputResizesAndCommandsInOrder) {
    SharedModel sharer(SharedSessionStatus::ActiveSharer);
    sharer.feed("hello");
    sharer.model->resize({10, 80, 9, 17});  // cell size only: no resize event
    sharer.model->resize({20, 100, 8, 16});
    sharer.model->send_command_execution_started("ls");
    EXPECT_EQ(sharer.ordered_names(), (std::vector<std::string>{"PtyBytesRead", "Resize", "CommandExecutionStarted"}));

    // A viewer replays what it receives: its output is not sent back.
    SharedModel viewer(SharedSessionStatus::ActiveReader);
    viewer.feed("hello");
    EXPECT_TRUE(viewer.ordered_names().empty());
}

TEST(SharedSession, OnlyAnExecutorViewerWritesToTheSharersPty) {
    // The flag is global to the process, so it is switched off again at the end for the tests that
    // follow.
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, true);
    auto [tx, rx] = kivo::sync::unbounded<std::string>();
    int wakes = 0;
    // Both callbacks raise the same counter, so one delivered write adds 2.
    const SharedSessionWriteSender sender(tx, [&] { ++wakes; }, [&] { ++wakes; });
    SharedModel executor(SharedSessionStatus::ActiveExecutor, sender);
    executor.model->send_write_to_pty_event("ls\r");
    EXPECT_EQ(rx.try_recv().value_or(""), "ls\r");
    EXPECT_EQ(wakes, 2);

    // The reader gets the same working sender, so the refusal comes from its role and not from a
    // missing channel.
    SharedModel reader(SharedSessionStatus::ActiveReader, sender);
    reader.model->send_write_to_pty_event("rm -rf /\r");
    EXPECT_FALSE(rx.try_recv());

    rx.close();  // the sharer is gone: logged, nothing else
    executor.model->send_write_to_pty_event("x");
    // Still 2: a write that finds the channel closed runs neither callback.
    EXPECT_EQ(wakes, 2);
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, false);
}

// displayed_point has three outcomes: a mapped point, an empty optional when no mapping is needed,
// and an error text when the block does not exist.
TEST(SharedSession, DisplayedPointsAndRevealedSecrets) {
    SharedModel sharer(SharedSessionStatus::ActiveSharer);
    EXPECT_EQ(sharer.model->displayed_point(AltScreenPoint{{3, 4}}).value(), (grid::Point{3, 4}));
    const auto missing =
        sharer.model->displayed_point(BlockListPoint{BlockIndex{5}, block::BlockGridKind::Output, {0, 0}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "error finding block");

    SharedModel viewer(SharedSessionStatus::ActiveReader);
    // The index is the same for viewer and sharer, so the differing results depend on the role
    // alone.
    viewer.model->disable_secret_obfuscation(BlockIndex{0});  // not the creator: logged only
    EXPECT_FALSE(viewer.model->secret_obfuscation_disabled());

    sharer.model->disable_secret_obfuscation(BlockIndex{0});
    EXPECT_TRUE(sharer.model->secret_obfuscation_disabled());
    // Secrets are shown as they are: no point needs mapping.
    EXPECT_EQ(sharer.model->displayed_point(AltScreenPoint{{3, 4}}).value(), std::nullopt);
}

// Not shared-session specific, but the same small model: what the terminal keeps for a subshell,
// and the restored blocks' commands, reach the session the shell reports.
TEST(SubshellSession, TakesThePendingRecordAndReportsRestoredCommands) {
    SharedModel m(SharedSessionStatus::NotShared);
    // The command of the active block becomes the subshell's spawning command, so it is set before
    // InitShell arrives.
    m.hooks->command = "bash";
    m.hooks->restored = {"ls", "make"};
    m.model->set_pending_subshell(PendingSubshell{"work"});
    const auto dcs = [](std::string_view json) {
        std::string hex;
        // Two hex digits are written per byte, for example 7b for "{". The unsigned type keeps
        // bytes above 0x7f from turning negative and printing more than two.
        for (const unsigned char c : json) hex += fmt::format("{:02x}", c);
        return "\x1bPd" + hex + "\x1b\\";
    };
    m.feed(dcs(R"({"hook":"InitShell","value":{"session_id":7,"shell":"bash","is_subshell":true,"user":"u","hostname":"h"}})"));
    const auto& info = m.model->pending_session_info();
    // Read before the next feed, because Bootstrapped uses up the pending information.
    ASSERT_TRUE(info && info->subshell_info);
    EXPECT_EQ(info->subshell_info->env_var_collection_name, "work");
    EXPECT_EQ(info->subshell_info->spawning_command, "bash");
    m.feed(dcs(R"({"hook":"Bootstrapped","value":{"histfile":"/h","shell":"bash","home_dir":"/h","path":"/bin",)"
               R"("aliases":"","abbreviations":"","function_names":"","env_var_names":"","builtins":"","keywords":"",)"
               R"("shell_version":"5.2","shell_options":"","shell_plugins":"","vi_mode_enabled":"0"}})"));
    std::optional<BootstrappedEvent> booted;
    // The wanted event sits two variants deep, a Handler that holds a Bootstrapped, and other
    // events may surround it, so the whole queue is searched.
    while (auto e = m.channels.second.events.try_recv()) {
        if (const auto* h = std::get_if<terminal_event::Handler>(&*e)) {
            if (const auto* b = std::get_if<handler_event::Bootstrapped>(&h->event)) booted = b->event;
        }
    }
    ASSERT_TRUE(booted);
    EXPECT_EQ(booted->restored_block_commands, (std::vector<std::string>{"ls", "make"}));
    EXPECT_TRUE(booted->is_subshell);
}

}  // namespace
}  // namespace kivo::terminal::model
