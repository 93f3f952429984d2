// The command palette's navigation source is backed by the shared full-text index when that
// feature is on, else by the plain source. The index is built once per process, on first use,
// and shared by every indexed source; a source keeps the kind it was made with.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace kivo::search {

template <class Index>
class SharedIndex {
 public:
  explicit SharedIndex(std::function<std::shared_ptr<Index>()> build) : build_(std::move(build)) {}

  // Built by the first caller; the others wait for it and get the same index.
  std::shared_ptr<Index> get() {
    std::call_once(once_, [&] { index_ = build_(); });
    return index_;
  }

 private:
  std::function<std::shared_ptr<Index>()> build_;
  std::once_flag once_;
  std::shared_ptr<Index> index_;
};

// `make_indexed(index)` or `make_plain()`, as the flag says when the source is made.
template <class Source, class Index, class MakeIndexed, class MakePlain>
std::unique_ptr<Source> choose_palette_source(bool full_text_index_enabled, SharedIndex<Index>& index,
                                              MakeIndexed&& make_indexed, MakePlain&& make_plain) {
  if (full_text_index_enabled) return make_indexed(index.get());
  return make_plain();
}

}  // namespace kivo::search
