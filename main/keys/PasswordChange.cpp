#include "PasswordChange.h"

#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "KeyFileWrite.h"
#include "SharedState.h"

namespace quil::keys {
namespace {

using namespace manager;
namespace T = PasswordChangeTexts;
namespace L = KeyFileLayout;

void ChangePassword(KeyManagerWindow &window) {
  // On every click, also a cancelled one: the pool is stirred, no key stays loaded, MakeKeyButton
  // is enabled and GenerateButton disabled (the layout stays).
  StirEntropyPool();
  window.LoadedKeyPath.clear();
  window.Enable(MakeKeyButton, true);
  window.Enable(GenerateButton, false);
  const std::string path = window.ShowOpen(KeyFolder(), T::DialogFilter, T::DialogTitle);
  if (path.empty())
    return;
  // Length, then the key file's own 65,536 bytes: magic and the two version bytes.
  if (LengthForReading(path) < L::FileSize)
    return window.Message(T::Damaged);
  const Bytes file = ReadHeadOf(path, L::FileSize);
  if (file.size() < L::FileSize || !HasFormatHeader(file, FormatHeader::KeyMagic))
    return window.Message(T::Damaged);
  // The old password is tested against the MD5 of the stored public table, not the stored
  // fingerprint, so a key with a damaged fingerprint can still be re-protected.
  Password oldPassword{window.MaskedInputBox(T::OldPasswordPrompt)};
  if (oldPassword.text.empty())
    return;
  std::optional<Bytes> unlocked =
      UnlockPrivateKey(file, oldPassword.text, UnlockRule::OwnPublicTable);
  if (!unlocked)
    return window.Message(T::WrongOldPassword);
  Secret key{std::move(*unlocked)};
  // The new password masks the same private key.
  Password newPassword{window.MaskedInputBox(T::NewPasswordPrompt)};
  if (newPassword.text.empty())
    return;
  Secret masked{PasswordStream(newPassword.text)};
  for (std::size_t k = 0; k < L::PrivateKeySize; ++k)
    masked.bytes[k] ^= key.bytes[k];
  // Only MaskedPrivateKey changes: the fingerprint and everything made with the key stay valid.
  PatchKeyRange(path, L::MaskedPrivateKey.offset, masked.bytes);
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
