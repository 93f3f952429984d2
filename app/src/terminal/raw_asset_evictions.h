// The asset cache's evictions of program-made images, as the views that keep their own copies
// hear them: the images a program printed are inserted inside an update of this model, which
// emits the ids the cache dropped to stay under its cap. UI thread only.
#pragma once

#include "assets/asset_cache.h"
#include "core/app_context.h"

namespace kivo::terminal {

struct RawAssetEvictions {
  using Event = kivoui::assets::RawAssetsEvicted;
};

// The application's one model of them, made on first use.
inline kivoui::core::ModelHandle<RawAssetEvictions> raw_asset_evictions(kivoui::core::AppContext& app) {
  if (!app.has_singleton_model<RawAssetEvictions>()) {
    return app.add_singleton_model<RawAssetEvictions>([](auto&) { return RawAssetEvictions{}; });
  }
  return app.get_singleton_model<RawAssetEvictions>();
}

}  // namespace kivo::terminal
