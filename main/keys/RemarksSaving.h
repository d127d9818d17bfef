// Remarks saving (GenerateButton in view mode).
#pragma once

#include "KeyManagerWindow.h"

namespace quil::keys {

namespace RemarksSavingTexts {
inline constexpr const char *Header = "备注内容:\r\n\r\n";
inline constexpr const char *Empty = "<空>";
inline constexpr const char *Done = "OK";
} // namespace RemarksSavingTexts

// The 664 KeyRemarks bytes of the remarks editor's text: the header dropped, "<空>" for nothing,
// cut to 664 ANSI bytes or padded with blanks.
std::vector<std::uint8_t> RemarksBytes(const std::string &editorText);

// Writes the remarks editor's text into KeyRemarks (bytes 10336..10999) of the loaded key, through
// the atomic writer; every other byte stays, so the key stays valid.
void RunRemarksSaving(KeyManagerWindow &window);

} // namespace quil::keys
