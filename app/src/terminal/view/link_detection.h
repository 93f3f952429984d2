// Path detection under the pointer: which file or folder the words under a resting pointer name.
// The file system is touched only on a short-lived worker thread, and only on local file systems
// (a stat on a hung network mount would block for minutes); the worker gets copies of what it
// needs and answers through the UI thread's queue. A newer request wins: an answer from an older
// worker, or one that arrives after the detection was cleared, is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/executor.h"
#include "core/geometry.h"
#include "terminal/view/link_hover.h"
#include "terminal/view/path_resolver.h"

namespace kivo::terminal::view::link_detection {

// The debounce before a resting pointer starts a detection.
inline constexpr std::chrono::milliseconds kHoverQuietTime{40};
// A worker still checking paths after this gives up and answers nothing.
inline constexpr std::chrono::milliseconds kTimeLimit{1000};
// Within the 15 bytes a thread name may have.
inline constexpr const char* kThreadName = "Compute paths";

struct LinkDetectionRequest {
  HoveredPoint position = {};
  // False while the program under the pointer takes the mouse itself: the request then only
  // clears the current detection.
  bool from_editor = true;
};

// Mount points and their file-system types, to tell local paths from network ones without
// touching the path itself.
class MountTable {
 public:
  // In the form of /proc/self/mountinfo.
  static MountTable parse(std::string_view mountinfo);
  static MountTable current();

  // The type of the file system the absolute path lies on, by the longest mount point above it;
  // empty when no mount point is.
  std::string_view type_of(const std::filesystem::path& path) const;

 private:
  struct Mount {
    std::string point = {};
    std::string type = {};
  };
  std::vector<Mount> mounts_ = {};
};

// File-system types that live across a network (or in a user-space driver that may).
bool is_network_type(std::string_view type);
// The same, by the magic number statfs reports.
bool is_network_magic(std::int64_t magic);

// Existence checks for the worker: local file systems only, until the deadline.
class LocalFileCheck {
 public:
  LocalFileCheck(MountTable mounts, std::chrono::steady_clock::time_point deadline)
      : mounts_(std::move(mounts)), deadline_(deadline) {}

  // True for an existing path on a local file system. Past the deadline, always false.
  bool exists(const std::filesystem::path& path) const;
  bool expired() const { return std::chrono::steady_clock::now() >= deadline_; }

 private:
  MountTable mounts_;
  std::chrono::steady_clock::time_point deadline_ = {};
};

// What the worker gets, copied on the UI thread.
struct WorkerInput {
  HoveredPoint position = {};
  std::filesystem::path working_directory = {};
  std::optional<std::filesystem::path> home_directory = {};
  std::vector<PathCandidate> candidates = {};
  std::uint64_t columns = 1;
};

// The worker's computation: the first candidate naming an existing local path, as a link on the
// grid of the request.
std::optional<HoveredLink> compute_file_path(const WorkerInput& input, const LocalFileCheck& check);

// The UI thread's side: starts workers, and tells whether an answer is still wanted.
class LinkDetection {
 public:
  // Hands a task to the UI thread; callable from any thread.
  using PostToUi = std::function<void(std::function<void()>)>;
  // Runs on the UI thread with the answer of the newest request.
  using Apply = std::function<void(std::optional<HoveredLink>)>;

  LinkDetection() = default;
  LinkDetection(const LinkDetection&) = delete;
  LinkDetection& operator=(const LinkDetection&) = delete;
  ~LinkDetection();

  // Starts one worker. An older worker runs to its end, but its answer is dropped. A failure to
  // start a thread is logged and leaves the current link as it is. False then.
  bool spawn_worker(WorkerInput input, PostToUi post, Apply apply,
                    std::function<MountTable()> mounts = &MountTable::current);
  // No answer of a worker started so far is applied any more (the detection was cleared).
  void invalidate() { generation_->fetch_add(1); }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::optional<std::thread> worker_ = {};
};

// The hovered path of one terminal view: a resting pointer (40 ms without a move) over a cell
// with no URL starts a detection, and the answer becomes the view's hovered link. UI thread.
class PathHover : public std::enable_shared_from_this<PathHover> {
 public:
  // After an answer changed the link: redraw, and let the pointer at `pointer` take its shape.
  using Redraw = std::function<void(kivoui::Vec2 pointer)>;
  // Copies, under the model's lock, what the worker needs for a point; none where the point has
  // no working directory (nothing is detected there).
  using Snapshot = std::function<std::optional<WorkerInput>(const HoveredPoint&)>;

  PathHover(std::shared_ptr<kivoui::core::ForegroundExecutor> foreground, Redraw redraw,
            std::function<MountTable()> mounts = &MountTable::current);

  // A pointer move over a grid cell without a URL. True when the link under the pointer was
  // dropped (the caller redraws).
  bool pointer_at(const HoveredPoint& point, kivoui::Vec2 pointer, Snapshot snapshot);
  // The pointer left the grids, or is over a URL. True when a link was dropped.
  bool clear();

  const std::optional<HoveredLink>& link() const { return link_; }
  bool over_link(const HoveredPoint& point) const { return link_ && link_->contains(point); }

 private:
  void detect(const HoveredPoint& point, kivoui::Vec2 pointer);

  std::shared_ptr<kivoui::core::ForegroundExecutor> foreground_ = {};
  Redraw redraw_;
  std::function<MountTable()> mounts_;
  LinkDetection detection_;
  std::optional<HoveredLink> link_ = {};
  std::optional<HoveredPoint> pending_ = {};
  Snapshot snapshot_;
  kivoui::core::TimerHandle debounce_ = {};
};

}  // namespace kivo::terminal::view::link_detection
