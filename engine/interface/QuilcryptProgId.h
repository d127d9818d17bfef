// The ProgIDs of the engine's one class, for the engine and for its hosts. A header only: hosts
// create the engine by name at run time and never link it.
#pragma once

namespace quil::engine {

// The class's ProgID, as the registration records it.
inline constexpr const char *ProgId = "Quilmet.QTK";

// The ProgID as the suite's programs create the engine by it; the look-up ignores case.
inline constexpr const char *HostProgId = "quilmet.qtk";

} // namespace quil::engine
