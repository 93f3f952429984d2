#include "quit_warning/quit_warning.h"

#include "appearance/terminal_font.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/text/text.h"

namespace kivo::quit_warning {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
namespace el = kivoui::elements;

constexpr kivoui::Color dialog_background{40, 40, 48, 255};
constexpr kivoui::Color dialog_border{90, 90, 104, 255};
constexpr kivoui::Color text_colour{235, 235, 235, 255};
constexpr kivoui::Color button_background{64, 64, 76, 255};
constexpr kivoui::Color confirm_background{176, 48, 48, 255};
constexpr kivoui::Color scrim_colour{0, 0, 0, 96};

std::string plural(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string_view scope_words(QuitWarningScope scope) {
  switch (scope) {
    case QuitWarningScope::Pane: return " in this pane.";
    case QuitWarningScope::Tab: return " in this tab.";
    case QuitWarningScope::Window: return " in this window.";
    case QuitWarningScope::App: return ".";
  }
  return ".";
}

el::ElementPtr button(const std::string& label, QuitWarningAnswer answer, kivoui::Color background,
                      kivoui::fonts::FamilyId font) {
  auto text = std::make_unique<el::Text>(label, font, 13);
  text->with_color(text_colour);
  auto box = std::make_unique<el::Container>(std::move(text));
  box->with_padding({6, 12, 6, 12}).with_corner_radius(kivoui::scene::CornerRadius::points(4)).with_background(background);
  auto margin = std::make_unique<el::Container>(std::move(box));
  margin->with_margin({0, 8, 0, 0});
  auto handler = std::make_unique<el::EventHandler>(std::move(margin));
  handler->on_left_mouse_down = [answer](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    ctx.dispatch_typed_action(QuitWarningAction(answer));
    return true;
  };
  return handler;
}

}  // namespace

bool should_warn(const QuitWarningSummary& summary, bool show_warning_setting) {
  return show_warning_setting &&
         (summary.running_processes > 0 || summary.shared_sessions > 0 || summary.unsaved_changes);
}

std::string title(QuitWarningScope scope) {
  switch (scope) {
    case QuitWarningScope::Pane: return "Close pane?";
    case QuitWarningScope::Tab: return "Close tab?";
    case QuitWarningScope::Window: return "Close window?";
    case QuitWarningScope::App: return "Quit Kivo?";
  }
  return "Close?";
}

std::string body(const QuitWarningSummary& s) {
  std::vector<std::string> lines;
  if (s.running_processes > 0) {
    std::string line = "You have " + plural(s.running_processes, "process", "processes") + " running";
    if (s.windows > 1) {
      line += " in " + std::to_string(s.windows) + " windows";
    } else if (s.tabs > 1) {
      line += " in " + std::to_string(s.tabs) + " tabs";
    }
    lines.push_back(line + std::string(scope_words(s.scope)));
  }
  if (s.shared_sessions > 0)
    lines.push_back("You are sharing " + plural(s.shared_sessions, "session", "sessions") +
                    std::string(scope_words(s.scope)));
  if (s.unsaved_changes) lines.push_back("You have unsaved file changes" + std::string(scope_words(s.scope)));
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

QuitWarningDialog::QuitWarningDialog(QuitWarning warning, ViewContext& cx)
    : warning_(std::move(warning)),
      title_(title(warning_.summary.scope)),
      body_(body(warning_.summary)),
      font_(appearance::terminal_font_family(cx.app)) {}

std::vector<std::string> QuitWarningDialog::button_labels() const {
  std::vector<std::string> labels{"Yes, close"};
  if (warning_.summary.running_processes > 0) labels.emplace_back("Show running processes");
  labels.emplace_back("Cancel");
  return labels;
}

void QuitWarningDialog::answer(QuitWarningAnswer answer, ViewContext& cx) {
  if (answered_) return;
  answered_ = true;
  // The host drops the dialog, then runs the callback: it may close the dialog's window.
  auto callback = answer == QuitWarningAnswer::Confirm                ? std::move(warning_.on_confirm)
                  : answer == QuitWarningAnswer::ShowRunningProcesses ? std::move(warning_.on_show_running_processes)
                                                                       : std::move(warning_.on_cancel);
  cx.emit(QuitWarningDialogEvent{answer, std::move(callback)});
}

el::ElementPtr QuitWarningDialog::render(const AppContext&) const {
  auto column = el::Flex::column();
  auto heading = std::make_unique<el::Text>(title_, font_, 16);
  heading->with_color(text_colour);
  column.child(std::move(heading));
  auto text = std::make_unique<el::Text>(body_, font_, 13);
  text->with_color(text_colour).soft_wrap();
  auto spaced = std::make_unique<el::Container>(std::move(text));
  spaced->with_margin({10, 0, 14, 0});
  column.child(std::move(spaced));
  auto row = el::Flex::row();
  auto labels = button_labels();
  row.child(button(labels.front(), QuitWarningAnswer::Confirm, confirm_background, font_));
  if (labels.size() == 3)
    row.child(button(labels[1], QuitWarningAnswer::ShowRunningProcesses, button_background, font_));
  row.child(button(labels.back(), QuitWarningAnswer::Cancel, button_background, font_));
  column.child(row.finish());
  auto box = std::make_unique<el::Container>(column.finish());
  box->with_padding(el::Edges::all(16))
      .with_corner_radius(kivoui::scene::CornerRadius::points(6))
      .with_background(dialog_background)
      .with_border(kivoui::scene::Border::all(1, dialog_border));
  // A dimming layer over the whole tab: the panes under it are covered while the question stands.
  auto scrim = std::make_unique<el::Container>(std::make_unique<el::Align>(std::move(box), kivoui::Vec2{0.5f, 0.3f}));
  scrim->with_background(scrim_colour);
  return scrim;
}

void QuitWarningDialog::register_actions(AppContext& app) {
  app.add_action<QuitWarningDialog, QuitWarningAction>(
      [](QuitWarningDialog& dialog, const QuitWarningAction& action, ViewContext& cx) {
        dialog.answer(action.answer, cx);
      });
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::FixedBinding;
  app.keymap().add_fixed_bindings({
      FixedBinding::make("enter", std::make_shared<QuitWarningAction>(QuitWarningAnswer::Confirm),
                         ContextPredicate::identifier("QuitWarningDialog")),
      FixedBinding::make("escape", std::make_shared<QuitWarningAction>(QuitWarningAnswer::Cancel),
                         ContextPredicate::identifier("QuitWarningDialog")),
  });
}

}  // namespace kivo::quit_warning
