# The window probe that window/terminal_latency.sh runs once per terminal. It is a program of its
# own, not a Google Benchmark (so not named bench_*, which run-benchmarks.sh runs directly), and it
# starts its Xvfb and reads the screen with the window tests' helper.
add_executable(terminal_probe ${CMAKE_CURRENT_SOURCE_DIR}/window/terminal_probe.cpp
                              ${PROJECT_SOURCE_DIR}/ui/tests/windowing/x_server.cpp)
target_include_directories(terminal_probe PRIVATE ${PROJECT_SOURCE_DIR}/ui/tests)
target_compile_options(terminal_probe PRIVATE ${KIVO_WARNINGS})
target_link_libraries(terminal_probe PRIVATE PkgConfig::X11 PkgConfig::XEXT PkgConfig::XTST)
