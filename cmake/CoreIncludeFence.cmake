# Proves at configure time that the terminal core's include set holds only the core and the
# libraries below it: a probe including a core header builds, probes including an interface header
# or other app code fail to find them. A fence that stopped holding fails the configure.

# kivo_core_include_fence(<core target> <core include folder> <dependency targets>...)
function(kivo_core_include_fence core core_include)
  set(include_dirs ${core_include})
  foreach(dependency ${ARGN})
    get_target_property(dirs ${dependency} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND include_dirs ${dirs})
  endforeach()
  set(probes ${CMAKE_SOURCE_DIR}/cmake/core_fence_probes)
  list(TRANSFORM include_dirs PREPEND "-I" OUTPUT_VARIABLE flags)

  try_compile(core_header_builds SOURCES ${probes}/core_header.cpp COMPILE_DEFINITIONS ${flags}
              CXX_STANDARD 23 CXX_STANDARD_REQUIRED ON OUTPUT_VARIABLE output)
  if(NOT core_header_builds)
    message(FATAL_ERROR "${core}: a probe of the core's own headers does not build:\n${output}")
  endif()
  set(ui_header_missing "image_cache/image_type.h")
  set(app_header_missing "terminal/model/terminal_model.h")
  foreach(probe ui_header app_header)
    try_compile(outside_header_builds SOURCES ${probes}/${probe}.cpp COMPILE_DEFINITIONS ${flags}
                CXX_STANDARD 23 CXX_STANDARD_REQUIRED ON OUTPUT_VARIABLE output)
    if(outside_header_builds)
      message(FATAL_ERROR "${core}: ${probe}.cpp builds against the core's include set; the core must not "
                          "reach the interface or other app code")
    endif()
    # GCC's and Clang's words for a missing header.
    if(NOT output MATCHES "(${${probe}_missing}: No such file or directory|'${${probe}_missing}' file not found)")
      message(FATAL_ERROR "${core}: ${probe}.cpp failed for another reason than a missing header:\n${output}")
    endif()
  endforeach()
endfunction()
