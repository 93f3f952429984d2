// WSL distributions of the current user. There is no WSL on this platform: the list is always
// empty, which every caller already handles (a machine without WSL).
#pragma once

#include <string>
#include <vector>

namespace kivo::terminal::wsl {

struct WslDistribution {
  std::string guid;
  std::string name;
  bool is_default = false;
};

class WslInfo {
 public:
  const std::vector<WslDistribution>& distributions() const { return distributions_; }

 private:
  std::vector<WslDistribution> distributions_;
};

}  // namespace kivo::terminal::wsl
