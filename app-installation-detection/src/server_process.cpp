#include "server_process.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "fatal.h"
#include "server.h"

namespace app_installation_detection {
namespace {

// This process's arguments as the kernel recorded them, program path first.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (size_t start = 0; start < all.size();) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.emplace_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace

std::expected<command::blocking::Child, std::error_code> spawn_server(const std::string& executable,
                                                                      std::vector<std::string> arguments) {
  command::blocking::Command command(executable);
  command.args = std::move(arguments);
  command.arg(server_switch);
  command.stdin_mode = command::blocking::Stdio::null;
  command.end_with_parent = true;
  return command::blocking::spawn_in_job(command);
}

void spawn_server_process() {
  // Forking a process this size costs the start milliseconds; nothing waits for the server.
  std::thread([] {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) kivo::fatal("Expect path to current executable to be valid");
    auto arguments = own_arguments();
    if (!arguments.empty()) arguments.erase(arguments.begin());
    auto child = spawn_server(executable.string(), std::move(arguments));
    // Its exit status must still be collected, or a server that fails to bind would stay
    // behind as a zombie for the application's lifetime.
    if (child) (void)child->wait();
  }).detach();
}

}  // namespace app_installation_detection
