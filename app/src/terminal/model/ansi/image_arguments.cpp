#include "terminal/model/ansi/image_arguments.h"

#include <random>

#include "terminal/model/ansi/base64.h"
#include "terminal/model/ansi/utf8_text.h"

namespace kivo::terminal::model::ansi {
namespace {

std::optional<std::uint32_t> digits_value(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

std::uint32_t random_image_id() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

}  // namespace

ImageDimension parse_image_dimension(std::string_view value) {
    using Kind = ImageDimension::Kind;
    if (value.ends_with("px")) {
        if (const auto v = digits_value(value.substr(0, value.size() - 2))) return {Kind::Pixels, *v};
    } else if (value.ends_with('%')) {
        if (const auto v = digits_value(value.substr(0, value.size() - 1))) return {Kind::Percent, std::min<std::uint32_t>(*v, 100)};
    } else if (const auto v = digits_value(value)) {
        return {Kind::Cells, *v};
    }
    return {};
}

ImageArguments parse_image_arguments(std::span<const std::string_view> params) {
    ImageArguments args;
    args.id = random_image_id();
    for (std::string_view param : params) {
        if (param.empty()) continue;
        std::size_t eq = param.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = param.substr(0, eq);
        std::string_view value = param.substr(eq + 1);
        if (key == "File" || key == "MultipartFile") {
            eq = value.find('=');
            if (eq == std::string_view::npos) continue;
            key = value.substr(0, eq);
            value = value.substr(eq + 1);
        }
        if (const std::size_t colon = value.find(':'); colon != std::string_view::npos) value = value.substr(0, colon);
        if (key == "name") {
            if (auto decoded = base64_decode(value); decoded && is_valid_utf8(*decoded)) args.name = std::move(*decoded);
        } else if (key == "width") {
            args.width = parse_image_dimension(value);
        } else if (key == "height") {
            args.height = parse_image_dimension(value);
        } else if (key == "inline") {
            args.inline_display = value == "true" || value == "1";
        } else if (key == "preserveAspectRatio") {
            args.preserve_aspect_ratio = value == "true" || value == "1";
        }
    }
    return args;
}

}  // namespace kivo::terminal::model::ansi
