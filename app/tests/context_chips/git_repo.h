// A real git repository in a temporary folder, made and changed with the git program itself,
// and a small helper that runs shell text with bash and gives its standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/real_shell.h"

namespace kivo::test {

inline std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

class GitRepo {
 public:
  explicit GitRepo(const std::filesystem::path& at) : path_(at) {
    std::filesystem::create_directories(path_);
    git("init -q -b main");
    git("config user.email tester@example.com");
    git("config user.name Tester");
    std::ofstream(path_ / "README") << "hello\n";
    git("add README");
    git("commit -q -m first");
  }
  // Runs git in the repository, with the global and system configuration left out.
  std::string git(const std::string& args) const {
    return shell_output("cd " + quoted(path_) + " && GIT_CONFIG_NOSYSTEM=1 HOME=" + quoted(path_.parent_path()) +
                        " git " + args + " 2>&1");
  }
  void touch(const std::string& name) const { std::ofstream(path_ / name) << ""; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline bool have_git() { return std::system("git --version > /dev/null 2>&1") == 0; }

}  // namespace kivo::test
