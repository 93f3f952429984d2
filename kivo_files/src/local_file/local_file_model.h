// The model through which the code pane, file-backed notebooks and the code editor read and
// save files: each operation runs its file-system work on the blocking-work pool and hands the
// result to its callback on the UI thread.
//
// The two executors are injected: `run_blocking` runs work on the blocking pool, `post_to_ui`
// queues work for the UI thread. A callback whose model was released before the work finished
// does not run, and its result is dropped. Operations are not ordered against each other: two
// writes of one path finish in whichever order the disk work completes. Nothing is logged or
// retried here; every failure reaches the callback.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace kivo_files {

class LocalFileModel {
 public:
  using Work = std::function<void()>;
  using Executor = std::function<void(Work)>;
  using ReadCallback = std::function<void(LocalFileModel&, std::expected<std::string, std::error_code>)>;
  using WriteCallback = std::function<void(LocalFileModel&, std::expected<void, std::error_code>)>;

  LocalFileModel(Executor run_blocking, Executor post_to_ui);
  ~LocalFileModel();
  LocalFileModel(const LocalFileModel&) = delete;
  LocalFileModel& operator=(const LocalFileModel&) = delete;

  // Starts the read and returns at once; called on the UI thread.
  void read(std::filesystem::path path, ReadCallback on_done);
  // Starts the write and returns at once; called on the UI thread.
  void write(std::filesystem::path path, std::string content, WriteCallback on_done);

 private:
  Executor run_blocking_;
  Executor post_to_ui_;
  // Expires when the model is released; completions check it on the UI thread.
  std::shared_ptr<LocalFileModel*> alive_;
};

}  // namespace kivo_files
