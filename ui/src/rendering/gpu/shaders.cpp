/*
 * Supplies the GLSL text for four pipelines, joined at compile time from shared macros and raw
 * strings. Each vertex stage stretches a unit quad over an instance's box in pixels and converts
 * it to clip space; the matching fragment stage then decides colour and coverage. Values constant
 * across an instance travel as `flat` outputs, matched between the stages by name and type, so
 * both sides must change together. Attribute locations and bindings likewise have to agree with
 * the code that feeds the buffers and textures. The included header's `extern` declarations give
 * these const pointers external linkage.
 */
#include "rendering/gpu/shaders.h"

namespace kivoui::rendering::gpu::shaders {

// GLSL allows only whitespace and comments before `#version`, so this macro has to come first in a
// vertex source. `to_clip` flips y, because pixel coordinates grow downwards and clip space grows
// upwards: in an 800 by 600 viewport (0,0) becomes (-1,1), (400,300) becomes (0,0) and (800,600)
// becomes (1,-1).
#define KIVO_SHADER_PRELUDE                                                       \
  "#version 430 core\n"                                                          \
  "layout(std140, binding = 0) uniform Uniforms { vec2 viewport_size; vec2 padding; };\n" \
  "vec4 to_clip(vec2 p) { return vec4(p / viewport_size * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0); }\n"

// Every pipeline draws instanced unit quads: attribute 0 is the quad's corner, attribute 1 the
// instance's box (origin in xy, size in zw).
#define KIVO_INSTANCED_QUAD                                                       \
  "layout(location = 0) in vec2 vertex_position;\n"                              \
  "layout(location = 1) in vec4 bounds;\n"                                       \
  "vec2 quad_point() { return vertex_position * bounds.zw + bounds.xy; }\n"

// Signed distance to a rounded box; shared by the rect and image fragment stages.
#define KIVO_ROUNDED_BOX                                                          \
  "float rounded_box(vec2 p, vec2 c, vec2 e, float r) {\n"                        \
  "  vec2 q = abs(p - c) - e + r;\n"                                             \
  "  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;\n"          \
  "}\n"                                                                           \
  "float quadrant_radius(vec2 p, vec2 c, vec4 radii) {\n"                         \
  "  bool bottom = p.y >= c.y; bool right = p.x >= c.x;\n"                        \
  "  return bottom ? (right ? radii.w : radii.z) : (right ? radii.y : radii.x);\n" \
  "}\n"

// Gradient end points arrive as fractions of the box and leave as pixels: with origin (100,50) and
// size 200 by 40, a start of (0.5,0) becomes (200,50). Only `pixel` is interpolated; the fragment
// stage measures its distances from it. The inputs occupy locations 0 to 13, within the 16
// attributes OpenGL guarantees.
const char* const rect_vertex = KIVO_SHADER_PRELUDE KIVO_INSTANCED_QUAD R"(
layout(location = 2) in vec2 background_start;
layout(location = 3) in vec4 background_start_color;
layout(location = 4) in vec2 background_end;
layout(location = 5) in vec4 background_end_color;
layout(location = 6) in vec4 border_width;
layout(location = 7) in vec2 border_start;
layout(location = 8) in vec4 border_start_color;
layout(location = 9) in vec2 border_end;
layout(location = 10) in vec4 border_end_color;
layout(location = 11) in vec4 corner_radius;
layout(location = 12) in vec2 drop_shadow_data;
layout(location = 13) in vec3 dashed_border_data;

out vec2 pixel;
flat out vec2 v_origin; flat out vec2 v_size; flat out vec2 v_half; flat out vec2 v_center;
flat out vec2 v_bg_start; flat out vec4 v_bg_start_color; flat out vec2 v_bg_end; flat out vec4 v_bg_end_color;
flat out vec4 v_border_width;
flat out vec2 v_border_start; flat out vec4 v_border_start_color; flat out vec2 v_border_end; flat out vec4 v_border_end_color;
flat out vec4 v_radius; flat out vec2 v_shadow; flat out vec3 v_dash;

void main() {
  vec2 size = bounds.zw;
  vec2 origin = bounds.xy;
  pixel = quad_point();
  gl_Position = to_clip(pixel);
  v_origin = origin; v_size = size; v_half = size / 2.0; v_center = origin + v_half;
  v_bg_start = background_start * size + origin; v_bg_end = background_end * size + origin;
  v_bg_start_color = background_start_color; v_bg_end_color = background_end_color;
  v_border_start = border_start * size + origin; v_border_end = border_end * size + origin;
  v_border_start_color = border_start_color; v_border_end_color = border_end_color;
  v_border_width = border_width; v_radius = corner_radius; v_shadow = drop_shadow_data; v_dash = dashed_border_data;
}
)";

// Distances are negative inside a box. The border covers the area between the outer and inner
// boxes, fading in over one pixel: an inner distance of -0.5 gives 0, 0 gives half, 0.5 gives 1.
// Without border widths both distances are equal and the border vanishes. Widths run top, right,
// bottom, left. Dividing by the combined alpha yields unpremultiplied colour, and the tiny addend
// avoids 0/0. A positive `v_shadow.x` selects the shadow, a blur of that sigma integrated
// analytically in x and with four samples in y; `v_shadow.y` insets its box, so 120 pixels inset
// by 10 leave 100.
const char* const rect_fragment = "#version 430 core\n" KIVO_ROUNDED_BOX R"(
in vec2 pixel;
flat in vec2 v_origin; flat in vec2 v_size; flat in vec2 v_half; flat in vec2 v_center;
flat in vec2 v_bg_start; flat in vec4 v_bg_start_color; flat in vec2 v_bg_end; flat in vec4 v_bg_end_color;
flat in vec4 v_border_width;
flat in vec2 v_border_start; flat in vec4 v_border_start_color; flat in vec2 v_border_end; flat in vec4 v_border_end_color;
flat in vec4 v_radius; flat in vec2 v_shadow; flat in vec3 v_dash;
out vec4 frag_color;

const float PI = 3.141592653589793;

vec4 gradient(vec2 p, vec2 s, vec2 e, vec4 sc, vec4 ec) {
  vec2 d = e - s;
  float h = dot(p - s, d) / dot(d, d);
  return sc + (ec - sc) * h;
}

float erf_approx(float x) {
  float s = sign(x);
  float a = abs(x);
  float d = 1.0 + (0.278393 + (0.230389 + 0.078108 * a * a) * a) * a;
  float d2 = d * d;
  return s - s / (d2 * d2);
}

float gauss(float y, float sigma) {
  return exp(-(y * y) / (2.0 * sigma * sigma)) / (sqrt(2.0 * PI) * sigma);
}

float shadow_row(float x, float y, float sigma, float r, vec2 h) {
  float delta = min(h.y - r - abs(y), 0.0);
  float c = h.x - r + sqrt(max(0.0, r * r - delta * delta));
  return 0.5 * erf_approx((x + c) * sqrt(0.5) / sigma) - 0.5 * erf_approx((x - c) * sqrt(0.5) / sigma);
}

float shadow_mask(vec2 lower, vec2 upper, vec2 p_in, float sigma, float r) {
  vec2 m = (lower + upper) / 2.0;
  vec2 h = (upper - lower) / 2.0;
  vec2 p = p_in - m;
  float low = p.y - h.y;
  float high = p.y + h.y;
  float start = clamp(-3.0 * sigma, low, high);
  float end = clamp(3.0 * sigma, low, high);
  float step_size = (end - start) / 4.0;
  float y = start + step_size * 0.5;
  float sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    sum += shadow_row(p.x, p.y - y, sigma, r, h) * gauss(y, sigma) * step_size;
    y += step_size;
  }
  return sum;
}

float trunc_mod(float x, float d) { return x - d * trunc(x / d); }

void main() {
  vec2 p = pixel;
  vec4 background = gradient(p, v_bg_start, v_bg_end, v_bg_start_color, v_bg_end_color);
  vec4 border = gradient(p, v_border_start, v_border_end, v_border_start_color, v_border_end_color);

  bool bottom = p.y >= v_center.y;
  bool right = p.x >= v_center.x;
  float outer_radius = quadrant_radius(p, v_center, v_radius);
  float vertical_width = bottom ? v_border_width.z : v_border_width.x;
  float horizontal_width = right ? v_border_width.y : v_border_width.w;
  vec2 inner_half = v_half - vec2(horizontal_width, vertical_width);
  float inner_radius = max(0.0, outer_radius - vertical_width);
  float outer = rounded_box(p, v_center, v_half, outer_radius);
  float inner = rounded_box(p, v_center, inner_half, inner_radius);

  vec4 color;
  if (v_shadow.x > 0.0) {
    vec2 lower = v_origin + v_shadow.y;
    vec2 upper = lower + v_size - 2.0 * v_shadow.y;
    color = background;
    color.a *= shadow_mask(lower, upper, p, v_shadow.x, outer_radius);
  } else {
    border.a *= clamp(inner + 0.5, 0.0, 1.0);
    if (!(inner > outer)) border.a = 0.0;
    float dash = v_dash.x;
    if (dash > 0.0) {
      bool horizontal_band = p.y <= v_origin.y + v_border_width.x || p.y >= v_origin.y + v_size.y - v_border_width.z;
      bool vertical_band = p.x <= v_origin.x + v_border_width.w || p.x >= v_origin.x + v_size.x - v_border_width.y;
      float phase_x = trunc_mod(p.x - v_origin.x, dash + v_dash.y);
      float phase_y = trunc_mod(p.y - v_origin.y, dash + v_dash.z);
      if (!((horizontal_band && phase_x < dash) || (vertical_band && phase_y < dash))) border.a = 0.0;
    }
    float a = border.a + background.a * (1.0 - border.a);
    vec3 rgb = (border.rgb * border.a + background.rgb * background.a * (1.0 - border.a)) / (a + 0.0000001);
    color = vec4(rgb, a);
  }
  if (outer_radius > 0.0) color.a *= 1.0 - clamp(outer + 0.5, 0.0, 1.0);
  frag_color = color;
}
)";

// Rects of one flat colour, square and without border or shadow: a fragment stage of one
// colour. Software rasterisers run every branch of the full stage on every pixel, so these,
// the large panels among them, would otherwise pay for its distance and gradient work.
const char* const plain_rect_vertex = KIVO_SHADER_PRELUDE KIVO_INSTANCED_QUAD R"(
layout(location = 3) in vec4 background_color;
flat out vec4 v_color;

void main() {
  gl_Position = to_clip(quad_point());
  v_color = background_color;
}
)";

// The colour comes from location 3, where `rect_vertex` reads its starting background colour, so
// both vertex stages can take it from the same place in an instance. Nothing softens the edges
// here.
const char* const plain_rect_fragment = R"(#version 430 core
flat in vec4 v_color;
out vec4 frag_color;

void main() { frag_color = v_color; }
)";

// Fade is 1 at `fade_start` and 0 at `fade_end`, in either direction: from 80 to 100, x = 90 gives
// -10 / -20 = 0.5. It is clamped at the corners and then interpolated, so a glyph spanning 70 to
// 90 runs from 1 to 0.5 across its width. Flooring moves both edges of a glyph of whole-pixel
// height equally: 10.7 and 22.7 become 10 and 22, still 12 apart. The atlas coordinates come from
// the unsnapped corner, so snapping does not shift them.
const char* const glyph_vertex = KIVO_SHADER_PRELUDE KIVO_INSTANCED_QUAD R"(
layout(location = 2) in vec4 uv_bounds;
layout(location = 3) in float fade_start;
layout(location = 4) in float fade_end;
layout(location = 5) in vec4 color;
layout(location = 6) in int is_emoji;
out vec2 uv;
out float fade;
flat out vec4 v_color;
flat out int v_is_emoji;

void main() {
  vec2 p = quad_point();
  // Glyphs are rasterised at horizontal sub-pixel phases, so only y snaps to whole pixels.
  p.y = floor(p.y);
  gl_Position = to_clip(p);
  uv = uv_bounds.xy + vertex_position * uv_bounds.zw;
  fade = clamp((p.x - fade_end) / (fade_start - fade_end), 0.0, 1.0);
  v_color = color;
  v_is_emoji = is_emoji;
}
)";

// Text takes its colour from the instance and its shape from the texel: alpha 0.8 with coverage
// 0.5 and fade 0.5 gives 0.2. An emoji is output exactly as sampled, so the instance colour does
// not tint it.
const char* const glyph_fragment = R"(#version 430 core
layout(binding = 0) uniform sampler2D glyphAtlasTexture;
in vec2 uv;
in float fade;
flat in vec4 v_color;
flat in int v_is_emoji;
out vec4 frag_color;

void main() {
  vec4 sample_value = texture(glyphAtlasTexture, uv);
  if (v_is_emoji != 0) {
    frag_color = sample_value;
  } else {
    // The atlas stores coverage in every channel.
    frag_color = vec4(v_color.rgb, v_color.a * sample_value.r * fade);
  }
}
)";

// Clipping moves the rounded corners to the visible edge without rescaling the picture, since `uv`
// still spans the whole box. In an 800 by 600 viewport, a box at (-20,10) sized 100 by 50 is
// masked as origin (0,10), size 80 by 50, centre (40,35). The outer `max` keeps the size at zero
// for a box wholly outside.
const char* const image_vertex = KIVO_SHADER_PRELUDE KIVO_INSTANCED_QUAD R"(
layout(location = 2) in vec4 color;
layout(location = 3) in uint is_icon;
layout(location = 4) in vec4 corner_radius;
out vec2 uv;
out vec2 pixel;
flat out vec4 v_color;
flat out uint v_is_icon;
flat out vec4 v_radius;
flat out vec2 v_center;
flat out vec2 v_half;

void main() {
  pixel = quad_point();
  gl_Position = to_clip(pixel);
  uv = vertex_position;
  // The corner mask uses the box clipped to the viewport.
  vec2 clipped_origin = max(bounds.xy, vec2(0.0));
  vec2 clipped_size = max(min(bounds.xy + bounds.zw, viewport_size) - clipped_origin, vec2(0.0));
  v_half = clipped_size / 2.0;
  v_center = clipped_origin + v_half;
  v_color = color;
  v_is_icon = is_icon;
  v_radius = corner_radius;
}
)";

// An image keeps its own colours and uses only the alpha of `v_color`; an icon takes the whole
// colour and reads the red channel as coverage, so alpha 0.5 with red 0.4 gives 0.2. Radii are
// ordered top left, top right, bottom left, bottom right. A pixel on the rounded outline keeps
// half its alpha, and one half a pixel inside keeps all of it. A zero radius skips the mask,
// leaving square edges hard.
const char* const image_fragment = "#version 430 core\n" KIVO_ROUNDED_BOX R"(
layout(binding = 0) uniform sampler2D imageTexture;
in vec2 uv;
in vec2 pixel;
flat in vec4 v_color;
flat in uint v_is_icon;
flat in vec4 v_radius;
flat in vec2 v_center;
flat in vec2 v_half;
out vec4 frag_color;

void main() {
  vec4 s = texture(imageTexture, uv);
  vec4 color = v_is_icon == 0u ? vec4(s.rgb, s.a * v_color.a) : vec4(v_color.rgb, v_color.a * s.r);
  float r = quadrant_radius(pixel, v_center, v_radius);
  if (r > 0.0) color.a *= 1.0 - clamp(rounded_box(pixel, v_center, v_half, r) + 0.5, 0.0, 1.0);
  frag_color = color;
}
)";

#undef KIVO_SHADER_PRELUDE
#undef KIVO_INSTANCED_QUAD
#undef KIVO_ROUNDED_BOX

}  // namespace kivoui::rendering::gpu::shaders
