/*
 * Turns block counts into the progress bar's width in twips.
 */
#include "MainWindowLogic.h"

#include <cmath>

namespace quil::windows {

std::optional<int> ProgressBarWidth(std::int32_t blocksDone, std::int32_t blocksTotal) {
  if (blocksTotal == 0)
    return std::nullopt;
  // 3 of 4 blocks: floor(0.75 × 7830) = 5872.
  const double width =
      std::floor(static_cast<double>(blocksDone) / blocksTotal * ProgressBarFullWidth);
  return static_cast<int>(width);
}

} // namespace quil::windows
