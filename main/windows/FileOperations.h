// The main window's six file operations: file encrypt, decrypt, sign and verify, and the two
// combined operations that run those as steps, each step's output the next one's input. Plain C++:
// the window is reached through FileOperationWindow, the boxes and file dialog through the Dialogs
// facade.
#pragma once

#include "Dialogs.h"
#include "Files.h"
#include "Md5.h"
#include "SharedState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quil::windows {

// What the file operations drive in the main window.
class FileOperationWindow {
public:
  virtual void DisableCommands() = 0;
  virtual void EnableCommands() = 0;
  virtual void SetWindowHeight(int twips) = 0;
  // The progress bar's frame in the banner's place, and back.
  virtual void ShowProgressFrame() = 0;
  virtual void HideProgressFrame() = 0;
  virtual void SetProgressWidth(int twips) = 0;
  // The progress timer, which redraws the bar from BlocksDone and BlocksTotal; 0 stops it.
  virtual void SetProgressTimerInterval(int milliseconds) = 0;
  // The report box made visible and enabled, emptied, then given text.
  virtual void ShowReport(const std::string &text) = 0;
  // The two modal dialogs; only their OK writes EnteredPassword / ChosenKeyPath of the shared
  // state.
  virtual void ShowPasswordPrompt() = 0;
  virtual void ShowKeyChooser() = 0;
  virtual platform::FileOpenDialog &FileDialog() = 0;

protected:
  ~FileOperationWindow() = default;
};

class FileOperations {
public:
  FileOperations(FileOperationWindow &window, platform::Dialogs &dialogs)
      : window_(window), dialogs_(dialogs) {}

  void FileEncrypt();
  void FileDecrypt();
  void FileSign();
  void FileVerify();
  void EncryptAndSign();
  void DecryptAndVerify();

private:
  // A whole operation, or one single operation inside a combined one.
  enum class Scope { Operation, Step };
  class Run;
  // Runs body inside a Run of scope; a failure that escapes it is told in a box before the run
  // ends.
  void Perform(Scope scope, const std::function<void()> &body);
  void TellFailure();

  // The single operations on a given input: the path written, or nullopt when they failed (told)
  // or were cancelled. None shows its completion message, which is the caller's.
  std::optional<std::string> EncryptFile(const std::string &input);
  std::optional<std::string> DecryptFile(const std::string &input);
  std::optional<std::string> SignFile(const std::string &input);
  using SingleStep = std::optional<std::string> (FileOperations::*)(const std::string &);
  // A single operation on its own: the input asked for with filter and title, then step, then the
  // message done when it gave an output.
  void RunSingle(const char *filter, const char *title, SingleStep step, const char *done);

  // The steps of the single operations that the combined ones share. Each returns nullopt when it
  // failed (told) or was cancelled.
  // Encrypts input, as it is once the user has chosen the recipient, into out, made here for
  // target and left unnamed for the caller; gives the MD5 of the plaintext enciphered.
  std::optional<platform::Md5Digest> EncryptUnnamed(const std::string &input,
                                                    const std::string &target,
                                                    std::optional<platform::AtomicFileWriter> &out);
  // The signature file over a plaintext of the given MD5, made with the key and password the user
  // gives.
  std::optional<keys::Bytes> SignatureFor(const platform::Md5Digest &digest);
  struct Decrypted {
    std::string path;           // the plaintext's
    platform::Md5Digest digest; // of the plaintext written
  };
  // Decrypts the .qc file open as in, length bytes, named input, beside input.
  std::optional<Decrypted> DecryptOpenFile(const std::string &input, int in, std::uint64_t length);
  // Shows the verification report of the signature (the bytes of the signature file at
  // signaturePath) for the signed file, or tells why not; digestOfSigned gives the signed file's
  // MD5 when the verification comes to it.
  void VerifySignature(const std::string &signaturePath, const keys::Bytes &signature,
                       const std::string &signedPath,
                       const std::function<platform::Md5Digest()> &digestOfSigned);
  void CombineEncryptAndSign();
  void SplitDecryptAndVerify();

  // The file dialog over the program folder; "" when cancelled.
  std::string AskForInput(const std::string &filter, const std::string &title);
  // The file dialog; "" when cancelled.
  std::string AskForFile(const std::string &initDir, const std::string &filter,
                         const std::string &title);
  std::string ChooseKey(); // the key chooser, through ChosenKeyPath
  // The key whose fingerprint is given, found in the key file list, else chosen in the file
  // dialog; "" when cancelled, or when the chosen file is too short for a key (damagedText is
  // then told).
  std::string KeyByFingerprintOrDialog(std::span<const std::uint8_t> fingerprint,
                                       const std::string &filter, const std::string &title,
                                       const char *damagedText);
  keys::Password AskPassword(); // the password prompt; an empty entry becomes one blank
  // The private key of the key file key, unlocked with the password the user enters; nullopt
  // when it does not open (told).
  std::optional<keys::Secret> UnlockOwnKey(const keys::Bytes &key);
  void Message(const std::string &text);
  // Tells text; the operation gives no output.
  std::nullopt_t Failed(const std::string &text);

  FileOperationWindow &window_;
  platform::Dialogs &dialogs_;
};

// Messages of the file operations.
namespace FileMessages {
inline constexpr const char *Title = "Quilmet";
inline constexpr const char *EmptyToEncrypt = "空文件不能加密！";
inline constexpr const char *RecipientKeyDamaged = "接收方的密钥损坏！";
inline constexpr const char *Encrypted = "文件加密完成";
inline constexpr const char *CannotDecrypt = "文件错误，无法解密！";
inline constexpr const char *OwnKeyDamaged = "您的密钥损坏！";
inline constexpr const char *KeyOrPasswordWrong = "您的密钥损坏，或者口令错误！";
inline constexpr const char *ForcedKey =
    "密钥与密文不匹配！但Quilmet仍将为你进行强制密钥！请自行审核解密的结果！";
inline constexpr const char *DigestMismatch = "密文已经解密，但MD5校验失败，请自行审核解密的结果";
inline constexpr const char *Decrypted = "文件解密完成";
inline constexpr const char *EmptyToSign = "空文件无法签名！";
inline constexpr const char *Signed = "文件签名完成";
inline constexpr const char *SignatureFileWrong = "签名文件错误！";
inline constexpr const char *SignerKeyDamaged = "签名人的密钥损坏！";
inline constexpr const char *SignatureFailed = "签名文件验证失败！\r\n小心他人假冒签名！";
inline constexpr const char *EncryptedAndSigned = "加密并且签名完成";
// The reason after a read failure's path.
inline constexpr const char *ChangedWhileRead = "文件在读取期间被改动";
inline constexpr const char *CannotRecognise = "密文格式错误，无法识别！";
} // namespace FileMessages

// The verification report of a signature that holds.
std::string VerificationReport(const std::string &signaturePath, const std::string &signedPath,
                               const std::string &signerName, const std::string &fingerprintHex,
                               const std::string &keyReport);

// path less its last count characters (UTF-8 characters, not bytes).
std::string WithoutLastCharacters(const std::string &path, std::size_t count);

} // namespace quil::windows
