// Glyph raster bounds and bitmaps at a pixel size and horizontal sub-pixel bin, through FreeType.
#include <algorithm>
#include <cmath>

#include <stb_image_resize.h>

#include "fatal.h"
#include "fonts/font_backend.h"

namespace kivoui::fonts {

namespace {

// Variants 0, 1, 2 (0, 1/3, 2/3 px) map to quarter-pixel bins 0, 1 and 3.
int horizontal_bin(std::uint8_t variant) {
  const float v = static_cast<float>(variant) / 3.0f;
  const float f = v - std::trunc(v);
  if (f < 0.125f) return 0;
  if (f < 0.375f) return 1;
  if (f < 0.625f) return 2;
  if (f < 0.875f) return 3;
  return 0;
}

struct Rendered {
  std::int32_t left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
  enum class Kind { Mask, Color } kind = Kind::Mask;
  std::vector<std::uint8_t> pixels;  // mask: 1 byte per pixel; colour: RGBA
};

// The bitmap strike a face without outlines draws `pixel_size` from: the smallest at least that
// large, so that it is only ever scaled down, else the largest. Its height in pixels.
float select_strike(FT_Face face, float pixel_size) {
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    const FT_Pos size = face->available_sizes[i].y_ppem, chosen = face->available_sizes[best].y_ppem;
    const bool fits = size >= pixel_size * 64.0f, chosen_fits = chosen >= pixel_size * 64.0f;
    if (fits ? !chosen_fits || size < chosen : !chosen_fits && size > chosen) best = i;
  }
  FT_Select_Size(face, best);
  return static_cast<float>(face->available_sizes[best].y_ppem) / 64.0f;
}

std::uint32_t scaled_extent(std::uint32_t extent, float factor) {
  return extent == 0 ? 0 : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(extent * factor)));
}

// The bitmap at another size, each target pixel the average of the source pixels under it.
std::vector<std::uint8_t> resample(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t to_width, std::uint32_t to_height, bool color) {
  const int channels = color ? 4 : 1;
  std::vector<std::uint8_t> out(std::size_t{to_width} * to_height * channels);
  stbir_resize_uint8_generic(pixels.data(), static_cast<int>(width), static_cast<int>(height), 0, out.data(),
                             static_cast<int>(to_width), static_cast<int>(to_height), 0, channels,
                             color ? 3 : STBIR_ALPHA_CHANNEL_NONE, color ? STBIR_FLAG_ALPHA_PREMULTIPLIED : 0,
                             STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

std::optional<Rendered> render_glyph(FT_Face face, float pixel_size, GlyphId glyph, int bin, bool keep_pixels) {
  if (!face) return std::nullopt;
  // Colour emoji fonts are bitmaps at a few fixed sizes (136 px for Noto's): the strike is scaled
  // to the size asked for, or one emoji would cover lines of text.
  float factor = 1.0f;
  if (FT_IS_SCALABLE(face)) {
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0f)), 72, 72) != 0)
      return std::nullopt;
  } else if (face->num_fixed_sizes > 0) {
    const float strike = select_strike(face, pixel_size);
    if (strike > 0.0f) factor = pixel_size / strike;
  }
  FT_Vector delta{bin * 16, 0};  // quarter pixels in 26.6
  FT_Set_Transform(face, nullptr, &delta);
  const FT_Int32 flags = FT_LOAD_COLOR | FT_LOAD_TARGET_LIGHT;
  if (FT_Load_Glyph(face, glyph & 0xffff, flags) != 0) return std::nullopt;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  Rendered r;
  r.kind = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA ? Rendered::Kind::Color : Rendered::Kind::Mask;
  r.left = static_cast<std::int32_t>(std::lround(face->glyph->bitmap_left * factor));
  r.top = static_cast<std::int32_t>(std::lround(face->glyph->bitmap_top * factor));
  r.width = scaled_extent(bitmap.width, factor);
  r.height = scaled_extent(bitmap.rows, factor);
  if (!keep_pixels) return r;
  const int bpp = r.kind == Rendered::Kind::Color ? 4 : 1;
  // Coverage, or premultiplied RGBA: averaging needs the premultiplied form.
  std::vector<std::uint8_t> pixels(std::size_t{bitmap.width} * bitmap.rows * bpp);
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    std::uint8_t* out = pixels.data() + std::size_t{y} * bitmap.width * bpp;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::copy(row, row + bitmap.width, out);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (unsigned x = 0; x < bitmap.width; ++x) out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
      for (unsigned x = 0; x < bitmap.width; ++x) {
        out[4 * x] = row[4 * x + 2];
        out[4 * x + 1] = row[4 * x + 1];
        out[4 * x + 2] = row[4 * x];
        out[4 * x + 3] = row[4 * x + 3];
      }
    }
  }
  const bool resized = r.width != bitmap.width || r.height != bitmap.rows;
  r.pixels = resized ? resample(pixels, bitmap.width, bitmap.rows, r.width, r.height, bpp == 4) : std::move(pixels);
  if (r.kind == Rendered::Kind::Color) {
    // Premultiplied to straight RGBA.
    for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
      const unsigned a = r.pixels[i + 3];
      for (std::size_t c = i; c < i + 3; ++c)
        r.pixels[c] = static_cast<std::uint8_t>(a ? std::min(255u, r.pixels[c] * 255u / a) : 0);
    }
  }
  return r;
}

}  // namespace

std::expected<RasterBounds, FontError> FontBackend::raster_bounds(FontId font, float font_size, GlyphId glyph,
                                                                  float scale) {
  if (!typographic_bounds(font, glyph)) return RasterBounds{};
  const auto face = face_of(font);
  if (!face) kivo::fatal("Font must exist in font_id_map");
  std::lock_guard scratch(scratch_lock_);
  std::unique_lock system(font_system_lock_);
  auto rendered = render_glyph(database_.ft_face(*face), font_size * scale, glyph, 0, false);
  if (!rendered) return std::unexpected(FontError{"Failed to get raster image"});
  return RasterBounds{rendered->left, -rendered->top, rendered->left + static_cast<std::int32_t>(rendered->width),
                      -rendered->top + static_cast<std::int32_t>(rendered->height)};
}

std::expected<RasterizedGlyph, FontError> FontBackend::rasterize(FontId font, float font_size, GlyphId glyph,
                                                                 float scale, std::uint8_t variant, std::uint8_t,
                                                                 std::uint8_t raster_format) {
  auto bounds = raster_bounds(font, font_size, glyph, scale);
  if (!bounds) return std::unexpected(bounds.error());
  RasterizedGlyph out;
  out.width = bounds->width();
  out.height = bounds->height();
  if (out.width == 0 && out.height == 0) return out;
  const auto face = face_of(font);
  if (!face) kivo::fatal("Font must exist in font_id_map");
  std::optional<Rendered> rendered;
  {
    std::lock_guard scratch(scratch_lock_);
    std::unique_lock system(font_system_lock_);
    rendered = render_glyph(database_.ft_face(*face), font_size * scale, glyph, horizontal_bin(variant), true);
  }
  if (!rendered) return std::unexpected(FontError{"Failed to get raster image"});
  // The bitmap at a sub-pixel bin can be a column wider than the bounds at bin 0; the atlas
  // region has the bounds' size, so the bitmap is cut or padded to it.
  static constexpr int bytes_per_pixel[] = {4, 3, 1};
  const bool color = rendered->kind == Rendered::Kind::Color;
  const int k = color ? 4 : bytes_per_pixel[raster_format < 3 ? raster_format : 0];
  const int src_bpp = color ? 4 : 1;
  out.data.assign(std::size_t(out.width) * out.height * k, 0);
  for (std::int32_t y = 0; y < out.height && y < static_cast<std::int32_t>(rendered->height); ++y) {
    for (std::int32_t x = 0; x < out.width && x < static_cast<std::int32_t>(rendered->width); ++x) {
      const std::uint8_t* src = rendered->pixels.data() + (std::size_t(y) * rendered->width + x) * src_bpp;
      std::uint8_t* dst = out.data.data() + (std::size_t(y) * out.width + x) * k;
      if (color) std::copy(src, src + 4, dst);
      else std::fill(dst, dst + k, *src);
    }
  }
  out.is_color = color;
  out.source_row_bytes = std::size_t(out.width) * src_bpp;
  return out;
}

}  // namespace kivoui::fonts
