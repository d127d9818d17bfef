#include "EnginePresence.h"

#include "QuilcryptProgId.h"

namespace quil::tools {

std::optional<platform::ComponentObject> EnginePresenceCheck(platform::Dialogs &dialogs) {
  try {
    return platform::ComponentObject::Create(engine::HostProgId);
  } catch (...) {
    // Whatever went wrong (no registry entry, a missing or foreign library), the suite is not
    // usable from here.
  }
  dialogs.ShowMessage(EngineMissingMessage, EngineMissingTitle, platform::BoxIcon::Critical);
  return std::nullopt;
}

} // namespace quil::tools
