# Helpers that give every library of the tree the same shape:
#   <lib>/src/**.cpp  -> static library <lib>, headers included relative to <lib>/src
#   <lib>/tests/**.cpp -> <lib>_tests, discovered by CTest and labelled <lib>
# A library whose folders lie inside another's (the terminal core inside app/) names its sources,
# its include folder and its test areas itself.

set(KIVO_WARNINGS -Wall -Wextra -Werror)
if(KIVO_FUZZ)
  # clang's designated-initializer and unused-constant checks are stricter than GCC's, which the
  # project's -Werror build runs; they come after -Wextra so they hold.
  list(APPEND KIVO_WARNINGS -Wno-missing-designated-field-initializers -Wno-unused-const-variable)
endif()
# Every test sees only the fonts of the tests' own fontconfig configuration (written by
# ui/cmake/test_fonts.cmake), whatever fonts the machine has.
set(KIVO_TEST_FONTCONFIG_FILE ${PROJECT_BINARY_DIR}/test-fonts/fonts.conf)

# kivo_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [EXCLUDE <src-relative files>...]
#              [SOURCES <files>... INCLUDE_DIR <dir>])
# SOURCES and INCLUDE_DIR replace the src/ glob and the src/ include folder.
function(kivo_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_DIR" "DEPS;PRIVATE_DEPS;EXCLUDE;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/src/${excluded})
  endforeach()
  if(NOT ARG_INCLUDE_DIR)
    set(ARG_INCLUDE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIR})
  target_compile_options(${name} PRIVATE ${KIVO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kivo_tests(<library> [DEPS <targets>...] [PROPERTIES <ctest properties>...]
#            [AREAS <names>... | SKIP_AREAS <names>...])
# tests/*.cpp become <library>_tests; each folder tests/<area>/ becomes <library>_<area>_tests, so
# one area's tests build and run on their own. AREAS takes only the named folders (and no top-level
# tests), SKIP_AREAS all but them: two libraries that share a tests/ folder split its areas so.
function(kivo_tests library)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES;AREAS;SKIP_AREAS" ${ARGN})
  if(NOT ARG_AREAS)
    file(GLOB top_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    _kivo_test_binary(${library} ${library}_tests "${top_sources}" "${ARG_DEPS}" "${ARG_PROPERTIES}")
  endif()
  file(GLOB areas LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
  foreach(area ${areas})
    get_filename_component(area_name ${area} NAME)
    if(ARG_AREAS AND NOT area_name IN_LIST ARG_AREAS)
      continue()
    endif()
    if(area_name IN_LIST ARG_SKIP_AREAS)
      continue()
    endif()
    if(IS_DIRECTORY ${area})
      file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS ${area}/*.cpp)
      _kivo_test_binary(${library} ${library}_${area_name}_tests "${area_sources}" "${ARG_DEPS}" "${ARG_PROPERTIES}")
    endif()
  endforeach()
endfunction()

function(_kivo_test_binary library target sources deps properties)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${KIVO_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${library} ${deps} GTest::gmock GTest::gtest_main)
  # A window test drives its own X server, Kivo and a software renderer: it counts as three
  # processors, so that a run on every core does not start more of them than the machine can keep
  # up with, where their waits for frames and prompts would run out.
  if(target MATCHES "_window_tests$")
    list(APPEND properties PROCESSORS 3)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    # Parameter values without a name generator print as raw bytes; keep the index instead.
    NO_PRETTY_VALUES
    PROPERTIES LABELS ${library} ${properties}
      ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${KIVO_TEST_FONTCONFIG_FILE}")
endfunction()
