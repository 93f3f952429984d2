# Third-party libraries, all from Debian packages (scripts/install-deps.sh). Each is an imported
# target: CMake packages by their own names, pkg-config modules as PkgConfig::<NAME>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(CURL REQUIRED)
# Linked in from its archives, as the libraries below: nothing else in the process uses it.
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(TBB REQUIRED)
find_package(SDL2 REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(pugixml REQUIRED)
find_package(simdjson REQUIRED)

foreach(module
    SQLITE3:sqlite3 ZLIB:zlib ZSTD:libzstd BROTLI:libbrotlidec LIBGIT2:libgit2 ONIGURUMA:oniguruma
    TREE_SITTER:tree-sitter RE2:re2 PCRE2:libpcre2-8 UTF8PROC:libutf8proc FRIBIDI:fribidi
    UNIBREAK:libunibreak WEBP:libwebp RSVG:librsvg-2.0 GUMBO:gumbo SECRET:libsecret-1 SODIUM:libsodium
    XKBCOMMON:xkbcommon X11:x11 XEXT:xext XTST:xtst EGL:egl GL:gl FONTCONFIG:fontconfig FREETYPE:freetype2
    HARFBUZZ:harfbuzz NOTIFY:libnotify SYSTEMD:libsystemd SAMPLERATE:samplerate VTERM:vterm LZ4:liblz4)
  string(REPLACE ":" ";" pair ${module})
  list(GET pair 0 name)
  list(GET pair 1 pc)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${pc})
endforeach()

# Libraries that no other library in the process needs are linked in from their archives: each
# shared library costs every start its loading and relocation, and makes every later symbol lookup
# longer, the GPU driver's tens of thousands among them, which the first frame waits for.
# kivo_link_archive(TARGET ARCHIVE [LIBRARIES...]): TARGET links ARCHIVE and what it needs.
function(kivo_link_archive target archive)
  find_library(found NAMES ${archive} NO_CACHE REQUIRED)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${found};${ARGN}" INTERFACE_LINK_OPTIONS ""
                                             INTERFACE_LINK_DIRECTORIES "")
endfunction()
kivo_link_archive(PkgConfig::RE2 libre2.a Threads::Threads)
kivo_link_archive(PkgConfig::UTF8PROC libutf8proc.a)
kivo_link_archive(PkgConfig::FRIBIDI libfribidi.a)
kivo_link_archive(PkgConfig::SODIUM libsodium.a Threads::Threads)
kivo_link_archive(PkgConfig::WEBP libwebp.a Threads::Threads m)
find_library(yaml_cpp_archive NAMES libyaml-cpp.a NO_CACHE REQUIRED)
set_target_properties(yaml-cpp PROPERTIES IMPORTED_LOCATION "${yaml_cpp_archive}" IMPORTED_LOCATION_NONE "${yaml_cpp_archive}"
                                          IMPORTED_SONAME_NONE "" IMPORTED_NO_SONAME TRUE)

# stb is header-only; its implementations are compiled once inside the library that uses them.
add_library(kivo_stb INTERFACE)
target_include_directories(kivo_stb SYSTEM INTERFACE /usr/include/stb)
