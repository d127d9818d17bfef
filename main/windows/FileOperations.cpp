#include "FileOperations.h"

#include "Digests.h"
#include "Failures.h"
#include "FileFormats.h"
#include "FileReaders.h"
#include "FileStream.h"
#include "Files.h"
#include "KeyFile.h"
#include "KeyReport.h"
#include "KeySearch.h"
#include "MainWindowLogic.h"
#include "Md5.h"
#include "MessageKey.h"
#include "OutputNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quil::windows {
namespace {

namespace M = FileMessages;
namespace KeyLayout = keys::KeyFileLayout;
using keys::Shared;

using keys::FieldOf;
using keys::KeyFolder;
using keys::ReadFailure;
using keys::Reading;
using keys::Secret;
using keys::UserFailure;
using keys::WriteFailure;
using keys::Writing;

std::uint64_t LengthOf(const std::string &path) { return keys::LengthForReading(path); }

Bytes ReadHead(const std::string &path, std::size_t size) { return keys::ReadHeadOf(path, size); }

Bytes ReadKeyFile(const std::string &path) { return ReadHead(path, KeyLayout::FileSize); }

platform::FileDescriptor OpenInput(const std::string &path) {
  return Reading(path, [&] { return platform::OpenRegularFile(path); });
}

// The read and write bits of the open file fd: what a file made from it may have at most, so that
// a plaintext is no more readable than the file it came from.
mode_t PermissionsOf(int fd, const std::string &path) {
  struct stat info {};
  if (fstat(fd, &info) != 0)
    throw ReadFailure(path, errno);
  return info.st_mode & 0666;
}

// What tells that an open file changed: its length and its modification time.
struct FileState {
  std::uint64_t length;
  timespec modified;
  bool operator==(const FileState &other) const {
    return length == other.length && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileState StateOf(int fd, const std::string &path) {
  struct stat info {};
  if (fstat(fd, &info) != 0)
    throw ReadFailure(path, errno);
  return {static_cast<std::uint64_t>(info.st_size), info.st_mtim};
}

// Streams the open file through stages, as long as it was at start; a file that changes while it
// is read (another program saving over it) fails the read: its bytes are partly old, partly new.
void StreamUnchanged(int fd, const std::string &path, const FileState &start,
                     const platform::StreamStages &stages) {
  const auto failIfChanged = [&] {
    if (StateOf(fd, path) != start)
      throw UserFailure("无法读取文件：" + path + "\r\n" + M::ChangedWhileRead);
  };
  Reading(path, [&] {
    try {
      platform::StreamFileRange(fd, 0, start.length, stages);
    } catch (const std::system_error &) { // a file cut short ends the read early
      failIfChanged();
      throw;
    }
  });
  failIfChanged();
}

// Removes a file this run wrote, open as fd, while path still holds it; a file saved under the
// name since is left alone.
void RemoveOwn(const std::string &path, const platform::FileDescriptor &fd) {
  try {
    platform::RemoveIfStillHolds(path, fd.get());
  } catch (const std::system_error &error) {
    throw UserFailure("无法删除文件：" + path + "\r\n" +
                      keys::FileErrorReason(error.code().value()));
  }
}

// A temporary of decrypt and verify, named, and the descriptor that recognises it.
struct Temporary {
  std::string path;
  platform::FileDescriptor fd{-1};
};

void Put(Bytes &bytes, keys::Field field, std::span<const std::uint8_t> value) {
  std::copy_n(value.begin(), field.size, bytes.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

// MD5 of the whole file at path, read in chunks beside the digest.
platform::Md5Digest DigestOfFile(const std::string &path) {
  const std::uint64_t length = LengthOf(path);
  const platform::FileDescriptor fd = OpenInput(path);
  platform::Md5Stream md5;
  Reading(path, [&] {
    platform::StreamFileRange(
        fd.get(), 0, length,
        {.Transform = [&](std::span<std::uint8_t> chunk) { md5.Update(chunk); }});
  });
  return md5.Final();
}

// Stops the progress bar's redrawing and empties the bar and its counters.
void StopProgress(FileOperationWindow &window) {
  window.SetProgressTimerInterval(0);
  window.SetProgressWidth(0);
  Shared().BlocksDone = 0;
  Shared().BlocksTotal = 0;
}

// The progress bar in the banner's place, redrawn from BlocksDone and BlocksTotal, while a long
// step without a bar of its own runs; put away with its counters after it.
class ProgressShown {
public:
  explicit ProgressShown(FileOperationWindow &window) : window_(window) {
    window_.ShowProgressFrame();
    window_.SetProgressTimerInterval(1);
  }
  ~ProgressShown() {
    StopProgress(window_);
    window_.HideProgressFrame();
  }
  ProgressShown(const ProgressShown &) = delete;
  ProgressShown &operator=(const ProgressShown &) = delete;

private:
  FileOperationWindow &window_;
};

} // namespace

// Holds the window while an operation, or one step of a combined operation, runs: the pool is
// stirred, the buttons disabled and the window at its normal height; on every way out the progress
// bar is put away and its counters reset. Only a whole operation enables the buttons at its end:
// between the steps of a combined operation they stay disabled.
class FileOperations::Run {
public:
  Run(FileOperationWindow &window, Scope scope) : window_(window), scope_(scope) {
    keys::StirEntropyPool();
    window_.DisableCommands();
    window_.SetWindowHeight(NormalHeight);
  }
  ~Run() {
    StopProgress(window_);
    if (scope_ == Scope::Operation)
      window_.EnableCommands();
    window_.HideProgressFrame();
  }
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

private:
  FileOperationWindow &window_;
  Scope scope_;
};

void FileOperations::Perform(Scope scope, const std::function<void()> &body) {
  try {
    const Run run(window_, scope);
    try {
      body();
    } catch (...) {
      TellFailure(); // while the run still holds the buttons
    }
  } catch (...) {
    TellFailure();
  }
}

void FileOperations::TellFailure() { Message(keys::FailureText()); }

void FileOperations::RunSingle(const char *filter, const char *title, SingleStep step,
                               const char *done) {
  Perform(Scope::Operation, [=, this] {
    const std::string input = AskForInput(filter, title);
    if (!input.empty() && (this->*step)(input))
      Message(done);
  });
}

void FileOperations::FileEncrypt() {
  RunSingle("*.*|*.*", "请选择需要加密的文件", &FileOperations::EncryptFile, M::Encrypted);
}

void FileOperations::FileDecrypt() {
  RunSingle("*.qc|*.qc", "请选择需要解密的文件", &FileOperations::DecryptFile, M::Decrypted);
}

void FileOperations::FileSign() {
  RunSingle("*.*|*.*", "请选择需要签名的文件", &FileOperations::SignFile, M::Signed);
}

void FileOperations::FileVerify() {
  Perform(Scope::Operation, [this] {
    const std::string input = AskForInput("*.qs|*.qs", "请选择需要验证签名的文件");
    if (input.empty())
      return;
    if (!IsSignatureFileLength(LengthOf(input)))
      return Message(M::SignatureFileWrong);
    // The signed file is looked for under the signature's name less its suffix.
    std::string signedPath = WithoutLastCharacters(input, 3);
    if (!platform::IsTaken(signedPath)) {
      signedPath = AskForFile(Shared().ProgramFolder, "*.*|*.*", "请选择需要验证签名的原文件");
      if (signedPath.empty() || LengthOf(signedPath) == 0)
        return;
    }
    VerifySignature(input, ReadSignatureFile(input), signedPath,
                    [&] { return DigestOfFile(signedPath); });
  });
}

void FileOperations::EncryptAndSign() {
  Perform(Scope::Operation, [this] { CombineEncryptAndSign(); });
}

void FileOperations::DecryptAndVerify() {
  Perform(Scope::Operation, [this] { SplitDecryptAndVerify(); });
}

std::optional<std::string> FileOperations::EncryptFile(const std::string &input) {
  if (LengthOf(input) == 0)
    return Failed(M::EmptyToEncrypt);
  OutputNamer namer;
  const std::string output = namer.Name(input, EncryptedFile::Suffix);
  std::optional<platform::AtomicFileWriter> out;
  if (!EncryptUnnamed(input, output, out))
    return std::nullopt;
  const std::string written =
      Writing(output, [&] { return namer.Commit(*out, output, input, EncryptedFile::Suffix); });
  window_.SetProgressWidth(ProgressBarFullWidth);
  return written;
}

std::optional<platform::Md5Digest>
FileOperations::EncryptUnnamed(const std::string &input, const std::string &target,
                               std::optional<platform::AtomicFileWriter> &out) {
  // Opened before the key chooser: what is enciphered, and digested, is the file chosen, whatever
  // holds its name by then.
  const platform::FileDescriptor in = OpenInput(input);
  const std::string keyPath = ChooseKey();
  if (keyPath.empty())
    return std::nullopt;
  const Bytes key = ReadKeyFile(keyPath);
  // A short key file reads as zeros past its end, so its table cannot match.
  if (key.size() < KeyLayout::FileSize ||
      !keys::SameBytes(keys::DigestBytes(FieldOf(key, KeyLayout::PublicTable)),
                       FieldOf(key, KeyLayout::KeyFingerprint)))
    return Failed(M::RecipientKeyDamaged);
  // The file as it is now, after the prompts: a document saved meanwhile is enciphered whole.
  const FileState start = StateOf(in.get(), input);
  if (start.length == 0)
    return Failed(M::EmptyToEncrypt);

  Bytes head(EncryptedFile::HeadSize, 0);
  PutFormatHeader(head, FormatHeader::EncryptedMagic);
  Put(head, EncryptedFile::RecipientFingerprint, FieldOf(key, KeyLayout::KeyFingerprint));
  Secret messageKey{MakeMessageKey()};
  Put(head, EncryptedFile::WrappedMessageKey,
      WrapMessageKey(messageKey.bytes, FieldOf(key, KeyLayout::PublicTable)));
  window_.ShowProgressFrame();

  // The plaintext is digested as it is read and enciphered as it arrives; the head, which holds
  // the digest, is written last.
  Writing(target, [&] { out.emplace(target); });
  platform::Md5Stream md5;
  keys::BlockCipherStream cipher(messageKey.bytes, start.length,
                                 keys::BlockCipherStream::Direction::Encrypt);
  Writing(target, [&] { out->Append(head); });
  window_.SetProgressTimerInterval(1);
  StreamUnchanged(in.get(), input, start,
                  {.AfterRead = [&](std::span<const std::uint8_t> chunk) { md5.Update(chunk); },
                   .Transform = [&](std::span<std::uint8_t> chunk) { cipher.Process(chunk); },
                   .Sink =
                       [&](std::span<const std::uint8_t> chunk) {
                         Writing(target, [&] { out->Append(chunk); });
                       }});
  window_.SetProgressTimerInterval(0);
  const platform::Md5Digest digest = md5.Final();
  Put(head, EncryptedFile::PlaintextDigest, digest);
  Writing(target, [&] { out->WriteAt(0, head); });
  return digest;
}

std::optional<std::string> FileOperations::DecryptFile(const std::string &input) {
  const std::uint64_t length = LengthOf(input);
  if (!EncryptedFileHasBody(length))
    return Failed(M::CannotDecrypt);
  const platform::FileDescriptor in = OpenInput(input);
  std::optional<Decrypted> decrypted = DecryptOpenFile(input, in.get(), length);
  if (!decrypted)
    return std::nullopt;
  return std::move(decrypted->path);
}

std::optional<FileOperations::Decrypted>
FileOperations::DecryptOpenFile(const std::string &input, int in, std::uint64_t length) {
  OutputNamer namer;
  const std::string base = WithoutLastCharacters(input, 3);
  const std::string output = namer.DecryptedName(base);
  const Bytes head = ReadEncryptedHead(in, input);

  // The user's key: by the fingerprint the file names, else chosen.
  const auto named = FieldOf(head, EncryptedFile::RecipientFingerprint);
  const std::string keyPath =
      KeyByFingerprintOrDialog(named, "*.key|*.key", "请选择您的密钥", M::OwnKeyDamaged);
  if (keyPath.empty())
    return std::nullopt;
  const Bytes key = ReadKeyFile(keyPath);
  std::optional<Secret> privateKey = UnlockOwnKey(key);
  if (!privateKey)
    return std::nullopt;
  // The unlocked key's fingerprint is the stored one: the unlock has compared them.
  if (!keys::SameBytes(FieldOf(key, KeyLayout::KeyFingerprint), named))
    Message(M::ForcedKey);
  if (!IsEncryptedHead(head))
    return Failed(M::CannotDecrypt);

  window_.DisableCommands();
  window_.ShowProgressFrame();
  Secret messageKey{
      UnwrapMessageKey(FieldOf(head, EncryptedFile::WrappedMessageKey), privateKey->bytes)};
  keys::Wipe(privateKey->bytes);

  // The plaintext goes to a temporary beside the output and is digested on its way there; the
  // output appears only after the digest warning. The input is read through the descriptor opened
  // before the prompts: its name may hold another file by now.
  const mode_t mode = PermissionsOf(in, input);
  platform::AtomicFileWriter out =
      Writing(output, [&] { return platform::AtomicFileWriter(output, mode); });
  window_.SetProgressTimerInterval(1);
  const platform::Md5Digest digest =
      DecipherBody(in, input, length, messageKey.bytes,
                   [&](ByteSpan chunk) { Writing(output, [&] { out.Append(chunk); }); });
  window_.SetProgressTimerInterval(0);
  if (!keys::SameBytes(digest, FieldOf(head, EncryptedFile::PlaintextDigest)))
    Message(M::DigestMismatch);
  std::string written = Writing(output, [&] { return namer.Commit(out, output, base, ""); });
  window_.SetProgressWidth(ProgressBarFullWidth);
  return Decrypted{std::move(written), digest};
}

std::optional<std::string> FileOperations::SignFile(const std::string &input) {
  if (LengthOf(input) == 0)
    return Failed(M::EmptyToSign);
  OutputNamer namer;
  const std::string output = namer.Name(input, SignatureFile::Suffix);
  const std::optional<Bytes> image = SignatureFor(DigestOfFile(input));
  if (!image)
    return std::nullopt;
  return Writing(output, [&] {
    platform::AtomicFileWriter out(output);
    out.Append(*image);
    return namer.Commit(out, output, input, SignatureFile::Suffix);
  });
}

std::optional<Bytes> FileOperations::SignatureFor(const platform::Md5Digest &digest) {
  Bytes image(SignatureFile::Size, 0);
  PutFormatHeader(image, FormatHeader::SignatureMagic);
  Put(image, SignatureFile::SignedDigest, digest);

  const std::string keyPath = AskForFile(KeyFolder(), "*.KEY|*.KEY", "请选择您的密钥");
  if (keyPath.empty())
    return std::nullopt;
  if (LengthOf(keyPath) < KeyLayout::FileSize)
    return Failed(M::OwnKeyDamaged);
  const Bytes key = ReadKeyFile(keyPath);
  const std::optional<Secret> privateKey = UnlockOwnKey(key);
  if (!privateKey)
    return std::nullopt;

  const auto fingerprint = FieldOf(key, KeyLayout::KeyFingerprint);
  Put(image, SignatureFile::SignerFingerprint, fingerprint);
  Put(image, SignatureFile::Signature,
      SignBlock(privateKey->bytes, MakeSignatureBlock(digest, fingerprint)));
  return image;
}

void FileOperations::VerifySignature(const std::string &signaturePath, const Bytes &signature,
                                     const std::string &signedPath,
                                     const std::function<platform::Md5Digest()> &digestOfSigned) {
  const std::string keyPath =
      KeyByFingerprintOrDialog(FieldOf(signature, SignatureFile::SignerFingerprint), "*.KEY|*.KEY",
                               "请选择签名人的密钥", M::SignerKeyDamaged);
  if (keyPath.empty())
    return;
  const platform::Md5Digest digest = digestOfSigned();
  if (!IsSignatureImage(signature))
    return Message(M::SignatureFileWrong);

  const Bytes key = ReadKeyFile(keyPath);
  if (key.size() < KeyLayout::FileSize) // shrank since its length was taken
    throw ReadFailure(keyPath, EIO);
  const std::optional<Bytes> fingerprint =
      VerifiedSignerFingerprint(signature, digest, FieldOf(key, KeyLayout::PublicTable));
  if (!fingerprint)
    return Message(M::SignatureFailed);

  window_.SetWindowHeight(ReportHeight);
  window_.ShowReport(
      VerificationReport(signaturePath, signedPath, keys::FieldText(key, KeyLayout::UserName),
                         keys::HexForm(*fingerprint), keys::DescribeKeyFile(keyPath)));
}

void FileOperations::CombineEncryptAndSign() {
  const std::string input = AskForInput("*.*|*.*", "请选择需要加密并签名的文件");
  if (input.empty())
    return;
  if (LengthOf(input) == 0)
    return Message(M::EmptyToEncrypt);

  // The encrypted file stays unnamed while the signing asks for its key and password, and takes
  // its name only with the signature joined to it: no name ever holds part of the joined file,
  // and a cancelled signing leaves nothing. The signature covers the plaintext the encryption
  // read, through its digest.
  const std::string joined = input + SignedEncryptedFile::Suffix;
  std::optional<platform::AtomicFileWriter> out;
  std::optional<platform::Md5Digest> digest;
  Perform(Scope::Step, [&] {
    digest = EncryptUnnamed(input, joined, out);
    if (digest)
      window_.SetProgressWidth(ProgressBarFullWidth);
  });
  if (!digest)
    return;
  std::optional<Bytes> signature;
  Perform(Scope::Step, [&] { signature = SignatureFor(*digest); });
  if (!signature)
    return;

  OutputNamer namer;
  const std::string name = namer.Name(input, SignedEncryptedFile::Suffix);
  Writing(name, [&] {
    out->Append(*signature);
    namer.Commit(*out, name, input, SignedEncryptedFile::Suffix);
  });
  Message(M::EncryptedAndSigned);
}

void FileOperations::SplitDecryptAndVerify() {
  const std::string input = AskForInput("*.sc|*.sc", "请选择需要解密并验证签名的文件");
  if (input.empty())
    return;
  const std::optional<std::uint64_t> split = SignedEncryptedSplit(LengthOf(input));
  if (!split)
    return Message(M::CannotRecognise);

  const std::string base = WithoutLastCharacters(input, 3);
  OutputNamer namer;
  Temporary signature{namer.Name(base, SignatureFile::Suffix)};
  Temporary cipher{namer.Name(base, EncryptedFile::Suffix)};
  // Each temporary is kept open from its writing on: it is read through that descriptor, and its
  // name removed only while it still holds that file.
  try {
    const platform::FileDescriptor in = OpenInput(input);
    const mode_t mode = PermissionsOf(in.get(), input);
    platform::AtomicFileWriter signatureOut =
        Writing(signature.path, [&] { return platform::AtomicFileWriter(signature.path, mode); });
    platform::AtomicFileWriter cipherOut =
        Writing(cipher.path, [&] { return platform::AtomicFileWriter(cipher.path, mode); });
    {
      const ProgressShown busy(window_);
      WriteSignedEncryptedParts(in.get(), input, *split, signatureOut, cipherOut,
                                [](std::uint64_t done, std::uint64_t total) {
                                  Shared().BlocksDone = static_cast<std::int32_t>(done);
                                  Shared().BlocksTotal = static_cast<std::int32_t>(total);
                                });
    }
    signature.path = Writing(signature.path, [&] {
      signature.fd = signatureOut.Duplicate();
      return namer.Commit(signatureOut, signature.path, base, SignatureFile::Suffix);
    });
    cipher.path = Writing(cipher.path, [&] {
      cipher.fd = cipherOut.Duplicate();
      return namer.Commit(cipherOut, cipher.path, base, EncryptedFile::Suffix);
    });
  } catch (...) {
    try {
      if (signature.fd.get() >= 0)
        platform::RemoveIfStillHolds(signature.path, signature.fd.get());
    } catch (const std::system_error &) { // the first failure is the one told
    }
    throw;
  }

  std::optional<Decrypted> plaintext;
  Perform(Scope::Step, [&] { plaintext = DecryptOpenFile(cipher.path, cipher.fd.get(), *split); });
  if (plaintext) {
    // The signature stays beside the plaintext, whatever the verification finds: the report
    // names it. The plaintext is the one just digested on its way to the disk.
    Perform(Scope::Step, [&] {
      VerifySignature(signature.path, ReadSignatureFile(signature.fd.get(), signature.path),
                      plaintext->path, [&] { return plaintext->digest; });
    });
    RemoveOwn(cipher.path, cipher.fd);
  } else {
    RemoveOwn(cipher.path, cipher.fd);
    RemoveOwn(signature.path, signature.fd);
  }
}

std::string FileOperations::AskForInput(const std::string &filter, const std::string &title) {
  return AskForFile(Shared().ProgramFolder, filter, title);
}

std::string FileOperations::AskForFile(const std::string &initDir, const std::string &filter,
                                       const std::string &title) {
  return window_.FileDialog().Open(initDir, filter, title);
}

std::string FileOperations::KeyByFingerprintOrDialog(std::span<const std::uint8_t> fingerprint,
                                                     const std::string &filter,
                                                     const std::string &title,
                                                     const char *damagedText) {
  std::string keyPath;
  if (!keys::AllZero(fingerprint))
    keyPath = keys::FindKeyByFingerprint(fingerprint);
  if (!keyPath.empty())
    return keyPath; // the search returns only keys that are not damaged
  keyPath = AskForFile(KeyFolder(), filter, title);
  if (!keyPath.empty() && LengthOf(keyPath) < KeyLayout::FileSize) {
    Message(damagedText);
    return {};
  }
  return keyPath;
}

std::string FileOperations::ChooseKey() {
  Shared().ChosenKeyPath.clear();
  window_.ShowKeyChooser();
  return std::exchange(Shared().ChosenKeyPath, {});
}

keys::Password FileOperations::AskPassword() {
  // Made in place, so that no unwiped copy of the password is left behind.
  keys::Password password{keys::PromptForPassword([this] { window_.ShowPasswordPrompt(); })};
  if (password.text.empty())
    password.text.push_back(' ');
  return password;
}

std::optional<Secret> FileOperations::UnlockOwnKey(const Bytes &key) {
  const keys::Password password = AskPassword();
  std::optional<Bytes> unlocked = keys::UnlockPrivateKey(key, password.text);
  if (!unlocked)
    return Failed(M::KeyOrPasswordWrong);
  std::optional<Secret> secret(std::in_place);
  secret->bytes = std::move(*unlocked);
  return secret;
}

void FileOperations::Message(const std::string &text) { dialogs_.ShowMessage(text, M::Title); }

std::nullopt_t FileOperations::Failed(const std::string &text) {
  Message(text);
  return std::nullopt;
}

std::string VerificationReport(const std::string &signaturePath, const std::string &signedPath,
                               const std::string &signerName, const std::string &fingerprintHex,
                               const std::string &keyReport) {
  const std::string gap = "\r\n\r\n";
  return "签名验证结果：" + gap + "签名文件：  " + signaturePath + gap + "被签名文件：  " +
         signedPath + gap + "签名人名称：  " + signerName + gap + "签名密钥指纹：  " +
         fingerprintHex + gap + "签名验证正确！" + gap +
         "--------------------签名密钥的详情--------------------" + gap + keyReport;
}

std::string WithoutLastCharacters(const std::string &path, std::size_t count) {
  std::size_t end = path.size();
  for (std::size_t i = 0; i < count && end > 0; ++i) {
    --end;
    // Step back over the continuation bytes of a multi-byte character.
    while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80)
      --end;
  }
  return path.substr(0, end);
}

} // namespace quil::windows
