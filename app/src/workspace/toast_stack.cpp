/*
 * Holds a window's toasts as an ordered list and turns that list into elements on each render.
 * Adding a toast gives it a random id, and that id ties the entry to its timer, its click actions
 * and its painted positions. Clicks return as typed actions that look the entry up again, so a
 * click or a timer for a toast already gone ends quietly. The app-wide model stores no toasts: it
 * passes a posted one on as an event naming a window.
 */
#include "workspace/toast_stack.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cstdio>
#include <utility>

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "fatal.h"
#include "presenter/contexts.h"
#include "settings/theme.h"
#include "themes/built_in_themes.h"
#include "ui/theme/theme_colors.h"

namespace kivo::workspace {
namespace {

namespace el = kivoui::elements;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;

constexpr float toast_width = 360;

}  // namespace

std::string random_toast_id() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, so the loop goes on from the offset reached:
  // after 10 of 16 bytes the next call asks for 6. A result of zero or less ends the program, so
  // no id is built from the array's initial zeros.
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n <= 0) kivo::fatal("Could not read random bytes for a toast id");
    got += static_cast<std::size_t>(n);
  }
  // The high half of byte 6 becomes 4, the UUID version, and the top two bits of byte 8 become
  // binary 10, the variant. A random 0xff turns into 0x4f in the first and 0xbf in the second.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string id;
  // Two hex digits and the null that snprintf adds.
  char hex[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    id += hex;
  }
  return id;
}

std::string toast_button_position(const std::string& id) { return "toast:" + id + ":button"; }
std::string toast_close_position(const std::string& id) { return "toast:" + id + ":close"; }

DismissibleToastStack::DismissibleToastStack(kivoui::Duration delay, kivoui::fonts::FamilyId font, ViewContext&)
    : delay_(delay), font_(font) {}

void DismissibleToastStack::register_type(AppContext& app) {
  app.add_action<DismissibleToastStack, DismissToast>(
      [](DismissibleToastStack& stack, const DismissToast& action, ViewContext& cx) { stack.dismiss(action.id, cx); });
  app.add_action<DismissibleToastStack, PressToastButton>(
      [](DismissibleToastStack& stack, const PressToastButton& action, ViewContext& cx) { stack.press_button(action.id, cx); });
}

std::string DismissibleToastStack::add_toast(Toast toast, ViewContext& cx) { return push(std::move(toast), false, cx); }

std::string DismissibleToastStack::add_persistent_toast(Toast toast, ViewContext& cx) {
  return push(std::move(toast), true, cx);
}

// Both public ways of adding end here, and `persistent` decides just whether a timer is set. A
// persistent entry keeps its default timer handle, which dismiss cancels like any other.
std::string DismissibleToastStack::push(Toast toast, bool persistent, ViewContext& cx) {
  Entry entry;
  entry.id = random_toast_id();
  entry.toast = std::move(toast);
  if (!persistent) {
    entry.timer = cx.app.foreground().schedule_at(
        kivoui::monotonic_now() + delay_,
        [weak = cx.app.weak_self(), window = cx.window_id(), view = cx.view_id(), id = entry.id] {
          auto cell = weak.lock();
          if (!cell) return;
          auto guard = cell->borrow_mut();
          auto handle = guard->view_handle<DismissibleToastStack>(window, view);
          if (!handle) return;
          guard->update_view(*handle, [&](DismissibleToastStack& stack, ViewContext& scx) { stack.dismiss(id, scx); });
        });
  }
  // Copied before the move, after which the entry's own string can't be relied on.
  std::string id = entry.id;
  toasts_.push_back(std::move(entry));
  cx.notify();
  return id;
}

void DismissibleToastStack::dismiss(const std::string& id, ViewContext& cx) {
  auto it = std::find_if(toasts_.begin(), toasts_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == toasts_.end()) return;
  // Without this the timer would still come back for an id that is gone. The erase that follows
  // invalidates `it`.
  it->timer.cancel();
  toasts_.erase(it);
  cx.notify();
}

void DismissibleToastStack::press_button(const std::string& id, ViewContext& cx) {
  auto it = std::find_if(toasts_.begin(), toasts_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == toasts_.end() || !it->toast.button) return;
  // Taken out first: the button's work may add or dismiss toasts.
  auto press = std::move(it->toast.button->on_press);
  // From here `it` dangles, so only the local callback may be used. A button without a callback
  // still dismisses its toast.
  dismiss(id, cx);
  if (press) press(cx);
}

void DismissibleToastStack::clear(ViewContext& cx) {
  // The timers are left to fire: they find no toast with their id.
  for (auto& entry : toasts_) entry.timer.detach();
  toasts_.clear();
  cx.notify();
}

el::ElementPtr DismissibleToastStack::render(const AppContext& app) const {
  auto column = el::Flex::column();
  column.cross_axis_alignment(el::CrossAxisAlignment::End);
  // Without theme settings there are no colours to draw with, so held toasts stay undrawn.
  if (toasts_.empty() || !app.has_singleton_model<settings::theme::ThemeSettings>()) return column.finish();
  const auto& theme =
      themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>())).theme;
  const kivoui::Color text = theme.foreground;
  for (const auto& entry : toasts_) {
    auto row = el::Flex::row();
    row.cross_axis_alignment(el::CrossAxisAlignment::Center);
    auto message = std::make_unique<el::Text>(entry.toast.message, font_, 13);
    message->with_color(text);
    row.child(std::make_unique<el::FlexItem>(std::move(message), 1.0f));
    if (entry.toast.button) {
      auto label = std::make_unique<el::Text>(entry.toast.button->label, font_, 13);
      label->with_color(text);
      el::Container face(std::move(label));
      face.with_padding({2, 8, 2, 8}).with_margin({0, 8, 0, 4});
      face.with_corner_radius(kivoui::scene::CornerRadius::points(4));
      face.with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(kivo_core::ui::theme::foreground_overlay_10(theme))));
      // The hover state lives in the entry because the elements are built anew on each render and
      // would forget it.
      if (entry.button_state.get().is_hovered)
        face.with_background(kivoui::scene::Fill(kivo_core::ui::theme::foreground_overlay_10(theme)));
      el::Hoverable button(face.finish(), entry.button_state);
      // The handler outlives this loop, so it keeps its own copy of the id instead of a reference
      // to the entry.
      button.on_click([id = entry.id](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
        ctx.dispatch_typed_action(PressToastButton(id));
      });
      row.child(std::make_unique<el::SavePosition>(button.finish(), toast_button_position(entry.id)));
    }
    auto close_label = std::make_unique<el::Text>("\u00d7", font_, 14);
    close_label->with_color(text);
    el::Container close(std::move(close_label));
    close.with_padding({0, 4, 0, 4});
    el::Hoverable button(close.finish(), entry.close_state);
    button.on_click([id = entry.id](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
      ctx.dispatch_typed_action(DismissToast(id));
    });
    row.child(std::make_unique<el::SavePosition>(button.finish(), toast_close_position(entry.id)));
    el::Container box(row.finish());
    box.with_padding({8, 8, 12, 8}).with_margin({0, 8, 0, 0});
    box.with_corner_radius(kivoui::scene::CornerRadius::points(6));
    box.with_background(kivoui::scene::Fill(kivo_core::ui::theme::foreground_overlay_10(theme)));
    box.with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(kivo_core::ui::theme::foreground_overlay_10(theme))));
    // The width is capped at 360 while the height is left to the content.
    column.child(std::make_unique<el::ConstrainedBox>(
        box.finish(), el::SizeConstraint{{0, 0}, {toast_width, std::numeric_limits<float>::infinity()}}));
  }
  return column.finish();
}

// A repeated call returns at once, so post and each Workspace can call it without agreeing on who
// comes first.
void ToastStack::register_singleton(AppContext& app) {
  if (app.has_singleton_model<ToastStack>()) return;
  app.add_singleton_model<ToastStack>([](kivoui::core::ModelContext<ToastStack>&) { return ToastStack{}; });
}

// The toast lives in the event alone: the model keeps no copy that a window could collect later.
void ToastStack::post(AppContext& app, kivoui::WindowId window, Toast toast, bool persistent) {
  register_singleton(app);
  app.update_model(app.get_singleton_model<ToastStack>(), [&](ToastStack&, kivoui::core::ModelContext<ToastStack>& mc) {
    mc.emit(Event{persistent, window, std::move(toast)});
  });
}

}  // namespace kivo::workspace
