// The channel versions document and version tags on arbitrary input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channel_versions/records.h"
#include "channel_versions/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto versions = channel_versions::read_channel_versions(text)) (void)versions->display_text();
  // A private cache: the global one would grow with every input.
  channel_versions::VersionCache cache;
  (void)channel_versions::parse_version(cache, text, text);
  return 0;
}
