// The secret store as the application's singleton model: registered once by the launch
// sequence and fetched by every feature that keeps credentials.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/app_context.h"
#include "secure_storage/secure_storage.h"

namespace kivoui_extras::secure_storage {

// The singleton that stands for the `SecureStorage` interface.
struct SecureStorageModel {
  std::shared_ptr<SecureStorage> storage;
};

// Creates the store for `service_name` (the application identity's text, "dev.kivo.Kivo") with
// entries in `storage_folder` (the data folder) and registers it; the registration keeps it.
void register_secure_storage(std::string service_name, std::filesystem::path storage_folder,
                             kivoui::core::AppContext& app);

// Stops the program when the store was never registered.
SecureStorage& get(const kivoui::core::AppContext& app);

}  // namespace kivoui_extras::secure_storage
