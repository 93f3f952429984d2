#include "secure_storage/registration.h"

namespace kivoui_extras::secure_storage {

void register_secure_storage(std::string service_name, std::filesystem::path storage_folder,
                             kivoui::core::AppContext& app) {
  std::shared_ptr<SecureStorage> storage = create(std::move(service_name), std::move(storage_folder));
  // The handle is dropped at once: the singleton table keeps the model alive.
  app.add_singleton_model<SecureStorageModel>([&](auto&) { return SecureStorageModel{std::move(storage)}; });
}

SecureStorage& get(const kivoui::core::AppContext& app) {
  return *app.read_model(app.get_singleton_model<SecureStorageModel>()).storage;
}

}  // namespace kivoui_extras::secure_storage
