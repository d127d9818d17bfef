/*
 * Joins the settings' notice, web address, CR LF, call and contact address into one string.
 */
#include "Banner.h"

#include "QuilmetSettings.h"

namespace quil::keys {

std::string BannerText() {
  return std::string(settings::BannerNotice) + settings::WebAddress + "\r\n" +
         settings::BannerCall + settings::ContactAddress;
}

} // namespace quil::keys
