// GLSL 4.30 sources of the rect, plain rect, glyph and image pipelines, compiled into the program.
#pragma once

namespace kivoui::rendering::gpu::shaders {

extern const char* const rect_vertex;
extern const char* const rect_fragment;
extern const char* const plain_rect_vertex;
extern const char* const plain_rect_fragment;
extern const char* const glyph_vertex;
extern const char* const glyph_fragment;
extern const char* const image_vertex;
extern const char* const image_fragment;

}  // namespace kivoui::rendering::gpu::shaders
