// Shared handles to the server connection settings and the signed-in state, for tasks that talk
// to the server off the UI thread (each task keeps its own handle).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kivo::server {

// Where the server lives.
class ServerApiProvider {
 public:
  explicit ServerApiProvider(std::string server_root_url) : server_root_url_(std::move(server_root_url)) {}
  const std::string& server_root_url() const { return server_root_url_; }

 private:
  std::string server_root_url_;
};

// Who is signed in; read from any thread.
class AuthStateProvider {
 public:
  explicit AuthStateProvider(std::string anonymous_id) : anonymous_id_(std::move(anonymous_id)) {}
  std::optional<std::string> user_id() const {
    std::lock_guard lock(mutex_);
    return user_id_;
  }
  void set_user_id(std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    user_id_ = std::move(id);
  }
  const std::string& anonymous_id() const { return anonymous_id_; }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> user_id_;
  std::string anonymous_id_;
};

}  // namespace kivo::server
