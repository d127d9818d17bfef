// The main program's banner, shown by the main window, the text window and the key manager.
#pragma once

#include <string>

namespace quil::keys {

// The two banner lines, joined by CR LF: the open-source notice with the maker's web address,
// and the call for partners and volunteers with the contact address.
std::string BannerText();

} // namespace quil::keys
