// A terminal model over a real block list, fed through the real processor: hooks arrive as the
// shell scripts send them (hex-encoded JSON in a DCS).
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal_model_more/drained_events.h"

namespace kivo::terminal::model {

class ListModelFixture : public ::testing::Test {
protected:
    explicit ListModelFixture(TerminalModelOptions options = TerminalModelOptions{{24, 80, 8, 16}}) {
        auto [listener, receivers] = make_event_listener();
        receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
        // The order of these steps matters: the list's events are wired from the listener before
        // the listener is moved into the model, options.size is read before options is moved, and
        // list_ is taken before the unique_ptr is given up.
        auto list = std::make_unique<blocks::BlockList>(
            block::BlockOptions{.size = options.size, .max_scroll_limit = 1000},
            block::BlockEvents::from_listener(listener, [](grid::GridEvent) {}));
        list_ = list.get();
        model_ = std::make_unique<TerminalModel>(std::move(listener), std::move(options), std::move(list), list_);
    }

    // Writes two hex digits per byte, so {" becomes 7b22 and no byte of the JSON can end the DCS
    // string early. Going through unsigned char keeps bytes from 0x80 up at two digits instead of
    // turning them negative.
    static std::string hook(std::string_view json) {
        std::string hex;
        for (const unsigned char c : json) hex += fmt::format("{:02x}", c);
        return "\x1bPd" + hex + "\x1b\\";
    }
    void feed(std::string_view bytes) { processor_.advance(*model_, bytes, writer_); }
    void send_hook(std::string_view json) { feed(hook(json)); }

    // InitShell, the bootstrap command's end, Bootstrapped: the list is bootstrapped (stage 3).
    void bootstrap() {
        send_hook(R"({"hook":"InitShell","value":{"session_id":7,"shell":"bash","is_subshell":false,"user":"u","hostname":"h"}})");
        send_hook(R"({"hook":"CommandFinished","value":{"exit_code":0,"next_block_id":"script"}})");
        send_hook(kBootstrapped);
    }

    // Takes everything off the channel. events_of and handler_events_of go through here, so asking
    // for one kind throws away the others that were waiting; a test that needs two kinds must call
    // events() once and pick them out itself.
    std::vector<TerminalEvent> events() { return drain_events(*receivers_); }
    template <class T>
    std::vector<T> events_of() {
        return events_of_kind<T>(events());
    }
    // Looks one level deeper than events_of: T is a kind held inside a Handler event, not a
    // TerminalEvent of its own.
    template <class T>
    std::vector<T> handler_events_of() {
        std::vector<T> out;
        for (auto& h : events_of<terminal_event::Handler>()) {
            if (auto* v = std::get_if<T>(&h.event)) out.push_back(std::move(*v));
        }
        return out;
    }

    // In these raw strings \n stays a JSON escape, so a name list such as A\nB holds two names
    // once the JSON is parsed.
    static constexpr std::string_view kBootstrapped =
        R"({"hook":"Bootstrapped","value":{"histfile":"/h","shell":"bash","home_dir":"/h","path":"/bin",)"
        R"("aliases":"alias deploy='TOKEN=hunter2 ./deploy.sh'","abbreviations":"","function_names":"f\ng",)"
        R"("env_var_names":"A\nB","builtins":"","keywords":"","shell_version":"5.2","shell_options":"",)"
        R"("shell_plugins":"","vi_mode_enabled":"0"}})";

    std::unique_ptr<EventListenerReceivers> receivers_;
    // Not owned: it points to the list that was moved into the model, so it is usable only while
    // model_ lives.
    blocks::BlockList* list_ = nullptr;
    std::unique_ptr<TerminalModel> model_;
    ansi::Processor processor_;
    ansi::CollectingReplyWriter writer_;
};

}  // namespace kivo::terminal::model
