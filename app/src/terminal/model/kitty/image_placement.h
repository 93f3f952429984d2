// Placing an image on a grid at its cursor: fitting its size, recording the placement in the
// grid's image map and moving the cursor past it. Shared by kitty graphics and OSC 1337 images.
#pragma once

#include <cstdint>
#include <optional>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/handler_types.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/kitty/kitty_image.h"

namespace kivo::terminal::model::kitty {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The kitty rule: given cells win; with neither, the natural size shrunk (never enlarged) into
// the available area, keeping the aspect ratio.
PixelSize fit_image_size(std::optional<std::uint32_t> columns, std::optional<std::uint32_t> rows, float natural_width,
                         float natural_height, float cell_width, float cell_height, float available_width,
                         float available_height);

// Available area right of the cursor: (columns - cursor column) cells wide, 255 rows high.
PixelSize available_area(const grid::GridHandler& grid);

struct ImagePlacement {
    std::uint32_t image_id = 0;
    std::uint32_t placement_id = 0;
    PixelSize size;
    std::uint64_t covered_rows = 0;  // for the grid's tallest-image record
    std::uint64_t move_rows = 0;     // cursor movement past the image
    std::uint64_t move_columns = 0;
    std::int32_t z_index = 0;
    bool keep_cursor = false;
    image_map::ImageProtocol protocol = image_map::ImageProtocol::Kitty;
};

// Records the placement at the cursor and moves the cursor: (rows - 1) line feeds, then the
// column advances, or the pending-wrap state is set when it would reach the right edge.
void place_image(grid::GridHandler& grid, const ImagePlacement& placement);

enum class ApplyStatus : std::uint8_t { Ok, NothingApplied, Error };
struct KittyApplyOutcome {
    ApplyStatus status = ApplyStatus::Ok;
    std::optional<KittyError> error;
    static KittyApplyOutcome failed(KittyError e) { return {ApplyStatus::Error, std::move(e)}; }
};

KittyApplyOutcome apply_kitty_action(grid::GridHandler& grid, const KittyAction& action, const KittyImageStore& store,
                                     const EventListener& listener);

// An OSC 1337 inline image: fitted by its arguments and placed like a kitty image.
// Returns false when nothing was placed.
bool place_iterm_image(grid::GridHandler& grid, std::uint32_t image_id, std::shared_ptr<const std::string> bytes,
                       std::uint32_t natural_width, std::uint32_t natural_height,
                       const ansi::ImageArguments& arguments, const EventListener& listener);

}  // namespace kivo::terminal::model::kitty
