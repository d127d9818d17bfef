// The registry of components: ProgID (compared without regard to case) to library path.
// One text file, a line "ProgID<TAB>path" per component. Its path is $QUILMET_REGISTRY, else
// $XDG_DATA_HOME/quilmet/components, else ~/.local/share/quilmet/components.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quil::platform {

std::string RegistryPath();

std::optional<std::string> LookupProgId(std::string_view progId);

// Both write the registry file atomically; they throw std::system_error when it cannot be written.
void RegisterProgId(std::string_view progId, const std::string &libraryPath);
void UnregisterProgId(std::string_view progId);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace quil::platform
