// The decoration pictures that the suite's windows show, from the program folder's sys.
#pragma once

#include <string>

class QLabel;

namespace quil::platform {

// Relative to the program folder: the picture for wide areas, and the same picture stood upright
// for tall ones.
inline constexpr const char *DecorationPicturePath = "sys/decoration.png";
inline constexpr const char *TallDecorationPicturePath = "sys/decoration-tall.png";

// Shows the decoration picture over the whole of picture, chosen by the control's shape as it is
// placed now: a wide (or square) control stretches sys/decoration.png over itself; a taller than
// wide one shows sys/decoration-tall.png, first cut around its middle to the control's proportions
// so that it is not distorted. Without the file, or with one that is no picture, the control stays
// as it is and nothing is said.
void ShowDecorationPicture(QLabel &picture, const std::string &programFolder);

} // namespace quil::platform
