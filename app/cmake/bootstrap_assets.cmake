# Compiles the shell-integration scripts under assets/bundled/ into kivo_app, so the program
# never reads them from disk. Editing a script re-runs the configure step, which regenerates the
# table (every byte as a \x escape, so any content survives).
file(GLOB_RECURSE kivo_script_assets CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/assets/bundled/bootstrap/*
  ${CMAKE_CURRENT_SOURCE_DIR}/assets/bundled/ssh/*)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kivo_script_assets})

set(kivo_script_table "")
foreach(asset ${kivo_script_assets})
  file(RELATIVE_PATH name ${CMAKE_CURRENT_SOURCE_DIR}/assets ${asset})
  file(READ ${asset} bytes HEX)
  string(LENGTH "${bytes}" hex_length)
  math(EXPR length "${hex_length} / 2")
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${bytes}")
  string(APPEND kivo_script_table "    {\"${name}\", std::string_view(\"${escaped}\", ${length})},\n")
endforeach()

set(kivo_script_source ${CMAKE_CURRENT_BINARY_DIR}/generated/script_assets_table.cpp)
file(CONFIGURE OUTPUT ${kivo_script_source} CONTENT
"// Generated from app/assets/bundled/ by app/cmake/bootstrap_assets.cmake; do not edit.
#include \"terminal/bootstrap/script_assets.h\"

namespace kivo::terminal::bootstrap {

std::span<const ScriptAsset> script_assets() {
  static const ScriptAsset table[] = {
${kivo_script_table}  };
  return table;
}

}  // namespace kivo::terminal::bootstrap
")
target_sources(kivo_app PRIVATE ${kivo_script_source})
