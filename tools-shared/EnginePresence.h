// The tools' start-up check that the suite is installed: the engine object can be created.
#pragma once

#include "ComponentHost.h"
#include "Dialogs.h"

#include <optional>

namespace quil::tools {

inline constexpr const char *EngineMissingMessage = "缺少Quilmet主程序的支持！";
inline constexpr const char *EngineMissingTitle = "Quilmet";

// Creates an engine object by its ProgID, catching any failure, and calls nothing on it. The
// caller holds the result in a local of its start-up handler, so the object is released when
// the handler ends. When creation fails, the critical message box says so and the result is
// empty.
std::optional<platform::ComponentObject> EnginePresenceCheck(platform::Dialogs &dialogs);

} // namespace quil::tools
