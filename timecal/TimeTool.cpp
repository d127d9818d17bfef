/*
 * Builds the window's two-line banner text from the build's settings.
 */
#include "TimeTool.h"

#include "QuilmetSettings.h"

namespace quil::timecal {

std::string BannerText() {
  return std::string(settings::ProductRightsLine) + "\r\n" + settings::WebAddress +
         "\u3000\u3000\u3000\u3000" + settings::ContactAddress;
}

} // namespace quil::timecal
