// The one-line query bar at the head of a searchable list (command search, command palette and
// the other searchable lists): an optional fixed label, then the query editor taking the rest of
// the row. Generic over the list's model, which offers the label:
//   std::optional<std::string_view> search_bar_label() const;
// Focusing the bar itself hands the focus on to its query editor.
#pragma once

#include <optional>
#include <string_view>

#include "core/app_context.h"
#include "core/view.h"
#include "ui/appearance/appearance.h"

namespace kivo::search {

template <class M>
concept SearchListModel = requires(const M& model) {
  { model.search_bar_label() } -> std::convertible_to<std::optional<std::string_view>>;
};

// The bar's row: the label (when there is one) in the interface font, then `query_editor`
// clipped inside an expanding flex child. `family_override` replaces the interface font family.
kivoui::elements::ElementPtr render_search_bar(std::optional<std::string_view> label,
                                               std::optional<kivoui::fonts::FamilyId> family_override,
                                               kivoui::EntityId query_editor,
                                               const kivo_core::ui::appearance::Appearance& appearance);

template <SearchListModel ListModel>
class SearchBar final : public kivoui::core::View {
 public:
  SearchBar(kivoui::core::AnyViewHandle query_editor, kivoui::core::ModelHandle<ListModel> list_model,
            std::optional<kivoui::fonts::FamilyId> font_family_override = std::nullopt)
      : font_family_override_(font_family_override),
        query_editor_(std::move(query_editor)),
        list_model_(std::move(list_model)) {}

  std::string_view ui_name() const override { return "SearchBar"; }


  // Only when the bar itself gains the focus: focus arriving at the editor (a descendant) must
  // not start another focus change.
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override {
    if (!focused) cx.focus(query_editor_.id());
  }

  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override {
    using kivo_core::ui::appearance::Appearance;
    const Appearance& appearance = app.read_model(app.get_singleton_model<Appearance>());
    return render_search_bar(app.read_model(list_model_).search_bar_label(), font_family_override_, query_editor_.id(),
                             appearance);
  }

  kivoui::EntityId query_editor() const { return query_editor_.id(); }

 private:
  std::optional<kivoui::fonts::FamilyId> font_family_override_;
  kivoui::core::AnyViewHandle query_editor_;
  kivoui::core::ModelHandle<ListModel> list_model_;
};

}  // namespace kivo::search
