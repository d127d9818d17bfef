// A key file for the developer helpers and benchmarks.
#pragma once

#include <filesystem>
#include <string>

namespace quil::tools {

// Writes a key of userName, valid until the end of 2099 and protected by password, as
// folder/KEY/fileName (creating KEY when needed); returns its path. The same arguments give the
// same key.
std::string WriteSampleKey(const std::filesystem::path &folder, const std::string &fileName,
                           const std::string &userName, const std::string &password);

} // namespace quil::tools
