# Helpers that give every library of the tree the same shape:
#   <lib>/src/**.cpp  -> static library <lib>, headers included relative to <lib>/src
#   <lib>/tests/**.cpp -> <lib>_tests, discovered by CTest and labelled <lib>

set(KIVO_WARNINGS -Wall -Wextra -Werror)

# kivo_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [EXCLUDE <src-relative files>...])
function(kivo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/src/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KIVO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kivo_tests(<library> [DEPS <targets>...] [PROPERTIES <ctest properties>...])
function(kivo_tests library)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${library}_tests)
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${KIVO_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${library} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${library} ${ARG_PROPERTIES})
endfunction()
