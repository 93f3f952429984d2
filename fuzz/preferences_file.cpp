// The preference store opened over an arbitrary file: it must neither crash nor fail, and a file
// it cannot take is moved aside so the store goes on empty and writable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "user_preferences/json_file.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One folder per fuzzing process, gone when it exits.
  static const struct Folder {
    fs::path path = fs::temp_directory_path() / ("kivo-fuzz-preferences-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } scratch;
  const fs::path& folder = scratch.path;
  const fs::path file = folder / "user_preferences.json";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
  {
    kivoui_extras::user_preferences::JsonFileUserPreferences store(file);
    if (!store.read_value("Key")) __builtin_trap();
    if (!store.write_value("Key", "value")) __builtin_trap();
    const auto read = store.read_value("Key");
    if (!read || *read != "value") __builtin_trap();
  }
  // What was moved aside would pile up across runs.
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  return 0;
}
