// Views that element code marked for rendering again while the application context could not be
// borrowed (during layout and paint). Per thread; merged into the window invalidations by the
// window update step and by the frame builder.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/ids.h"

namespace kivoui::core {

void mark_view_notified(WindowId window, EntityId view);
std::unordered_set<ViewKey> take_all_notified_views();
std::vector<EntityId> take_notified_views_of_window(WindowId window);
std::vector<EntityId> notified_views_of_window(WindowId window);
std::vector<WindowId> notified_view_windows();
bool has_notified_views_of_window(WindowId window);

// The process-wide time of the last user interaction, whole seconds since the Unix epoch; it never
// moves backwards. Any thread.
void record_last_interaction();
void record_last_interaction_at(std::int64_t seconds);
std::int64_t last_interaction_seconds();

}  // namespace kivoui::core
