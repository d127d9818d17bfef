// The decoration picture that the suite's windows show, from the program folder's sys.
#pragma once

#include <string>

class QLabel;

namespace quil::platform {

// Relative to the program folder.
inline constexpr const char *DecorationPicturePath = "sys/decoration.png";

// Shows programFolder/sys/decoration.png stretched over the whole of picture. Without that file,
// or with one that is no picture, the control stays as it is and nothing is said.
void ShowDecorationPicture(QLabel &picture, const std::string &programFolder);

} // namespace quil::platform
