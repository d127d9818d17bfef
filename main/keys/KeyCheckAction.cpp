#include "KeyCheckAction.h"

#include "Digests.h"
#include "Files.h"
#include "Identity.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "KeyReport.h"
#include "SharedState.h"

#include <algorithm>
#include <numeric>

namespace quil::keys {
namespace {

using namespace manager;
namespace T = KeyCheckTexts;
namespace L = KeyFileLayout;
using Span = std::span<const std::uint8_t>;
const std::string CrLf = "\r\n";

// The identity chain of the key: its lines go in front of the report, or a message says where
// the chain breaks.
void ShowIdentity(KeyManagerWindow &window, const std::string &path, Span key) {
  // The block is read again from the file; a key whose block starts with 16 zero bytes has none.
  const Bytes again = ReadExactHeadOf(path, L::IdentityBlock.end());
  const Span block = FieldOf(Span(again), L::IdentityBlock);
  const Span head = FieldOf(block, identity::PresenceMark);
  if (std::accumulate(head.begin(), head.end(), 0u) == 0)
    return;

  // The chain's two key dialogs start in the key folder.
  const ChainOutcome chain =
      WalkIdentityChain(key, block, WalkRules::KeyCheck([&](const std::string &title) {
                          return window.ShowOpen(KeyFolder(), T::ChainKeyFilter, title);
                        }));
  auto accountLinesInFront = [&] {
    window.SetText(ResultsBox, chain.accountLines + CrLf + CrLf + window.Text(ResultsBox));
  };
  switch (chain.step) {
  case ChainStep::Presence:
    return;
  case ChainStep::Certificate:
    return window.Message(T::CertificateDamaged);
  case ChainStep::ManagementKey:
    if (chain.fault == ChainFault::KeyInvalid)
      window.Message(T::ManagementKeyDamaged);
    else if (chain.fault == ChainFault::FingerprintDiffers)
      window.Message(T::ManagementKeyWrong);
    return; // not found and cancelled: silently
  case ChainStep::Assignment:
    return window.Message(T::AssignmentWrong);
  case ChainStep::LetterPresence:
    return accountLinesInFront();
  case ChainStep::LawyerCertificate:
    accountLinesInFront();
    return window.Message(T::LawyerKeyDamaged);
  case ChainStep::LawyerKey:
    accountLinesInFront();
    if (chain.fault != ChainFault::NotFound)
      window.Message(T::LawyerKeyDamaged);
    return;
  case ChainStep::Statement:
  case ChainStep::Opinion:
    accountLinesInFront();
    return window.Message(T::StatementDamaged);
  case ChainStep::Complete:
    window.SetText(ResultsBox, chain.accountLines + CrLf + chain.letterLines + CrLf + T::Rule +
                                   CrLf + window.Text(ResultsBox));
    return;
  }
}

void CheckKey(KeyManagerWindow &window) {
  // View mode and no loaded key on every click, also when the dialog is then cancelled.
  StirEntropyPool();
  window.ShowViewMode();
  window.LoadedKeyPath.clear();
  const std::string path = window.ShowOpen(KeyFolder(), T::DialogFilter, T::DialogTitle);
  if (path.empty())
    return;

  // The four tests: length, fingerprint, info digest and self-signature.
  window.SetText(ResultsBox, "　　密钥文件：" + path + CrLf);
  // A typed name of a missing file, a folder or anything else that is no file: a read failure.
  if (LengthForReading(path) < L::FileSize) {
    window.Message(T::Damaged);
    window.SetText(ResultsBox, "密钥文件：" + path + T::DamagedTail);
    return;
  }
  // Bytes after the key file's own 65,536 are never read.
  const Bytes file = ReadExactHeadOf(path, L::FileSize);
  const Span key(file);
  auto damaged = [&] {
    window.Message(T::Damaged);
    window.SetText(ResultsBox, "　　密钥文件：" + path + T::DamagedTail);
  };
  // The fingerprint line joins the report as soon as the fingerprint holds.
  if (!SameBytes(DigestBytes(FieldOf(key, L::PublicTable)), FieldOf(key, L::KeyFingerprint)))
    return damaged();
  window.SetText(ResultsBox, window.Text(ResultsBox) + "　　密钥指纹：" +
                                 HexForm(FieldOf(key, L::KeyFingerprint)) + CrLf);
  // The info digest and the self-signature (KeyRecordSound tests the fingerprint again first).
  if (!KeyRecordSound(key))
    return damaged();

  // A sound key is shown whole, its remarks go to the editor, and it becomes the loaded key whose
  // remarks GenerateButton saves; the status line goes in front once the details are in place.
  window.SetText(ResultsBox, KeyDetailLines(path, key));
  const std::string remarks = FieldText(key, L::KeyRemarks);
  window.SetText(PasswordOrRemarksBox,
                 T::RemarksHeader + (remarks.empty() ? std::string(T::NoRemarks) : remarks));
  window.SetText(ResultsBox, KeyStatusLine(path, key) + CrLf + CrLf + window.Text(ResultsBox));
  window.LoadedKeyPath = path;
  window.Enable(GenerateButton, true);

  // The key stays loaded whatever its identity block shows.
  ShowIdentity(window, path, key);
}

} // namespace

void RunKeyCheck(KeyManagerWindow &window) {
  try {
    CheckKey(window);
  } catch (...) {
    TellFailure(window);
  }
}

} // namespace quil::keys
