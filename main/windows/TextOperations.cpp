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
using keys::Shared;

std::span<const std::uint8_t> Part(const Bytes &bytes, keys::Field field) {
  return keys::FieldOf(std::span<const std::uint8_t>(bytes), field);
}

Bytes ReadKeyFile(const std::string &path) { return keys::ReadHeadOf(path, KeyLayout::FileSize); }

} // namespace

void TextOperations::Perform(void (TextOperations::*body)()) {
  if (running_)
    return;
  // Ends the run on every way out; the block cipher's counters are not the main window's.
  struct RunGuard {
    bool &running;
    explicit RunGuard(bool &flag) : running(flag) { running = true; }
    ~RunGuard() {
      Shared().BlocksDone = 0;
      Shared().BlocksTotal = 0;
      running = false;
    }
  } run(running_);
  try {
    (this->*body)();
  } catch (...) {
    Message(keys::FailureText());
  }
}

void TextOperations::TextEncrypt() { Perform(&TextOperations::EncryptText); }
void TextOperations::TextDecrypt() { Perform(&TextOperations::DecryptText); }
void TextOperations::TextSign() { Perform(&TextOperations::SignText); }
void TextOperations::TextVerify() { Perform(&TextOperations::VerifyText); }

void TextOperations::EncryptText() {
  keys::StirEntropyPool();
  const std::string text = WithoutTrailingBlanks(window_.InputText());
  if (text.empty())
    return Message(M::EmptyToEncrypt);
  const std::optional<Bytes> key = ReadOthersKey(M::RecipientKeyTitle, M::RecipientKeyDamaged);
  if (!key)
    return;

  const keys::Secret messageKey{MakeMessageKey()};
  const Bytes wrapped = WrapMessageKey(messageKey.bytes, Part(*key, KeyLayout::PublicTable));
  const Bytes body = keys::EncryptBlocks(messageKey.bytes, platform::ToAnsiBytes(text));
  window_.SetOutputText(WriteCipherArmour(wrapped, body));
  Message(M::Done);
}

void TextOperations::DecryptText() {
  keys::StirEntropyPool();
  const auto armour = ReadCipherArmour(window_.InputText());
  if (!armour)
    return Message(M::CipherUnreadable);
  const std::optional<OwnKey> own = UnlockOwnKey();
  if (!own)
    return;

  const keys::Secret messageKey{UnwrapMessageKey(armour->WrappedMessageKey, own->privateKey.bytes)};
  const Bytes plain = keys::DecryptBlocks(messageKey.bytes, armour->Body);
  window_.SetOutputText(PlainTextOutput(platform::FromAnsiBytes(plain)));
  Message(M::Done);
}

void TextOperations::SignText() {
  keys::StirEntropyPool();
  const std::string text = window_.InputText();
  const std::u32string normalised = NormalisedText(text);
  if (normalised.empty())
    return Message(M::EmptyToSign);
  const std::optional<OwnKey> own = UnlockOwnKey();
  if (!own)
    return;

  // The unlock has checked that the stored fingerprint is the unlocked key's.
  const Bytes block = MakeSignatureBlock(keys::DigestBytes(AnsiBytes(normalised)),
                                         Part(own->file, KeyLayout::KeyFingerprint));
  window_.SetOutputText(WriteSignatureArmour(text, SignBlock(own->privateKey.bytes, block)));
  Message(M::Done);
}

void TextOperations::VerifyText() {
  keys::StirEntropyPool();
  const auto armour = SignatureArmourReader::Read(window_.InputText());
  if (!armour)
    return Message(M::SignatureUnreadable);
  const Bytes digest = keys::DigestBytes(armour->SignedBytes());
  const std::optional<Bytes> key = ReadOthersKey(M::SignerKeyTitle, M::SignerKeyDamaged);
  if (!key)
    return;
  const std::optional<Bytes> signature = armour->Signature();
  if (!signature)
    return Message(M::SignatureUnreadable);

  const auto fingerprint = Part(*key, KeyLayout::KeyFingerprint);
  const Bytes decoded = keys::PublicTransform(Part(*key, KeyLayout::PublicTable), *signature);
  if (!std::ranges::equal(decoded, MakeSignatureBlock(digest, fingerprint))) {
    Message(M::SignatureFailed);
    return window_.SetOutputText(M::SignatureFailed);
  }
  window_.SetOutputText(VerifiedTextReport(platform::FromAnsiBytes(Part(*key, KeyLayout::UserName)),
                                           keys::HexForm(fingerprint)));
  Message(M::Done);
}

std::optional<Bytes> TextOperations::ReadOthersKey(const char *title, const char *damaged) {
  const std::string path = AskForKey(title);
  if (path.empty())
    return std::nullopt;
  if (keys::LengthForReading(path) < KeyLayout::FileSize) {
    Message(damaged);
    return std::nullopt;
  }
  Bytes key = ReadKeyFile(path);
  // A file that shrank since its length was taken is as damaged as one whose table was changed.
  if (key.size() < KeyLayout::FileSize ||
      !std::ranges::equal(keys::DigestBytes(Part(key, KeyLayout::PublicTable)),
                          Part(key, KeyLayout::KeyFingerprint))) {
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
  if (password.text.empty()) {
    Message(M::NoPassword);
    return std::nullopt;
  }
  std::optional<Bytes> unlocked = keys::UnlockPrivateKey(key, password.text);
  if (!unlocked) {
    Message(M::KeyOrPasswordWrong);
    return std::nullopt;
  }
  return OwnKey{std::move(key), keys::Secret{std::move(*unlocked)}};
}

std::string TextOperations::AskForKey(const char *title) {
  return window_.FileDialog().Open(keys::KeyFolder(), M::KeyFilter, title);
}

std::string TextOperations::AskPassword() {
  Shared().EnteredPassword.clear();
  window_.ShowPasswordPrompt();
  return std::exchange(Shared().EnteredPassword, {});
}

void TextOperations::Message(const std::string &text) { dialogs_.ShowMessage(text, M::Title); }

std::string VerifiedTextReport(const std::string &signerName, const std::string &fingerprintHex) {
  return "签名验证正确！\r\n\r\n签名人名称：  " + signerName + "\r\n\r\n签名密钥指纹：  " +
         fingerprintHex;
}

std::string WithoutTrailingBlanks(const std::string &text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

} // namespace quil::windows
