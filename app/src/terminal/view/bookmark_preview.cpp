#include "terminal/view/bookmark_preview.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo::terminal::view {
namespace {

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto newline = text.find('\n');
    out.push_back(text.substr(0, newline));
    if (newline == std::string_view::npos) return out;
    text.remove_prefix(newline + 1);
  }
}

}  // namespace

kivo_core::ui::color::Color bookmark_marker_color(const kivo_core::ui::color::Fill& accent, bool hovered) {
  auto color = accent.to_color();
  if (hovered) return color;
  auto dim = [](std::uint8_t channel) {
    return static_cast<std::uint8_t>(std::clamp(std::ceil(channel * 0.48), 0.0, 255.0));
  };
  return {dim(color.r), dim(color.g), dim(color.b), color.a};
}

BookmarkPreviewText bookmark_preview_text(std::optional<std::string> working_directory, std::string_view command,
                                          std::string_view output) {
  BookmarkPreviewText text;
  text.working_directory = std::move(working_directory);
  const auto command_pieces = pieces(command);
  text.command = command_pieces.size() < 2 ? std::string(command) : std::string(command_pieces.front()) + "...";
  const auto output_pieces = pieces(output);
  if (output_pieces.size() < 4) {
    text.output = std::string(output);
  } else {
    const std::size_t omitted = output_pieces.size() - 2;
    text.omitted_notice = "(" + std::to_string(omitted) + " lines omitted)...";
    text.output = std::string(output_pieces[output_pieces.size() - 2]) + "\n" + std::string(output_pieces.back());
  }
  return text;
}

}  // namespace kivo::terminal::view
