// Completion capture: results outside a structured capture are dropped with the warning that
// names the state, and an end without a start sends nothing.
#include <gtest/gtest.h>

#include <functional>

#include "terminal_model_more/model_fixture.h"

namespace kivo::terminal::model {
namespace {

using ansi::CompletionsCaptureFormat;

class CompletionCapture : public ModelFixture {};

TEST_F(CompletionCapture, MisplacedResultsWarnAndAreDropped) {
    struct Case {
        const char* name;
        std::function<void(TerminalModel&)> steps;
        const char* warning;
    };
    const Case cases[] = {
        {"result while raw", [](TerminalModel& m) {
             m.start_completions_output(CompletionsCaptureFormat::Raw);
             m.push_completion_result("ls");
         },
         "Received typed completion result but expected to be in raw completions mode"},
        {"result while idle", [](TerminalModel& m) { m.push_completion_result("ls"); },
         "Unexpectedly received completion result"},
        {"description while raw", [](TerminalModel& m) {
             m.start_completions_output(CompletionsCaptureFormat::Raw);
             m.update_last_completion_result("list");
         },
         "Received typed completion result but expected to be in raw completions mode"},
        {"description while idle", [](TerminalModel& m) { m.update_last_completion_result("list"); },
         "Unexpectedly received completion result"},
        {"description before any result", [](TerminalModel& m) {
             m.start_completions_output(CompletionsCaptureFormat::IncrementallyTyped);
             m.update_last_completion_result("list");
         },
         "Received update last completion result OSC before any completion results have been received"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            grid::testing::LogCapture log{"kivo::terminal::model::terminal_model"};
            c.steps(*model_);
            EXPECT_NE(log.text().find(std::string("warning ") + c.warning), std::string::npos) << log.text();
        }
        model_->end_completions_output();
    }
}

TEST_F(CompletionCapture, RawTextSurvivesATypedResult) {
    model_->start_completions_output(CompletionsCaptureFormat::Raw);
    feed("ab\ncd");
    model_->push_completion_result("dropped");
    model_->end_completions_output();
    const auto finished = events_of<terminal_event::CompletionsFinished>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(std::get<std::string>(finished[0].output), "abcd");
}

TEST_F(CompletionCapture, DescriptionBeforeResultIsNotAttachedToALaterOne) {
    model_->start_completions_output(CompletionsCaptureFormat::IncrementallyTyped);
    model_->update_last_completion_result("early");
    model_->push_completion_result("ls");
    model_->end_completions_output();
    const auto finished = events_of<terminal_event::CompletionsFinished>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(std::get<std::vector<CompletionResult>>(finished[0].output),
              (std::vector<CompletionResult>{{"ls", std::nullopt}}));
}

TEST_F(CompletionCapture, EndWithoutStartSendsNothing) {
    model_->end_completions_output();
    EXPECT_NE(log_.text().find("warning Tried to unexpectedly end completions output."), std::string::npos);
    EXPECT_TRUE(events_of<terminal_event::CompletionsFinished>().empty());
}

}  // namespace
}  // namespace kivo::terminal::model
