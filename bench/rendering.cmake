# Benchmarks of the renderer, fonts and text layout.

# The compiled-in "bundled/" files; ui/CMakeLists.txt includes this too (the file adds itself once).
include(${PROJECT_SOURCE_DIR}/ui/cmake/rendering.cmake)
