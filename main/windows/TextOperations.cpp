/*
 * Runs the text window's four operations: encrypt, decrypt, sign and verify. Each one goes through
 * Perform, which drops a call made while another runs, shows the window busy, clears the shared
 * block counters afterwards and turns any exception into the failure message. Encryption wraps a
 * new message key with the recipient's public table and writes the cipher armour. Decryption
 * unlocks the user's own key with a password and unwraps the message key. Signing and verifying
 * both build a block from the digest of the normalised ANSI text and a key fingerprint. Every
 * dialog is shown with the window ready through BusyState, and the window turns busy again once
 * the dialog returns.
 */
#include "TextOperations.h"

#include "AnsiCodePage.h"
#include "Digests.h"
#include "Failures.h"
#include "KeyFile.h"
#include "MessageKey.h"
#include "TextArmour.h"

#include <algorithm>
#include <utility>

namespace quil::windows {
namespace {

namespace M = TextMessages;
namespace KeyLayout = keys::KeyFileLayout;
using keys::FieldOf;
using keys::Shared;

// Reads the head of a key file, FileSize bytes long; ReadOthersKey checks how many bytes it
// actually got.
Bytes ReadKeyFile(const std::string &path) { return keys::ReadHeadOf(path, KeyLayout::FileSize); }

// Shows the window busy (or, made with false, ready) for as long as it lives.
class BusyState {
public:
  BusyState(TextOperationWindow &window, bool busy) : window_(window), busy_(busy) {
    window_.ShowBusy(busy_);
  }
  // Sets the opposite state. A ready state made inside Perform's busy one makes the window busy
  // again when the dialog ends.
  ~BusyState() { window_.ShowBusy(!busy_); }
  // Not copyable, so each state is undone exactly once.
  BusyState(const BusyState &) = delete;
  BusyState &operator=(const BusyState &) = delete;

private:
  TextOperationWindow &window_;
  const bool busy_;
};

// Gives the memory of a large intermediate back before the next one is made.
template <class Buffer> void Release(Buffer &buffer) { Buffer().swap(buffer); }

} // namespace

// A second click that arrives while a dialog of a running operation is open is dropped here, not
// queued.
void TextOperations::Perform(void (TextOperations::*body)()) {
  if (running_)
    return;
  // Ends the run on every way out; the block cipher's counters are not the main window's.
  struct RunGuard {
    bool &running;
    explicit RunGuard(bool &flag) : running(flag) { running = true; }
    // Runs on a normal return and on an exception alike, so the counters never stay at a finished
    // run's values.
    ~RunGuard() {
      Shared().BlocksDone = 0;
      Shared().BlocksTotal = 0;
      running = false;
    }
  } run(running_);
  const BusyState busy(window_, true);
  try {
    (this->*body)();
  } catch (...) {
    // An exception from the body, including one raised inside a dialog, reaches the user only as
    // the generic failure text.
    Message(keys::FailureText());
  }
}

void TextOperations::TextEncrypt() { Perform(&TextOperations::EncryptText); }
void TextOperations::TextDecrypt() { Perform(&TextOperations::DecryptText); }
void TextOperations::TextSign() { Perform(&TextOperations::SignText); }
void TextOperations::TextVerify() { Perform(&TextOperations::VerifyText); }

// Each large intermediate (the text, its code-page bytes, the enciphered bytes, the armour) is
// given back once the next is made, so that an operation takes a few times its text's size.
void TextOperations::EncryptText() {
  keys::StirEntropyPool();
  // Only trailing spaces are trimmed, so a text made only of line breaks or tabs is still
  // encrypted.
  std::string text = WithoutTrailingBlanks(window_.InputText());
  if (text.empty())
    return Message(M::EmptyToEncrypt);
  const std::optional<Bytes> key = ReadOthersKey(M::RecipientKeyTitle, M::RecipientKeyDamaged);
  if (!key)
    return;

  const keys::Secret messageKey{MakeMessageKey()};
  const Bytes wrapped = WrapMessageKey(messageKey.bytes, FieldOf(*key, KeyLayout::PublicTable));
  Bytes ansi = platform::ToAnsiBytes(text);
  // Each buffer is released once the next one exists, so at most two of them are held at any time.
  Release(text);
  Bytes body = keys::EncryptBlocks(messageKey.bytes, ansi);
  Release(ansi);
  std::string armour = WriteCipherArmour(wrapped, body);
  Release(body);
  window_.SetOutputText(armour);
  Release(armour);
  Message(M::Done);
}

void TextOperations::DecryptText() {
  keys::StirEntropyPool();
  // The armour is read before any key is asked for, so a paste that cannot be read never prompts.
  auto armour = ReadCipherArmour(window_.InputText());
  if (!armour)
    return Message(M::CipherUnreadable);
  const std::optional<OwnKey> own = UnlockOwnKey();
  if (!own)
    return;

  const keys::Secret messageKey{UnwrapMessageKey(armour->WrappedMessageKey, own->privateKey.bytes)};
  Bytes plain = keys::DecryptBlocks(messageKey.bytes, armour->Body);
  Release(armour->Body);
  std::string text = platform::FromAnsiBytes(plain);
  Release(plain);
  std::string output = PlainTextOutput(text);
  Release(text);
  window_.SetOutputText(output);
  Release(output);
  Message(M::Done);
}

void TextOperations::SignText() {
  keys::StirEntropyPool();
  std::string text = window_.InputText();
  // Emptiness is judged after normalising. Blanks, full-width blanks and CR LF pairs alone count
  // as empty, though the armour keeps the text as typed.
  std::string normalised = NormalisedText(text);
  if (normalised.empty())
    return Message(M::EmptyToSign);
  const std::optional<OwnKey> own = UnlockOwnKey();
  if (!own)
    return;

  // The unlock has checked that the stored fingerprint is the unlocked key's.
  const Bytes digest = keys::DigestBytes(platform::ToAnsiBytes(normalised));
  Release(normalised);
  // The block ties the digest to the signer's fingerprint; the verifier rebuilds it from the
  // signer's key file.
  const Bytes block = MakeSignatureBlock(digest, FieldOf(own->file, KeyLayout::KeyFingerprint));
  std::string armour = WriteSignatureArmour(text, SignBlock(own->privateKey.bytes, block));
  Release(text);
  window_.SetOutputText(armour);
  Release(armour);
  Message(M::Done);
}

void TextOperations::VerifyText() {
  keys::StirEntropyPool();
  const auto armour = SignatureArmourReader::Read(window_.InputText());
  if (!armour)
    return Message(M::SignatureUnreadable);
  // Digested in the normalised ANSI form, matching what SignText digested.
  const Bytes digest = keys::DigestBytes(armour->SignedBytes());
  const std::optional<Bytes> key = ReadOthersKey(M::SignerKeyTitle, M::SignerKeyDamaged);
  if (!key)
    return;
  // The signature payload is read only once a key has been chosen, and it must be exactly 96
  // digits.
  const std::optional<Bytes> signature = armour->Signature();
  if (!signature)
    return Message(M::SignatureUnreadable);

  const auto fingerprint = FieldOf(*key, KeyLayout::KeyFingerprint);
  const Bytes decoded = keys::PublicTransform(FieldOf(*key, KeyLayout::PublicTable), *signature);
  // On a mismatch the failure text is shown both as a message and as the output.
  if (!std::ranges::equal(decoded, MakeSignatureBlock(digest, fingerprint))) {
    Message(M::SignatureFailed);
    return window_.SetOutputText(M::SignatureFailed);
  }
  window_.SetOutputText(VerifiedTextReport(
      platform::FromAnsiBytes(FieldOf(*key, KeyLayout::UserName)), keys::HexForm(fingerprint)));
  Message(M::Done);
}

std::optional<Bytes> TextOperations::ReadOthersKey(const char *title, const char *damaged) {
  const std::string path = AskForKey(title);
  if (path.empty())
    return std::nullopt;
  // The length is checked first, so a short file is refused before it is read.
  if (keys::LengthForReading(path) < KeyLayout::FileSize) {
    Message(damaged);
    return std::nullopt;
  }
  Bytes key = ReadKeyFile(path);
  // A file that shrank since its length was taken is as damaged as one whose table was changed.
  if (key.size() < KeyLayout::FileSize ||
      !std::ranges::equal(keys::DigestBytes(FieldOf(std::as_const(key), KeyLayout::PublicTable)),
                          FieldOf(std::as_const(key), KeyLayout::KeyFingerprint))) {
    Message(damaged);
    return std::nullopt;
  }
  return key;
}

std::optional<TextOperations::OwnKey> TextOperations::UnlockOwnKey() {
  const std::string path = AskForKey(M::OwnKeyTitle);
  if (path.empty())
    return std::nullopt;
  if (keys::LengthForReading(path) < KeyLayout::FileSize) {
    Message(M::OwnKeyDamaged);
    return std::nullopt;
  }
  Bytes key = ReadKeyFile(path);
  const keys::Password password{AskPassword()};
  // An empty password is refused before any unlock is tried.
  if (password.text.empty()) {
    Message(M::NoPassword);
    return std::nullopt;
  }
  // An unlock that fails, for whatever reason, gives the single key-or-password message.
  std::optional<Bytes> unlocked = keys::UnlockPrivateKey(key, password.text);
  if (!unlocked) {
    Message(M::KeyOrPasswordWrong);
    return std::nullopt;
  }
  // The file is kept alongside the unlocked key so that SignText can take its fingerprint.
  return OwnKey{std::move(key), keys::Secret{std::move(*unlocked)}};
}

std::string TextOperations::AskForKey(const char *title) {
  const BusyState ready(window_, false);
  return window_.FileDialog().Open(keys::KeyFolder(), M::KeyFilter, title);
}

std::string TextOperations::AskPassword() {
  const BusyState ready(window_, false);
  return keys::PromptForPassword([this] { window_.ShowPasswordPrompt(); });
}

void TextOperations::Message(const std::string &text) {
  const BusyState ready(window_, false);
  dialogs_.ShowMessage(text, M::Title);
}

std::string VerifiedTextReport(const std::string &signerName, const std::string &fingerprintHex) {
  return "签名验证正确！\r\n\r\n签名人名称：  " + signerName + "\r\n\r\n签名密钥指纹：  " +
         fingerprintHex;
}

std::string WithoutTrailingBlanks(std::string text) {
  // For example, "ab  " has its last non-space at 1, so erase(2) leaves "ab". For an all-space or
  // empty text, npos + 1 wraps to 0 and the text becomes empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

} // namespace quil::windows
