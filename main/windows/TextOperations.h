// The text window's four operations: text encrypt, decrypt, sign and verify. Plain C++: the
// window is reached through TextOperationWindow, the boxes and file dialog through the Dialogs
// facade.
#pragma once

#include "Dialogs.h"
#include "FileOperations.h"
#include "SharedState.h"

#include <optional>
#include <string>

namespace quil::windows {

// What the text operations drive in the text window.
class TextOperationWindow {
public:
  virtual std::string InputText() = 0;                     // the input box
  virtual void SetOutputText(const std::string &text) = 0; // the output box
  // The password prompt; only its OK writes EnteredPassword of the shared state.
  virtual void ShowPasswordPrompt() = 0;
  virtual platform::FileOpenDialog &FileDialog() = 0;
  // Shows the window busy, or ready again. An operation shows it busy while it works, and ready
  // while it asks or tells something.
  virtual void ShowBusy(bool busy) = 0;

protected:
  ~TextOperationWindow() = default;
};

class TextOperations {
public:
  TextOperations(TextOperationWindow &window, platform::Dialogs &dialogs)
      : window_(window), dialogs_(dialogs) {}

  void TextEncrypt();
  void TextDecrypt();
  void TextSign();
  void TextVerify();

  // True while one of the four runs; a click on any of them meanwhile starts nothing.
  bool Running() const { return running_; }

private:
  // Runs body unless an operation runs; a failure that escapes it is told in a box.
  void Perform(void (TextOperations::*body)());
  void EncryptText();
  void DecryptText();
  void SignText();
  void VerifyText();

  // Steps of several operations; each tells its failure itself and returns nothing.
  // A recipient's or signer's key from the key dialog: whole, and its table the one its
  // fingerprint names.
  std::optional<keys::Bytes> ReadOthersKey(const char *title, const char *damagedMessage);
  // The user's own key from the key dialog, unlocked with the password prompt's password.
  struct OwnKey {
    keys::Bytes file;
    keys::Secret privateKey;
  };
  std::optional<OwnKey> UnlockOwnKey();

  std::string AskForKey(const char *title);
  std::string AskPassword(); // the password prompt; "" when none was entered
  void Message(const std::string &text);

  TextOperationWindow &window_;
  platform::Dialogs &dialogs_;
  bool running_ = false;
};

// Messages of the text operations.
namespace TextMessages {
inline constexpr const char *Title = FileMessages::Title;
inline constexpr const char *Done = "OK";
inline constexpr const char *EmptyToEncrypt = "无实际内容的文本无法加密！";
inline constexpr const char *EmptyToSign = "无实际内容的文本无法签名！";
inline constexpr const char *RecipientKeyDamaged = FileMessages::RecipientKeyDamaged;
inline constexpr const char *OwnKeyDamaged = FileMessages::OwnKeyDamaged;
inline constexpr const char *SignerKeyDamaged = FileMessages::SignerKeyDamaged;
inline constexpr const char *NoPassword = "请输入密钥保护口令（必选项，不得为空）";
inline constexpr const char *KeyOrPasswordWrong = FileMessages::KeyOrPasswordWrong;
inline constexpr const char *CipherUnreadable = FileMessages::CannotRecognise;
inline constexpr const char *SignatureUnreadable = "签名格式错误，无法识别！";
inline constexpr const char *SignatureFailed = FileMessages::SignatureFailed;
inline constexpr const char *RecipientKeyTitle = "请选择接收方的密钥";
inline constexpr const char *OwnKeyTitle = "请选择您的密钥";
inline constexpr const char *SignerKeyTitle = "请选择签名人的密钥";
inline constexpr const char *KeyFilter = "*.KEY|*.KEY";
} // namespace TextMessages

// The verification result of a signature that holds: the signer's name field as it stands (100
// bytes, trailing blanks kept) and the key's fingerprint.
std::string VerifiedTextReport(const std::string &signerName, const std::string &fingerprintHex);

// text less the blanks (U+0020) at its end; line breaks, tabs and full-width blanks stay.
std::string WithoutTrailingBlanks(std::string text);

} // namespace quil::windows
