/*
 * Turns the raw bytes of an image asset into an ImageType, picking the decoder from the leading
 * bytes alone. Each bitmap decoder checks the size limit, copies its library's pixels into a
 * tightly packed four-byte RGBA scene::Bitmap and then frees the library's buffer. SVG is the
 * exception: decoding only parses it, and pixels are made later by SvgDocument::render, once for
 * each requested size. Both SVG stages call through one table of function pointers, filled by
 * dlopen at first use and shared for the life of the process. Bytes of no known format decode
 * successfully as Unrecognized, while a recognised but broken image is an error.
 */
#include "image_cache/image_type.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#include <stb_image.h>

#include "assets/custom_image.h"

namespace kivoui::image_cache {

namespace {

using assets::AssetError;

// Copies the pixels, so the caller still owns rgba and must free it with the library that made it.
// Rows must be packed with no padding. The width is widened to size_t first, so the product is not
// computed in 32 bits.
scene::SharedBitmap bitmap(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) {
  auto b = std::make_shared<scene::Bitmap>();
  b->width = w;
  b->height = h;
  b->pixels.assign(rgba, rgba + std::size_t{w} * h * 4);
  return b;
}

// Checked size arithmetic for dimensions that come from outside.
bool fits(std::uint64_t w, std::uint64_t h, std::uint64_t frames = 1) {
  // w * h can wrap only if a side is past 32 bits, and the side checks then refuse it anyway. With
  // one frame, 16384 by 8192 is exactly 536870912 bytes and passes; one more row is refused.
  std::uint64_t bytes = 0;
  return !__builtin_mul_overflow(w * h, 4 * frames, &bytes) && w <= 0xffffffffu && h <= 0xffffffffu &&
         bytes <= max_decoded_bytes;
}

// Shared by both ways render can fail: a size over the limit and a surface cairo could not create.
std::string fmt_size_error(std::uint32_t w, std::uint32_t h) {
  return "Could not could create pixmap for bounds Vector2I(" + std::to_string(w) + ", " + std::to_string(h) + ")";
}

// Raises short or missing delays to 50 ms, so no animation runs faster than 20 frames a second: 0
// and 20 become 50, 100 stays 100.
std::uint32_t frame_delay(std::uint32_t ms) { return ms <= 50 ? 50 : ms; }

// The SVG library and the drawing and object libraries under it are loaded at the first SVG, not at start:
// with their forty dependencies they would add about 10 ms to every launch, and the first frame
// draws no SVG.
struct SvgLibrary {
  // decltype takes the signatures from the headers without evaluating the functions, so these
  // fields create no link-time reference to the libraries.
  decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size_in_pixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsic_dimensions = nullptr;
  decltype(&rsvg_handle_render_document) render_document = nullptr;
  decltype(&cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_scale) scale = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
};

// The loaded library, or why it could not be loaded. Loaded once; never unloaded.
const std::expected<SvgLibrary, std::string>& svg_library() {
  // Initialisation of a local static runs once even when threads race for it. A failure is kept as
  // well, so later SVGs get the same error without another dlopen.
  static const std::expected<SvgLibrary, std::string> library = []() -> std::expected<SvgLibrary, std::string> {
    constexpr const char* name = "librsvg-2.so.2";
    // RTLD_NOW resolves the library's own symbols here, so an incomplete installation fails with a
    // message now and not in the middle of a later call.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(std::string(dlerror()));
    SvgLibrary l;
    std::string missing;
    // The libraries under it are found through the SVG library's own dependencies.
    auto take = [&](auto& fn, const char* symbol) {
      // fn is a reference to the pointer field, so the reference is stripped to get the pointer
      // type for the cast.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
      // Only the first missing symbol is kept for the error. One missing symbol rejects the whole
      // table, so users of a loaded table need not test its pointers.
      if (!fn && missing.empty()) missing = symbol;
    };
    take(l.new_from_data, "rsvg_handle_new_from_data");
    take(l.intrinsic_size_in_pixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    take(l.intrinsic_dimensions, "rsvg_handle_get_intrinsic_dimensions");
    take(l.render_document, "rsvg_handle_render_document");
    take(l.image_surface_create, "cairo_image_surface_create");
    take(l.surface_status, "cairo_surface_status");
    take(l.surface_destroy, "cairo_surface_destroy");
    take(l.surface_flush, "cairo_surface_flush");
    take(l.image_surface_get_data, "cairo_image_surface_get_data");
    take(l.image_surface_get_stride, "cairo_image_surface_get_stride");
    take(l.create, "cairo_create");
    take(l.scale, "cairo_scale");
    take(l.destroy, "cairo_destroy");
    take(l.object_unref, "g_object_unref");
    take(l.error_free, "g_error_free");
    if (!missing.empty()) return std::unexpected(std::string(name) + " has no " + missing);
    return l;
  }();
  return library;
}

// Parses only; nothing is drawn. The handle passes to the SvgDocument, whose destructor releases
// it.
std::expected<ImageType, AssetError> decode_svg(std::span<const std::uint8_t> bytes) {
  const auto& library = svg_library();
  if (!library) return std::unexpected(AssetError{"Failed to parse SVG", {library.error()}});
  const SvgLibrary& svg = *library;
  GError* error = nullptr;
  RsvgHandle* handle = svg.new_from_data(bytes.data(), bytes.size(), &error);
  if (!handle) {
    // The error is built before error_free, because it reads the message that the GError owns.
    AssetError e{"Failed to parse SVG", {error ? error->message : "unknown error"}};
    if (error) svg.error_free(error);
    return std::unexpected(std::move(e));
  }
  gdouble w = 0, h = 0;
  // This fails when the size cannot be put in pixels, for example with percentage widths. The
  // viewBox then gives the size: "0 0 24 24" yields 24 by 24. With no viewBox either the size is 0
  // by 0, which render raises to 1 by 1.
  if (!svg.intrinsic_size_in_pixels(handle, &w, &h)) {
    RsvgRectangle viewbox{};
    gboolean has_w, has_h, has_viewbox;
    RsvgLength lw, lh;
    svg.intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_viewbox, &viewbox);
    w = has_viewbox ? viewbox.width : 0;
    h = has_viewbox ? viewbox.height : 0;
  }
  return ImageType{std::make_shared<const SvgDocument>(handle, static_cast<float>(w), static_cast<float>(h))};
}

std::expected<ImageType, AssetError> decode_stb_still(std::span<const std::uint8_t> bytes) {
  int w = 0, h = 0, channels = 0;
  // stb takes the length as an int, so longer input is clamped to the largest int.
  const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  // Reads only the header, so the size limit is applied before stb allocates memory for the
  // pixels.
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels))
    return std::unexpected(AssetError{"Failed to decode image", {stbi_failure_reason()}});
  if (!fits(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
    return std::unexpected(AssetError{"Failed to decode image", {"image exceeds the decoder's memory limit"}});
  // The final 4 makes stb convert to RGBA whatever the file holds; channels receives the file's
  // own count and is not used.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
  if (!pixels) return std::unexpected(AssetError{"Failed to decode image", {stbi_failure_reason()}});
  auto result = bitmap(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pixels);
  stbi_image_free(pixels);
  return ImageType{result};
}

// Yields an animation even for a GIF with a single frame.
std::expected<ImageType, AssetError> decode_gif(std::span<const std::uint8_t> bytes) {
  int w = 0, h = 0, frames = 0, channels = 0;
  int* delays = nullptr;
  const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels) ||
      !fits(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
    return std::unexpected(AssetError{"Failed to decode GIF", {stbi_failure_reason() ? stbi_failure_reason() : "too large"}});
  // stb returns all frames in one block, each a complete picture, with frame f starting at f *
  // frame_bytes. The delays come in a separate allocation, in milliseconds, and need their own
  // free.
  stbi_uc* pixels = stbi_load_gif_from_memory(bytes.data(), length, &delays, &w, &h, &frames, &channels, 4);
  if (!pixels) return std::unexpected(AssetError{"Failed to decode GIF", {stbi_failure_reason()}});
  auto animation = std::make_shared<Animation>();
  const std::size_t frame_bytes = std::size_t(w) * h * 4;
  for (int f = 0; f < frames; ++f) {
    // A missing or negative delay counts as 0 and so becomes 50. Delays of 100, 20 and 0 are
    // stored as 100, 50 and 50, with total_ms 200.
    const std::uint32_t delay = frame_delay(delays ? static_cast<std::uint32_t>(std::max(delays[f], 0)) : 0);
    animation->frames.push_back({bitmap(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pixels + f * frame_bytes), delay});
    animation->total_ms += delay;
  }
  stbi_image_free(pixels);
  STBI_FREE(delays);
  return ImageType{SharedAnimation(std::move(animation))};
}

// Still images take the simple decoder and become a bitmap; files flagged as animated go through
// the animation decoder, which composes each frame on the full canvas.
std::expected<ImageType, AssetError> decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    return std::unexpected(AssetError{"Failed to decode WebP", {"invalid bitstream"}});
  if (!fits(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height)))
    return std::unexpected(AssetError{"Failed to decode WebP", {"image exceeds the decoder's memory limit"}});
  if (!features.has_animation) {
    int w = 0, h = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
    if (!rgba) return std::unexpected(AssetError{"Failed to decode WebP", {"decoding failed"}});
    auto result = bitmap(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), rgba);
    WebPFree(rgba);
    return ImageType{result};
  }
  // Only points at the caller's bytes, which must stay alive until the decoder is deleted below.
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return std::unexpected(AssetError{"Failed to decode WebP", {"invalid animation"}});
  WebPAnimInfo info{};
  WebPAnimDecoderGetInfo(decoder, &info);
  auto animation = std::make_shared<Animation>();
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    // The frame buffer belongs to the decoder and is reused by the next call, so each frame has to
    // be copied out. A failure here ends the loop and keeps the frames already decoded.
    if (!WebPAnimDecoderGetNext(decoder, &frame, &timestamp)) break;
    // Counts the frame about to be added, so the limit covers the whole animation. A 1920 by 1080
    // canvas takes 8294400 bytes a frame: 64 frames are kept and the 65th ends the loop.
    if (!fits(info.canvas_width, info.canvas_height, animation->frames.size() + 1)) break;
    const std::uint32_t delay = frame_delay(static_cast<std::uint32_t>(std::max(timestamp - previous, 0)));
    // Timestamps mark the end of a frame, counted from the start of the animation. The raw value
    // is kept, so raising one delay does not shorten the next: 40, 140, 140 gives 50, 100, 50.
    previous = timestamp;
    animation->frames.push_back({bitmap(info.canvas_width, info.canvas_height, frame), delay});
    animation->total_ms += delay;
  }
  WebPAnimDecoderDelete(decoder);
  return ImageType{SharedAnimation(std::move(animation))};
}

// The length is tested before comparing, so short or empty input simply does not match.
bool starts_with(std::span<const std::uint8_t> b, std::string_view sig, std::size_t at = 0) {
  return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

}  // namespace

// Releases the reference decode_svg got from new_from_data. The class forbids copying because two
// copies would release the same handle.
SvgDocument::~SvgDocument() { svg_library()->object_unref(handle_); }

std::expected<scene::SharedBitmap, std::string> SvgDocument::render(std::uint32_t width, std::uint32_t height) const {
  if (!fits(width, height)) return std::unexpected(fmt_size_error(width, height));
  // A document exists only once the library has loaded.
  const SvgLibrary& svg = *svg_library();
  // cairo returns a surface object even on failure, so the status is what must be tested, and the
  // failed surface is destroyed too.
  cairo_surface_t* surface = svg.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  if (svg.surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    svg.surface_destroy(surface);
    return std::unexpected(fmt_size_error(width, height));
  }
  cairo_t* cr = svg.create(surface);
  // The lower bound of 1 keeps the divisions below from dividing by zero when the document has no
  // size.
  const double w = std::max(1.0f, std::round(width_)), h = std::max(1.0f, std::round(height_));
  // The two axes scale separately, so keeping the aspect ratio is up to the caller. A 24 by 24
  // document rendered at 48 by 96 is scaled by 2 and 4.
  svg.scale(cr, width / w, height / h);
  RsvgRectangle viewport{0, 0, w, h};
  svg.render_document(handle_, cr, &viewport, nullptr);
  svg.destroy(cr);
  // Drawing must be flushed before the surface's memory is read directly.
  svg.surface_flush(surface);
  auto out = std::make_shared<scene::Bitmap>();
  out->width = width;
  out->height = height;
  out->pixels.resize(std::size_t{width} * height * 4);
  const unsigned char* data = svg.image_surface_get_data(surface);
  const int stride = svg.image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < height; ++y) {
    // cairo may pad its rows, so the source advances by stride while the output stays packed.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];  // native-endian premultiplied ARGB
      std::uint8_t* p = &out->pixels[(std::size_t{y} * width + x) * 4];
      // Shifting the whole integer gives the same bytes on either endianness. Half-transparent
      // red, 0x80800000, becomes 80 00 00 80 in hex.
      p[0] = static_cast<std::uint8_t>(argb >> 16);
      p[1] = static_cast<std::uint8_t>(argb >> 8);
      p[2] = static_cast<std::uint8_t>(argb);
      p[3] = static_cast<std::uint8_t>(argb >> 24);
    }
  }
  svg.surface_destroy(surface);
  return scene::SharedBitmap(std::move(out));
}

const char* ImageType::debug_name() const {
  // The numbers follow the order of the alternatives in ImageType::value and must change with it.
  switch (value.index()) {
    case 0: return "ImageType::Svg";
    case 1: return "ImageType::StaticBitmap";
    case 2: return "ImageType::AnimatedBitmap";
    default: return "ImageType::Unrecognized";
  }
}

std::expected<ImageType, AssetError> decode_image(std::span<const std::uint8_t> bytes) {
  // One byte decides, so any other markup is also handed to the SVG parser.
  if (!bytes.empty() && bytes[0] == '<') return decode_svg(bytes);
  if (bytes.size() > 8 && starts_with(bytes, assets::custom_image_prefix)) {
    auto image = assets::decode_custom_image(bytes);
    if (!image) return std::unexpected(AssetError{image.error().display(), {}});
    if (!fits(image->width, image->height))
      return std::unexpected(AssetError{"Could not convert custom kivo image into approprate dynamic image.", {}});
    auto out = std::make_shared<scene::Bitmap>();
    out->width = image->width;
    out->height = image->height;
    if (image->has_alpha) {
      out->pixels.assign(image->pixels.begin(), image->pixels.end());
    } else {
      out->pixels.resize(std::size_t{image->width} * image->height * 4);
      // Widens three bytes to four and sets alpha to opaque: pixel 2 moves from bytes 6 to 8 to
      // bytes 8 to 10, and byte 11 becomes 255.
      for (std::size_t i = 0, n = std::size_t{image->width} * image->height; i < n; ++i) {
        std::memcpy(&out->pixels[i * 4], &image->pixels[i * 3], 3);
        out->pixels[i * 4 + 3] = 255;
      }
    }
    return ImageType{scene::SharedBitmap(std::move(out))};
  }
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n") || starts_with(bytes, "\xff\xd8\xff")) return decode_stb_still(bytes);
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return decode_gif(bytes);
  // Bytes 4 to 7 of a RIFF file hold its length, so the format name is tested at 8. Other RIFF
  // files, such as WAV, fall through.
  if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return decode_webp(bytes);
  // BMP, TIFF, ICO and every unknown signature.
  return ImageType{ImageType::Unrecognized{}};
}

}  // namespace kivoui::image_cache

namespace kivoui::assets {

// Counts pixel bytes only, over all frames of an animation: three frames of 100 by 100 give
// 120000. SVG documents and unrecognised bytes count as 0.
std::size_t Asset<image_cache::ImageType>::size_in_bytes(const image_cache::ImageType& image) {
  if (const auto* b = std::get_if<scene::SharedBitmap>(&image.value)) return (*b)->pixels.size();
  if (const auto* a = std::get_if<image_cache::SharedAnimation>(&image.value)) {
    std::size_t total = 0;
    for (const auto& f : (*a)->frames) total += f.bitmap->pixels.size();
    return total;
  }
  return 0;
}

}  // namespace kivoui::assets
