// The registry of components: ProgID (compared without regard to case) to library path.
// One text file, a line "ProgID<TAB>path" per component. Its path is $QUILMET_REGISTRY, else
// $XDG_DATA_HOME/quilmet/components, else ~/.local/share/quilmet/components (the home folder from
// the password database when HOME is unset or empty). Only a registry that passes the check of
// TrustedPath.h is read or written: any other counts as one that cannot be read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quil::platform {

// Throws std::system_error when there is no home folder to put it in.
std::string RegistryPath();

// The library registered for progId, or nothing when the registry has no such entry or does not
// exist (a folder on its way included). Throws std::system_error when the registry exists but
// cannot be read whole (or is not a regular file), and UntrustedPath when it cannot be trusted.
std::optional<std::string> LookupProgId(std::string_view progId);

// Both read the whole registry and write it back atomically, holding a lock on its folder so
// that registrations running at the same time keep each other's lines. Lines that are no entry
// are kept as they are; a registry that is a symbolic link (of this user or root) is written at
// the link's target, and missing folders are made with mode 0700. A new registry is made only
// where no file or link has its name. They throw std::system_error, leaving the file as it
// was, when it cannot be read whole or written, and UntrustedPath when it cannot be trusted.
void RegisterProgId(std::string_view progId, const std::string &libraryPath);
void UnregisterProgId(std::string_view progId);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// True when text can stand in a registry line: it holds no tab, line feed or carriage return.
bool FitsRegistryLine(std::string_view text);

} // namespace quil::platform
