// The toasts posted to the app-wide post box, for any window, in the order they were posted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/app_context_impl.h"
#include "workspace/toast_stack.h"

namespace kivo::test {

struct PostedToasts {
  std::shared_ptr<std::vector<std::string>> messages = std::make_shared<std::vector<std::string>>();
  std::optional<kivoui::core::ModelHandle<int>> listener;

  explicit PostedToasts(kivoui::core::AppContext& cx) {
    workspace::ToastStack::register_singleton(cx);
    const auto post_box = cx.get_singleton_model<workspace::ToastStack>();
    listener = cx.add_model<int>([&](kivoui::core::ModelContext<int>& mc) {
      mc.subscribe<workspace::ToastStack::Event>(
          post_box, [messages = messages](int&, const workspace::ToastStack::Event& event, auto&) {
            messages->push_back(event.toast.message);
          });
      return 0;
    });
  }
};

}  // namespace kivo::test
