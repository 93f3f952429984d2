/*
 * Finds which file or folder the text under a resting pointer names, while the UI thread never
 * touches the file system. PathHover arms a timer on a pointer move; when it fires, a snapshot
 * goes to a worker thread, which resolves the candidates through LocalFileCheck and posts its
 * answer back. A generation counter, shared by LinkDetection and its workers, decides whether that
 * answer still counts: each start and each invalidation raises it. LocalFileCheck asks the mount
 * table first, so a path listed under a network mount is refused before statfs could block on it.
 */
#include "terminal/view/link_detection.h"

#include <pthread.h>
#include <sys/statfs.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

#include "log.h"

namespace kivo::terminal::view::link_detection {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "kivo::terminal::view::link_detection";

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal escapes.
std::string unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three octal digits must follow the backslash; a shorter or different tail is copied as it
    // stands.
    if (field[i] == '\\' && field.size() - i >= 4 &&
        std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    field.begin() + static_cast<std::ptrdiff_t>(i) + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      // For example "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// Matches whole path components: "/mnt/data" covers "/mnt/data/x" but not "/mnt/database". The
// root needs its own case because it already ends in the slash that the last test looks for after
// the point.
bool under(std::string_view path, std::string_view point) {
  if (point == "/") return path.starts_with('/');
  if (!path.starts_with(point)) return false;
  return path.size() == point.size() || path[point.size()] == '/';
}

}  // namespace

MountTable MountTable::parse(std::string_view mountinfo) {
  MountTable table;
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string part; fields >> part;) parts.push_back(std::move(part));
    // The number of optional fields varies, so the type can only be found relative to the "-" that
    // ends them.
    const auto separator = std::find(parts.begin(), parts.end(), "-");
    if (parts.size() < 5 || separator == parts.end() || separator + 1 == parts.end()) continue;
    // Unescaping comes after the split; done earlier, a blank in a mount point would cut it into
    // two fields.
    table.mounts_.push_back({unescape(parts[4]), *(separator + 1)});
  }
  return table;
}

MountTable MountTable::current() {
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return parse(text.str());
}

// The returned view points into this table and is valid only as long as the table is.
std::string_view MountTable::type_of(const fs::path& path) const {
  // Purely textual, so the disk stays untouched: "/home/../mnt/x" becomes "/mnt/x", and symbolic
  // links are not followed.
  const std::string text = path.lexically_normal().string();
  const Mount* best = nullptr;
  // Later mounts over the same point hide earlier ones.
  for (const auto& mount : mounts_) {
    // Two matching points of equal length are the same point, so >= lets the later mount win.
    if (under(text, mount.point) && (!best || mount.point.size() >= best->point.size())) best = &mount;
  }
  return best ? std::string_view(best->type) : std::string_view();
}

bool is_network_type(std::string_view type) {
  static constexpr std::array<std::string_view, 16> kNetwork = {
      "nfs", "nfs4", "cifs", "smb3", "smbfs", "ceph", "afs", "9p", "coda", "ncpfs", "glusterfs", "lustre", "gpfs",
      "davfs", "fuse", "fuseblk"};
  // Covers subtypes such as "fuse.sshfs", which the exact list below would miss.
  if (type.starts_with("fuse.")) return true;
  return std::find(kNetwork.begin(), kNetwork.end(), type) != kNetwork.end();
}

bool is_network_magic(std::int64_t magic) {
  static constexpr std::array<std::int64_t, 11> kNetwork = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x73757245,  // CODA
      0x5346414F,  // AFS
      0x00C36400,  // CEPH
      0x65735546,  // FUSE
      0x01021997,  // 9P
      0x564C,      // NCP
      0x0BD00BD0,  // LUSTRE
  };
  return std::find(kNetwork.begin(), kNetwork.end(), magic) != kNetwork.end();
}

bool LocalFileCheck::exists(const fs::path& path) const {
  // A relative path is refused because statfs would resolve it against the process's own working
  // directory.
  if (expired() || !path.is_absolute()) return false;
  // Must precede statfs, the call that can hang on an unreachable server.
  if (is_network_type(mounts_.type_of(path))) return false;
  struct statfs info {};
  // Fails for a path that does not exist; a symbolic link into a network mount shows here.
  if (::statfs(path.c_str(), &info) != 0) return false;
  // Where f_type is a signed 32-bit value, 0xFF534D42 widens to a negative number; keeping the low
  // 32 bits makes it equal to the table's entry again.
  return !is_network_magic(static_cast<std::int64_t>(info.f_type) & 0xFFFFFFFF);
}

std::optional<HoveredLink> compute_file_path(const WorkerInput& input, const LocalFileCheck& check) {
  PathContext context;
  context.working_directory = input.working_directory;
  context.home_directory = input.home_directory;
  context.exists = [&check](const fs::path& path) { return check.exists(path); };
  auto resolved = PathResolver::resolve(std::max<std::uint64_t>(input.columns, 1), input.candidates, context);
  // A path found just as the time ran out is dropped too.
  if (!resolved || check.expired()) return std::nullopt;
  HoveredLink link;
  link.grid = input.position.grid;
  link.block_index = input.position.block_index;
  link.start = resolved->start;
  link.end = resolved->end;
  link.kind = HoveredLink::Kind::Path;
  link.target = resolved->path.string();
  return link;
}

LinkDetection::~LinkDetection() {
  // Workers touch only their copies: they may end after the view.
  if (worker_ && worker_->joinable()) worker_->detach();
}

bool LinkDetection::spawn_worker(WorkerInput input, PostToUi post, Apply apply, std::function<MountTable()> mounts) {
  // fetch_add returns the old value, so the sum is this worker's own number: from 4 it becomes 5,
  // and any later raise makes the comparison in the posted task fail. The raise comes before the
  // thread starts, so older answers are dropped even if the start fails.
  const std::uint64_t generation = generation_->fetch_add(1) + 1;
  auto body = [input = std::move(input), post = std::move(post), apply = std::move(apply),
               mounts = std::move(mounts), current = generation_, generation]() mutable {
    ::pthread_setname_np(::pthread_self(), kThreadName);
    // The mount table is read here, on the worker, because mounts() may itself do file access.
    const LocalFileCheck check(mounts(), std::chrono::steady_clock::now() + kTimeLimit);
    auto link = compute_file_path(input, check);
    // Nothing is posted after a timeout, not even an empty answer.
    if (check.expired()) return;
    post([apply = std::move(apply), link = std::move(link), current, generation]() mutable {
      // Compared inside the posted task rather than on the worker, since the UI thread may
      // invalidate while the task waits in the queue.
      if (current->load() == generation) apply(std::move(link));
    });
  };
  // Destroying a joinable std::thread terminates the process, so the old one is detached before
  // the reset.
  if (worker_ && worker_->joinable()) worker_->detach();
  worker_.reset();
  try {
    worker_.emplace(std::move(body));
  } catch (const std::system_error& error) {
    log::get(kLogTarget)->error("Unable to spawn thread {}", error.what());
    return false;
  }
  return true;
}

PathHover::PathHover(std::shared_ptr<kivoui::core::ForegroundExecutor> foreground, Redraw redraw,
                     std::function<MountTable()> mounts)
    : foreground_(std::move(foreground)), redraw_(std::move(redraw)), mounts_(std::move(mounts)) {}

bool PathHover::pointer_at(const HoveredPoint& point, kivoui::Vec2 pointer, Snapshot snapshot) {
  // Inside the current link: nothing to ask again.
  if (over_link(point)) return false;
  bool dropped = false;
  if (link_) {
    link_.reset();
    detection_.invalidate();
    dropped = true;
  }
  // Further moves within the waiting cell leave its timer running; only a change of cell restarts
  // the quiet time.
  if (pending_ == point) return dropped;
  // A worker still looking at the previous cell answers for nothing now.
  detection_.invalidate();
  pending_ = point;
  snapshot_ = std::move(snapshot);
  // Trailing edge: each move restarts the quiet time.
  debounce_ = foreground_->schedule_at(kivoui::monotonic_now() + kHoverQuietTime,
                                       [weak = weak_from_this(), point, pointer] {
                                         // The timer may fire after this object is gone; the weak
                                         // pointer turns that into a no-op.
                                         if (auto self = weak.lock()) self->detect(point, pointer);
                                       });
  return dropped;
}

bool PathHover::clear() {
  debounce_.cancel();
  pending_.reset();
  detection_.invalidate();
  // Empties the link and reports in one step whether there was one.
  return std::exchange(link_, std::nullopt).has_value();
}

void PathHover::detect(const HoveredPoint& point, kivoui::Vec2 pointer) {
  // A timer that fires for a cell no longer waited for, or after clear(), stops here.
  if (pending_ != point || !snapshot_) return;
  // Once emptied, a later move in the same cell can start a new detection.
  pending_.reset();
  auto input = snapshot_(point);
  if (!input) return;
  std::weak_ptr<kivoui::core::ForegroundExecutor> foreground = foreground_;
  auto post = [foreground](std::function<void()> task) {
    // The worker holds the executor only weakly, so it cannot keep it alive for long; with the
    // executor gone the answer is dropped.
    if (auto executor = foreground.lock()) executor->post(std::move(task));
  };
  auto apply = [weak = weak_from_this(), pointer](std::optional<HoveredLink> link) {
    auto self = weak.lock();
    if (!self || !link) return;
    // Stored before the redraw callback runs, so that the callback already sees the new link
    // through link().
    self->link_ = std::move(link);
    if (self->redraw_) self->redraw_(pointer);
  };
  detection_.spawn_worker(std::move(*input), std::move(post), std::move(apply), mounts_);
}

}  // namespace kivo::terminal::view::link_detection
