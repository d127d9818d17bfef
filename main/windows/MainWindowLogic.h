// What the main window shows, apart from its widgets.
#pragma once

#include "Banner.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quil::windows {

// Window heights in twips: the report box out of sight, and in sight under a verification.
inline constexpr int MainWindowWidth = 7900;
inline constexpr int NormalHeight = 3500;
inline constexpr int ReportHeight = 6300;

// Full width of the progress bar, in twips.
inline constexpr int ProgressBarFullWidth = 7830;

// The progress bar's width for BlocksDone of BlocksTotal blocks: Int(done / total x 7,830).
// None while BlocksTotal is 0: the division fails, and the bar keeps its width.
std::optional<int> ProgressBarWidth(std::int32_t blocksDone, std::int32_t blocksTotal);

// The main window and the text window show the banner the key manager shows.
using keys::BannerText;

} // namespace quil::windows
