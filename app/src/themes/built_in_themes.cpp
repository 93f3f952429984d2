/*
 * Holds the built-in themes as a constant table and answers lookups in it. Colours are written as
 * 0xRRGGBB literals, terminal palettes are named constants that some entries share, and an entry
 * ties one kind to its display name, interface theme and a copy of its palette. Looking up a kind
 * scans the table and returns a reference into it; the current theme goes through the same lookup
 * with the kind taken from the settings. The fill conversion at the end is independent of the
 * table and maps a theme's fill to the scene's own type.
 */
#include "themes/built_in_themes.h"

#include <array>
#include <cstdint>

namespace kivo::themes {
namespace {

using kivo_core::ui::color::Color;
using kivo_core::ui::color::Fill;
using kivo_core::ui::color::HorizontalGradient;
using kivo_core::ui::color::VerticalGradient;
using kivo_core::ui::theme::CustomDetails;
using kivo_core::ui::theme::Darker;
using kivo_core::ui::theme::Details;
using kivo_core::ui::theme::KivoTheme;
using kivo_core::ui::theme::Lighter;
using terminal::model::grid::TerminalColors;
using Kind = settings::theme::ThemeKind::Kind;

constexpr Color rgb(std::uint32_t value) {
  // The cast to eight bits keeps the lowest byte after each shift: 0xff8272 gives red 0xff, green
  // 0x82 and blue 0x72. Alpha is fixed at 255, and bits above the lower 24 are dropped.
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value), 255};
}

// The colours are positional, two groups of eight, with red, green, yellow, blue, magenta and cyan
// between the two end shades. Swapping two literals still compiles and silently recolours the
// terminal. Nine entries, all with Darker details, use this palette, so an edit here reaches each
// of them.
const TerminalColors palette_a{{rgb(0x616161), rgb(0xff8272), rgb(0xb4fa72), rgb(0xfefdc2), rgb(0xa5d5fe),
                                rgb(0xff8ffd), rgb(0xd0d1fe), rgb(0xf1f1f1)},
                               {rgb(0x8e8e8e), rgb(0xffc4bd), rgb(0xd6fcb9), rgb(0xfefdd5), rgb(0xc1e3fe),
                                rgb(0xffb1fe), rgb(0xe5e6fe), rgb(0xfeffff)}};
// Used by the Lighter entries that have no palette of their own, and by Pink City. The first slot
// is the same in both groups.
const TerminalColors palette_b{{rgb(0x212121), rgb(0xc30771), rgb(0x10a778), rgb(0xa89c14), rgb(0x008ec4),
                                rgb(0x523c79), rgb(0x20a5ba), rgb(0xe0e0e0)},
                               {rgb(0x212121), rgb(0xfb007a), rgb(0x5fd7af), rgb(0xf3e430), rgb(0x20bbfc),
                                rgb(0x6855de), rgb(0x4fb8cc), rgb(0xf1f1f1)}};
// Serves both Solarized entries, which differ only in their interface colours. The second group is
// not a brighter copy of the first: its green slot, for example, is the grey 0x586e75. Its first
// and last colours equal the dark and the light entry's backgrounds.
const TerminalColors palette_solarized{{rgb(0x073642), rgb(0xdc322f), rgb(0x859900), rgb(0xb58900), rgb(0x268bd2),
                                        rgb(0xd33682), rgb(0x2aa198), rgb(0xeee8d5)},
                                       {rgb(0x002b36), rgb(0xcb4b16), rgb(0x586e75), rgb(0x657b83), rgb(0x839496),
                                        rgb(0x6c71c4), rgb(0x93a1a1), rgb(0xfdf6e3)}};
// Shared by Dracula and Fancy Dracula. The two groups differ only in the first, fifth and last
// slots.
const TerminalColors palette_dracula{{rgb(0x000000), rgb(0xff5555), rgb(0x50fa7b), rgb(0xf1fa8c), rgb(0xbd93f9),
                                      rgb(0xff79c6), rgb(0x8be9fd), rgb(0xbbbbbb)},
                                     {rgb(0x555555), rgb(0xff5555), rgb(0x50fa7b), rgb(0xf1fa8c), rgb(0xcaa9fa),
                                      rgb(0xff79c6), rgb(0x8be9fd), rgb(0xffffff)}};
// The first slot repeats the Gruvbox Dark background, and the last slot of the second group
// repeats that theme's own first colour, so these literals should change together with the entry.
const TerminalColors palette_gruvboxdark{{rgb(0x282828), rgb(0xcc241d), rgb(0x98971a), rgb(0xd79921), rgb(0x458588),
                                          rgb(0xb16286), rgb(0x689d6a), rgb(0xa89984)},
                                         {rgb(0x928374), rgb(0xfb4934), rgb(0xb8bb26), rgb(0xfabd2f), rgb(0x83a598),
                                          rgb(0xd3869b), rgb(0x8ec07c), rgb(0xebdbb2)}};
// The end shades are reversed against the dark variant: the first slot is the light background
// 0xfbf1c7 and the last is the dark 0x3c3836. The six hues of the first group match the dark
// variant's, while those of the second group are darker instead of brighter.
const TerminalColors palette_gruvboxlight{{rgb(0xfbf1c7), rgb(0xcc241d), rgb(0x98971a), rgb(0xd79921), rgb(0x458588),
                                           rgb(0xb16286), rgb(0x689d6a), rgb(0x7c6f64)},
                                          {rgb(0x928374), rgb(0x9d0006), rgb(0x79740e), rgb(0xb57614), rgb(0x076678),
                                           rgb(0x8f3f71), rgb(0x427b58), rgb(0x3c3836)}};
// The second group mutes the hues rather than brightening them: red goes from 0xd22d1e to
// 0xae756f.
const TerminalColors palette_doraduvavo{{rgb(0x121212), rgb(0xd22d1e), rgb(0x1ca05a), rgb(0xe5a01a), rgb(0x3780e9),
                                         rgb(0xbf409d), rgb(0x799c92), rgb(0xfaf9f6)},
                                        {rgb(0x292929), rgb(0xae756f), rgb(0x789b88), rgb(0xbd9f65), rgb(0x6f839f),
                                         rgb(0xa57899), rgb(0xbfc5c3), rgb(0xffffff)}};
// Only the first, second and last slots differ between the groups; the other five colours are
// repeated.
const TerminalColors palette_solarflare{{rgb(0x2e333d), rgb(0xd66060), rgb(0x64af86), rgb(0xcaa358), rgb(0x5c80b2),
                                         rgb(0xb766a1), rgb(0x8069a1), rgb(0xf0f4f7)},
                                        {rgb(0x37404a), rgb(0xeb8282), rgb(0x64af86), rgb(0xcaa358), rgb(0x5c80b2),
                                         rgb(0xb766a1), rgb(0x8069a1), rgb(0xffffff)}};

// PinkCity's own opacities are the defaults of the custom details.
struct Entry {
  // Must be unique in the table, because the scan stops at the first match and a second entry of
  // the same kind would never be returned.
  Kind kind;
  ThemeRecord record;
};

// The size is spelled out, so adding a theme without raising it does not compile.
const std::array<Entry, 22> built_in{{
    {Kind::SentReferralReward,
     {"Kivo Referral",
      KivoTheme{rgb(0xffffff), Fill::solid(rgb(0x334567)), Fill::solid(rgb(0xcd51ff)), Details{Darker{}}}, palette_a}},
    {Kind::ReceivedReferralReward,
     {"Received Referral Reward",
      KivoTheme{rgb(0x000000), Fill::solid(rgb(0xffffff)), Fill::solid(rgb(0xcd51ff)), Details{Lighter{}}}, palette_b}},
    {Kind::Dark,
     {"Dark", KivoTheme{rgb(0xffffff), Fill::solid(rgb(0x000000)), Fill::solid(rgb(0x19aad8)), Details{Darker{}}},
      palette_a}},
    {Kind::Light,
     {"Light", KivoTheme{rgb(0x111111), Fill::solid(rgb(0xffffff)), Fill::solid(rgb(0x00c2ff)), Details{Lighter{}}},
      palette_b}},
    {Kind::Dracula,
     {"Dracula", KivoTheme{rgb(0xf8f8f2), Fill::solid(rgb(0x282a36)), Fill::solid(rgb(0xff79c6)), Details{Darker{}}},
      palette_dracula}},
    {Kind::SolarizedDark,
     {"Solarized Dark",
      KivoTheme{rgb(0xf8f8f2), Fill::solid(rgb(0x002b36)), Fill::solid(rgb(0xcb4b16)), Details{Darker{}}},
      palette_solarized}},
    {Kind::SolarizedLight,
     {"Solarized Light",
      KivoTheme{rgb(0x586e75), Fill::solid(rgb(0xfdf6e3)), Fill::solid(rgb(0x66b5a9)), Details{Lighter{}}},
      palette_solarized}},
    {Kind::GruvboxDark,
     {"Gruvbox Dark",
      KivoTheme{rgb(0xebdbb2), Fill::solid(rgb(0x282828)), Fill::solid(rgb(0xfc802d)), Details{Darker{}}},
      palette_gruvboxdark}},
    {Kind::GruvboxLight,
     {"Gruvbox Light",
      KivoTheme{rgb(0x3c3836), Fill::solid(rgb(0xfbf1c7)), Fill::solid(rgb(0xad3b14)), Details{Lighter{}}},
      palette_gruvboxlight}},
    {Kind::JellyFish,
     {"Jellyfish", KivoTheme{rgb(0xffffff), Fill::solid(rgb(0x1b1718)), Fill::solid(rgb(0x538682)), Details{Darker{}}},
      palette_a}},
    {Kind::Koi,
     {"Koi", KivoTheme{rgb(0xffffff), Fill::solid(rgb(0x211719)), Fill::solid(rgb(0xff3131)), Details{Darker{}}},
      palette_a}},
    {Kind::Leafy,
     {"Leafy", KivoTheme{rgb(0xffffff), Fill::solid(rgb(0x000000)), Fill::solid(rgb(0x55972d)), Details{Darker{}}},
      palette_a}},
    {Kind::Marble,
     {"Marble", KivoTheme{rgb(0x000000), Fill::solid(rgb(0xe3e3e3)), Fill::solid(rgb(0x585858)), Details{Lighter{}}},
      palette_b}},
    {Kind::PinkCity,
     {"Pink City",
      KivoTheme{rgb(0x000000), Fill::solid(rgb(0xfbeff6)), Fill::solid(rgb(0xe10087)), Details{CustomDetails{}}},
      palette_b}},
    {Kind::Snowy,
     {"Snowy",
      KivoTheme{rgb(0x000000), VerticalGradient{rgb(0xffffff), rgb(0xdee6eb)}, Fill::solid(rgb(0x647e90)),
                Details{Lighter{}}},
      palette_b}},
    {Kind::DarkCity,
     {"Dark City",
      KivoTheme{rgb(0xffffff), VerticalGradient{rgb(0x0c252d), rgb(0x0c2c35)}, Fill::solid(rgb(0xe9072d)),
                Details{Darker{}}},
      palette_a}},
    {Kind::RedRock,
     {"Red Rock",
      KivoTheme{rgb(0xffffff), VerticalGradient{rgb(0x342425), rgb(0x182224)}, Fill::solid(rgb(0x9f4147)),
                Details{Darker{}}},
      palette_a}},
    {Kind::CyberWave,
     {"Cyber Wave",
      KivoTheme{rgb(0xffffff), VerticalGradient{rgb(0x002633), rgb(0x000000)},
                HorizontalGradient{rgb(0x007972), rgb(0x7b008f)}, Details{Darker{}}},
      palette_a}},
    {Kind::WillowDream,
     {"Willow Dream",
      KivoTheme{rgb(0xffffff), VerticalGradient{rgb(0x206169), rgb(0x022f27)},
                HorizontalGradient{rgb(0xf9aea8), rgb(0xdd6258)}, Details{Darker{}}},
      palette_a}},
    {Kind::FancyDracula,
     {"Fancy Dracula",
      KivoTheme{rgb(0xffffff), VerticalGradient{rgb(0x252630), rgb(0x3d3f4f)},
                HorizontalGradient{rgb(0xbca1f6), rgb(0xa3e7fc)}, Details{Darker{}}},
      palette_dracula}},
    {Kind::Doraduvavo,
     {"Doraduvavo", KivoTheme{rgb(0xfaf9f6), Fill::solid(rgb(0x121212)), Fill::solid(rgb(0x2e5d9e)), Details{Darker{}}},
      palette_doraduvavo}},
    {Kind::SolarFlare,
     {"Solar Flare",
      KivoTheme{rgb(0xdde6ee), Fill::solid(rgb(0x1b1c18)), Fill::solid(rgb(0x34895c)), Details{Darker{}}},
      palette_solarflare}},
}};

}  // namespace

const ThemeRecord &theme_for_kind(const settings::theme::ThemeKind &kind) {
  for (const Entry &entry : built_in) {
    // Only the enum inside the kind is compared. The record is returned by reference from static
    // storage, so it must not be bound to anything that expects to own it.
    if (entry.kind == kind.kind) return entry.record;
  }
  // The fallback is found by position, not by kind: index 2 is the third entry. Putting a new
  // entry ahead of it, or reordering the first three, would change the fallback without a compile
  // error.
  return built_in[2].record;  // "Dark"
}

const ThemeRecord &current_theme(const settings::theme::ThemeSettings &settings) {
  // The reference points into the table and not into the settings, so it stays valid when the user
  // later picks another theme.
  return theme_for_kind(settings.get<settings::theme::Theme>());
}

// Solid and vertical fills are tested first and what remains is taken as horizontal. A further
// alternative in the fill's variant would need its own branch, since std::get throws when the
// variant holds another type.
kivoui::scene::Fill scene_fill(const Fill& fill) {
  if (const auto* solid = std::get_if<kivo_core::ui::color::Solid>(&fill.value)) return solid->color;
  if (const auto* v = std::get_if<VerticalGradient>(&fill.value)) {
    // The pairs are the start and end points: x stays 0 while y goes from 0 to 1.
    return kivoui::scene::LinearGradient{v->top, v->bottom, {0, 0}, {0, 1}};
  }
  const auto& h = std::get<HorizontalGradient>(fill.value);
  // Here x moves and y stays, so Cyber Wave's 0x007972 sits at the left edge and 0x7b008f at the
  // right.
  return kivoui::scene::LinearGradient{h.left, h.right, {0, 0}, {1, 0}};
}

}  // namespace kivo::themes
