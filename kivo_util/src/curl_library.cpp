/*
 * Resolves libcurl's functions at run time through dlopen and dlsym into a table of typed function
 * pointers. The first call to library() runs load(), which fills the table through bind(). The
 * outcome is kept, so later callers share one table, or get null again without another attempt.
 */
#include "curl_library.h"

#include <dlfcn.h>

#include <optional>

#include "log.h"

namespace kivo::curl {
namespace {

template <class F>
bool bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

std::optional<Library> load() {
  // RTLD_NOW resolves the library's undefined functions here, so a failure shows up at load and
  // not in a later call; RTLD_LOCAL keeps its symbols out of global lookup.
  void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    log::get("kivo::curl")->error("libcurl could not be loaded: {}", dlerror());
    return std::nullopt;
  }
  Library l;
  // The chain stops at the first missing symbol, so the dlerror() text below describes that one.
  const bool complete = bind(handle, "curl_easy_init", l.easy_init) && bind(handle, "curl_easy_setopt", l.easy_setopt) &&
                        bind(handle, "curl_easy_perform", l.easy_perform) &&
                        bind(handle, "curl_easy_getinfo", l.easy_getinfo) &&
                        bind(handle, "curl_easy_cleanup", l.easy_cleanup) &&
                        bind(handle, "curl_easy_strerror", l.easy_strerror) &&
                        bind(handle, "curl_slist_append", l.slist_append) &&
                        bind(handle, "curl_slist_free_all", l.slist_free_all) && bind(handle, "curl_url", l.url) &&
                        bind(handle, "curl_url_cleanup", l.url_cleanup) && bind(handle, "curl_url_get", l.url_get) &&
                        bind(handle, "curl_url_set", l.url_set) && bind(handle, "curl_url_strerror", l.url_strerror) &&
                        bind(handle, "curl_free", l.free);
  if (!complete) {
    log::get("kivo::curl")->error("libcurl lacks a function Kivo needs: {}", dlerror());
    return std::nullopt;
  }
  // The library stays loaded for the process's lifetime: handles made from it may live anywhere.
  return l;
}

}  // namespace

const Library* library() {
  static const std::optional<Library> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace kivo::curl
