/*
 * Finds the running executable's folder by reading the /proc/self/exe link, falling back to "." on
 * any error.
 */
#include "RunningProgram.h"

#include <filesystem>
#include <system_error>

namespace quil::platform {

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : exe.parent_path().string();
}

} // namespace quil::platform
