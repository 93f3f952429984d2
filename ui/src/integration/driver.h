// Runs a scripted test against the live application as a task of the UI thread's executor, so
// the application keeps handling its own events, timers and frames between the driver's
// actions. All waits are polls at the frame interval.
//
// The outcome reaches the outside runner through the process exit code: 1 when a step failed
// (the message goes to standard error), 127 when a precondition failed and the run should be
// repeated; a passing or skipped run quits the application normally.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <any>

#include "core/app.h"
#include "integration/step.h"

namespace kivoui::integration {

// What the driver needs of the application.
class Host {
 public:
  virtual ~Host() = default;
  // Stops the program when there is no active window.
  virtual WindowId active_test_window(core::AppContext& app) = 0;
  virtual bool dispatch_event(core::AppContext& app, WindowId window, const event::Event& event) = 0;
  virtual bool dispatch_typed_characters(core::AppContext& app, WindowId window, std::string characters) = 0;
  // Ends the process with status 2 once `limit` has passed.
  virtual void start_timeout_watchdog(core::AppContext& app, std::chrono::milliseconds limit) = 0;
};

// The host over the application context and its window system.
class AppHost : public Host {
 public:
  WindowId active_test_window(core::AppContext& app) override;
  bool dispatch_event(core::AppContext& app, WindowId window, const event::Event& event) override;
  bool dispatch_typed_characters(core::AppContext& app, WindowId window, std::string characters) override;
  void start_timeout_watchdog(core::AppContext& app, std::chrono::milliseconds limit) override;
};

enum class RunOutcome { Passed, Rerun };

// A frame interval at 60 frames per second.
inline constexpr auto frame_interval = std::chrono::microseconds(16666);

class Driver {
 public:
  Driver(std::vector<Step> steps, std::shared_ptr<Host> host, std::optional<std::chrono::milliseconds> time_limit = {});
  // Starts the run on the application's executor; `done` gets the outcome. A failed step stops
  // the program with "Test step '<name>' failed: <error>".
  void start(core::App& app, std::function<void(RunOutcome)> done);

 private:
  struct Run;
  std::shared_ptr<Run> run_;
};

// Installs the program-stop hook that turns any stop during the run into exit code 1, and ends
// the process according to the outcome (quitting the platform for a pass).
void install_failure_exit();
void finish_process(RunOutcome outcome, platform::PlatformServices& platform);
// Skipped tests quit normally.
void skip_test(platform::PlatformServices& platform);

// The text of a failure payload that is text; none otherwise.
std::optional<std::string> failure_message(const std::any& payload);

// Clean-up after a test: environment variables it set and its temporary directory.
class Cleanup {
 public:
  void record_env_var(std::string name) { env_vars_.insert(std::move(name)); }
  void set_directory(std::string path) { directory_ = std::move(path); }
  // Prints "Clearing env var <name>" per variable and removes it from the environment.
  void clear_env_vars();
  // Removes the directory; a failure is logged and ignored.
  void cleanup_directory();

 private:
  std::unordered_set<std::string> env_vars_;
  std::string directory_;
};

}  // namespace kivoui::integration
