/*
 * Carries each file operation through two executors: the file work and its result are produced in
 * run_blocking_, then a completion is posted through post_to_ui_ to call back. The work holds a
 * weak reference to alive_, not the model itself.
 */
#include "local_file/local_file_model.h"

#include "local_file/file_io.h"

namespace kivo_files {
namespace {

// The UI-thread part of an operation: runs the callback unless the model was released.
template <typename Result, typename Callback>
LocalFileModel::Work completion(std::weak_ptr<LocalFileModel*> alive, Result result, Callback on_done) {
  return [alive = std::move(alive), result = std::move(result), on_done = std::move(on_done)]() mutable {
    // The shared pointer holds the model's address, hence the double dereference. It keeps that
    // address alive, not the model.
    if (auto model = alive.lock()) on_done(**model, std::move(result));
  };
}

}  // namespace

LocalFileModel::LocalFileModel(Executor run_blocking, Executor post_to_ui)
    : run_blocking_(std::move(run_blocking)),
      post_to_ui_(std::move(post_to_ui)),
      alive_(std::make_shared<LocalFileModel*>(this)) {}

// Destroy the model on the UI thread, where completions run, so that it cannot vanish between a
// completion's check and its callback.
LocalFileModel::~LocalFileModel() = default;

void LocalFileModel::read(std::filesystem::path path, ReadCallback on_done) {
  // The executor is copied so that this work never touches the model, which may be gone by then.
  run_blocking_([alive = std::weak_ptr(alive_), post = post_to_ui_, path = std::move(path),
                 on_done = std::move(on_done)]() mutable {
    // The argument is evaluated first, so the file is read here and not on the UI thread.
    post(completion(std::move(alive), read_text_file(path), std::move(on_done)));
  });
}

void LocalFileModel::write(std::filesystem::path path, std::string content, WriteCallback on_done) {
  run_blocking_([alive = std::weak_ptr(alive_), post = post_to_ui_, path = std::move(path),
                 content = std::move(content), on_done = std::move(on_done)]() mutable {
    post(completion(std::move(alive), write_text_file(path, content), std::move(on_done)));
  });
}

}  // namespace kivo_files
