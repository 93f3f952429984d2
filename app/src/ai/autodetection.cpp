/*
 * Combines the feature flag, looked up on each call, with three conditions the caller passes in.
 */
#include "ai/autodetection.h"

#include "features/feature_flag.h"

namespace kivo::ai {

bool is_autodetection_active(bool any_ai_enabled, bool autodetection_enabled, bool input_type_locked) {
  return kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::AgentMode) && any_ai_enabled &&
         autodetection_enabled && !input_type_locked;
}

}  // namespace kivo::ai
