/*
 * Works out how large a kitty or iTerm image is drawn, anchors it at the cursor in the grid's
 * image map and moves the cursor past it. Both protocols first check their feature flag and reject
 * zero sizes, then send the image bytes to the listener where the command carries them, and
 * finally meet in place_image. Sizes are computed in double and saturated to 32 bits, then rounded
 * up to whole cells. The area on offer depends on the cursor column, so a size must be computed
 * before the cursor moves.
 */
#include "terminal/model/kitty/image_placement.h"

#include <algorithm>
#include <cmath>

#include "features/feature_flag.h"

namespace kivo::terminal::model::kitty {
namespace {

constexpr double kMaxU32 = 4294967295.0;

std::uint32_t saturate(double value) {
    // Written as a negation so that NaN gives 0 too; converting NaN or an out-of-range value to an
    // integer is undefined.
    if (!(value > 0)) return 0;
    if (value >= kMaxU32) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

// A partly covered cell counts as a whole one: 45 pixels over cells of 20 give 3. A cell size of
// zero gives 0 instead of a division by zero.
std::uint64_t cells(double pixels, double cell) {
    if (!(cell > 0)) return 0;
    const double n = std::ceil(pixels / cell);
    if (!(n > 0)) return 0;
    // The limit lies just under 2^64, about 1.845e19, so the cast stays in range.
    return n >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(n);
}

// Natural size times `scale`, each side rounded and at least 1; a side past u32 saturates and
// the other follows the aspect ratio.
PixelSize scaled(double natural_width, double natural_height, double scale) {
    double w = std::max(1.0, std::round(natural_width * scale));
    double h = std::max(1.0, std::round(natural_height * scale));
    if (w > kMaxU32) {
        w = kMaxU32;
        h = std::max(1.0, std::round(w * natural_height / natural_width));
    }
    if (h > kMaxU32) {
        h = kMaxU32;
        w = std::max(1.0, std::round(h * natural_width / natural_height));
    }
    return {saturate(w), saturate(h)};
}

// The value of an Auto dimension is ignored, so a 0 there does not count as a zero size.
bool is_zero(const ansi::ImageDimension& d) { return d.kind != ansi::ImageDimension::Kind::Auto && d.value == 0; }

}  // namespace

// Columns and rows together set the exact size, whatever the aspect ratio. With one of them the
// other side follows the ratio: a 200x100 image over 10 columns of 10 pixels becomes 100x50. The
// available area limits neither case; it applies only when both are absent.
PixelSize fit_image_size(std::optional<std::uint32_t> columns, std::optional<std::uint32_t> rows, float natural_width,
                         float natural_height, float cell_width, float cell_height, float available_width,
                         float available_height) {
    const double nw = natural_width, nh = natural_height;
    if (columns && rows) return {saturate(double(*columns) * cell_width), saturate(double(*rows) * cell_height)};
    if (columns) {
        const double w = double(*columns) * cell_width;
        return {saturate(w), saturate(w / (nw / nh))};
    }
    if (rows) {
        const double h = double(*rows) * cell_height;
        return {saturate((nw / nh) * h), saturate(h)};
    }
    const double w = saturate(nw), h = saturate(nh);
    if (w == 0 || h == 0) return {0, 0};
    // Each ratio is at most 1, so an image is shrunk but never enlarged: 800x400 in an area of
    // 400x1000 gets scale 0.5 and becomes 400x200.
    const double scale = std::min(std::min(w, double(available_width)) / w, std::min(h, double(available_height)) / h);
    return scaled(w, h, scale);
}

PixelSize available_area(const grid::GridHandler& grid) {
    const std::uint64_t columns = grid.columns();
    // Clamped so that the unsigned subtraction below cannot wrap when the cursor stands past the
    // last column.
    const std::uint64_t column = std::min(grid.cursor().point.col, columns);
    // The height on offer is 255 cells whatever the screen's height, so a tall image may scroll
    // the grid.
    return {saturate(double(columns - column) * double(grid.cell_width_px())),
            saturate(255.0 * double(grid.cell_height_px()))};
}

void place_image(grid::GridHandler& grid, const ImagePlacement& p) {
    auto& map = grid.image_map();
    map.set_placement_info({p.image_id, p.placement_id},
                           image_map::PlacementInfo{p.covered_rows, p.size.width, p.size.height, p.z_index});
    // Rows dropped from either store count, so the anchor is a stable point.
    const std::uint64_t dropped = grid.dropped_rows();
    // The dropped count serves both as offset and as eviction boundary: with 1000 rows dropped, a
    // cursor at absolute row 40 anchors at 1040 and anchors below 1000 are evicted. This must come
    // before the line feeds, which move the cursor and may drop more rows.
    map.insert_placement(p.image_id, p.placement_id, grid.cursor_absolute_row() + dropped, grid.cursor().point.col,
                         p.protocol, dropped);
    if (p.keep_cursor) return;
    // One feed fewer than the rows, so the cursor ends on the image's last row: 3 rows take 2
    // feeds, and 0 or 1 take none.
    for (std::uint64_t i = 1; i < p.move_rows; ++i) grid.linefeed();
    const std::uint64_t column = grid.cursor().point.col + p.move_columns;
    // An image reaching the right edge leaves no column to go to, so the wrap is left pending
    // instead.
    if (column >= grid.columns()) {
        grid.set_pending_wrap();
    } else {
        grid.goto_col(grid::Column{column});
    }
}

// Only a disabled feature and a Put of an unknown id are reported as failures. A missing or empty
// image on the transmit paths, or a size of zero cells, gives the default outcome and places
// nothing.
KittyApplyOutcome apply_kitty_action(grid::GridHandler& grid, const KittyAction& action, const KittyImageStore& store,
                                     const EventListener& listener) {
    using kivo_core::features::FeatureFlag;
    if (!kivo_core::features::is_enabled(FeatureFlag::KittyImages)) {
        return KittyApplyOutcome::failed(KittyError::of(KittyError::Kind::KittyFeatureDisabled));
    }
    const auto send_image = [&](const KittyImage& image, std::uint32_t id) {
        listener.send_event(terminal_event::ImageReceived{image.bytes, id, false});
    };
    const auto place = [&](std::uint32_t id, std::uint32_t placement, const StoredImage& stored,
                           std::optional<std::uint32_t> columns, std::optional<std::uint32_t> rows, std::int32_t z,
                           bool keep_cursor) {
        const PixelSize area = available_area(grid);
        const PixelSize size =
            fit_image_size(columns, rows, stored.width, stored.height, static_cast<float>(grid.cell_width_px()),
                           static_cast<float>(grid.cell_height_px()), static_cast<float>(area.width),
                           static_cast<float>(area.height));
        // The same count is passed twice: a kitty image moves the cursor past exactly the rows it
        // covers.
        const std::uint64_t covered = cells(size.height, double(grid.cell_height_px()));
        place_image(grid, ImagePlacement{id, placement, size, covered, covered,
                                         cells(size.width, double(grid.cell_width_px())), z, keep_cursor,
                                         image_map::ImageProtocol::Kitty});
    };
    // An absent dimension is not a zero one; it leaves that side to fit_image_size.
    const auto given_zero = [](std::optional<std::uint32_t> c, std::optional<std::uint32_t> r) {
        return (c && *c == 0) || (r && *r == 0);
    };
    if (const auto* t = std::get_if<action::Transmit>(&action)) {
        const auto it = store.find(t->image_id);
        if (it != store.end() && it->second.width != 0 && it->second.height != 0) send_image(t->image, t->image_id);
        return {};
    }
    if (const auto* t = std::get_if<action::TransmitAndDisplay>(&action)) {
        const auto it = store.find(t->image_id);
        if (it != store.end() && it->second.width != 0 && it->second.height != 0 && !given_zero(t->columns, t->rows)) {
            send_image(t->image, t->image_id);
            place(t->image_id, t->placement_id, it->second, t->columns, t->rows, t->z_index, t->keep_cursor);
        }
        return {};
    }
    if (const auto* put = std::get_if<action::Put>(&action)) {
        const auto it = store.find(put->image_id);
        if (it == store.end()) {
            KittyError error = KittyError::of(KittyError::Kind::UnknownId);
            error.expected = put->image_id;
            return KittyApplyOutcome::failed(std::move(error));
        }
        if (!given_zero(put->columns, put->rows)) {
            place(put->image_id, put->placement_id, it->second, put->columns, put->rows, put->z_index,
                  put->keep_cursor);
        }
        return {};
    }
    return {};  // Query and Delete
}

// Returns false before anything is sent or placed when the feature is off or a side is zero.
bool place_iterm_image(grid::GridHandler& grid, std::uint32_t image_id, std::shared_ptr<const std::string> bytes,
                       std::uint32_t natural_width, std::uint32_t natural_height,
                       const ansi::ImageArguments& arguments, const EventListener& listener) {
    using Kind = ansi::ImageDimension::Kind;
    if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ITermImages)) return false;
    if (natural_width == 0 || natural_height == 0 || is_zero(arguments.width) || is_zero(arguments.height)) {
        return false;
    }
    const double cell_w = double(grid.cell_width_px()), cell_h = double(grid.cell_height_px());
    // Percentages refer to the whole grid width or the visible height, not to the space left at
    // the cursor: 50 percent of 80 columns of 10 pixels is 400. The result is capped to the
    // available area afterwards.
    const auto requested = [&](const ansi::ImageDimension& d, double cell, double percent_of, double natural) {
        switch (d.kind) {
            case Kind::Cells: return saturate(d.value * cell);
            case Kind::Pixels: return saturate(d.value);
            case Kind::Percent: return saturate(d.value / 100.0 * percent_of);
            case Kind::Auto: break;
        }
        return saturate(natural);
    };
    const PixelSize area = available_area(grid);
    const std::uint32_t box_w = std::min(
        requested(arguments.width, cell_w, double(grid.columns()) * cell_w, natural_width), area.width);
    const std::uint32_t box_h = std::min(
        requested(arguments.height, cell_h, double(grid.visible_rows()) * cell_h, natural_height), area.height);
    PixelSize fitted{box_w, box_h};
    if (arguments.preserve_aspect_ratio) {
        // The smaller ratio keeps both sides inside the box, and it may enlarge: 200x100 in a box
        // of 400x400 gets scale 2 and becomes 400x200.
        const double scale = std::min(double(box_w) / natural_width, double(box_h) / natural_height);
        fitted = scaled(natural_width, natural_height, scale);
    }
    // With both sides given, the cursor moves past the requested box even where the fitted image
    // is smaller; with an automatic side it moves past the image itself.
    const bool automatic = arguments.width.kind == Kind::Auto || arguments.height.kind == Kind::Auto;
    const PixelSize moved = automatic ? fitted : PixelSize{box_w, box_h};
    // A repeated id would make insert_placement move the image's earlier placement instead of
    // adding another.
    const std::uint32_t placement_id = random_u32();
    listener.send_event(terminal_event::ImageReceived{std::move(bytes), image_id, true});
    place_image(grid, ImagePlacement{image_id, placement_id, fitted, cells(fitted.height, cell_h),
                                     cells(moved.height, cell_h), cells(moved.width, cell_w), 0, false,
                                     image_map::ImageProtocol::ITerm});
    return true;
}

}  // namespace kivo::terminal::model::kitty
