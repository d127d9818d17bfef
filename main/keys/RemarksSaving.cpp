#include "RemarksSaving.h"

#include "AnsiCodePage.h"
#include "KeyFileLayout.h"
#include "KeyFileWrite.h"

namespace quil::keys {
namespace {

using namespace manager;
namespace T = RemarksSavingTexts;
namespace L = KeyFileLayout;

} // namespace

std::vector<std::uint8_t> RemarksBytes(const std::string &editorText) {
  // The header that the key check puts in front is dropped; nothing left is saved as "<空>".
  std::string remarks = editorText;
  if (remarks.starts_with(T::Header))
    remarks.erase(0, std::string_view(T::Header).size());
  if (remarks.empty())
    remarks = T::Empty;
  // Cut or padded to the field's width; a cut may fall inside a two-byte character.
  std::vector<std::uint8_t> bytes = platform::ToAnsiBytes(remarks);
  bytes.resize(L::KeyRemarks.size, L::Blank);
  return bytes;
}

void RunRemarksSaving(KeyManagerWindow &window) {
  const std::string path = window.LoadedKeyPath;
  try {
    // Only KeyRemarks changes, so the key's digests and signature stay valid.
    PatchKeyRange(path, L::KeyRemarks.offset, RemarksBytes(window.Text(PasswordOrRemarksBox)));
    window.Message(T::Done);
  } catch (...) {
    TellFailure(window);
  }
}

} // namespace quil::keys
