#include "PasswordChange.h"

#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "KeyFileWrite.h"
#include "SharedState.h"

#include <algorithm>

namespace quil::keys {
namespace {

using namespace form3;
namespace T = PasswordChangeTexts;
namespace L = KeyFileLayout;
using Span = std::span<const std::uint8_t>;

bool IsKeyHeader(Span file) {
  const Span magic = FieldOf(file, L::Magic);
  return std::equal(magic.begin(), magic.end(), FormatHeader::KeyMagic.begin(),
                    FormatHeader::KeyMagic.end()) &&
         file[10] == file[11] && file[10] == FormatHeader::VersionByte;
}

void ChangePassword(KeyManagerWindow &window) {
  // 1. The pool; 2. no loaded key, Command1 enabled, Command6 disabled (the layout stays).
  StirEntropyPool();
  window.LoadedKeyPath.clear();
  window.Enable(Command1, true);
  window.Enable(Command6, false);
  // 3. and 4. The dialog.
  const std::string path = window.ShowOpen(KeyFolder(), T::DialogFilter, T::DialogTitle);
  if (path.empty())
    return;
  // 5. to 8. Length, then the first 65,536 bytes: magic and the two version bytes.
  if (LengthForReading(path) < L::FileSize)
    return window.Message(T::Damaged);
  const Bytes file = ReadHeadOf(path, L::FileSize);
  if (file.size() < L::FileSize || !IsKeyHeader(file))
    return window.Message(T::Damaged);
  // 9. to 12. The old password against the MD5 of the stored table (UnlockPrivateKey computes T).
  Password oldPassword{window.MaskedInputBox(T::OldPasswordPrompt)};
  if (oldPassword.text.empty())
    return;
  std::optional<Bytes> unlocked =
      UnlockPrivateKey(file, oldPassword.text, UnlockRule::OwnPublicTable);
  if (!unlocked)
    return window.Message(T::WrongOldPassword);
  Secret key{std::move(*unlocked)};
  // 13. The new password; 14. M = K XOR its PasswordStream.
  Password newPassword{window.MaskedInputBox(T::NewPasswordPrompt)};
  if (newPassword.text.empty())
    return;
  Secret masked{PasswordStream(newPassword.text)};
  for (std::size_t k = 0; k < L::MaskedPrivateKey.size; ++k)
    masked.bytes[k] ^= key.bytes[k];
  // 15. Only bytes 10000..10255 change.
  PatchKeyRange(path, L::MaskedPrivateKey.offset, masked.bytes);
  // 16.
  window.Message(T::Done);
}

} // namespace

void RunPasswordChange(KeyManagerWindow &window) {
  try {
    ChangePassword(window);
  } catch (...) {
    TellFailure(window);
  }
}

} // namespace quil::keys
