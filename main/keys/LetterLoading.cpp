#include "LetterLoading.h"

#include "Identity.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "KeyFileWrite.h"

#include <algorithm>

namespace quil::keys {
namespace {

namespace T = LetterLoadingTexts;
namespace L = KeyFileLayout;
using Span = std::span<const std::uint8_t>;

// The message of a walk that stopped short of the end; nothing where no key was found and the
// user cancelled the dialog.
const char *RefusalOf(const ChainOutcome &chain) {
  switch (chain.step) {
  case ChainStep::Presence:
    return T::NotAWorkKey;
  case ChainStep::Certificate:
    return T::CertificateDamaged;
  case ChainStep::ManagementKey:
  case ChainStep::LawyerKey:
    if (chain.fault == ChainFault::NotFound)
      return nullptr;
    if (chain.fault == ChainFault::FingerprintDiffers)
      return T::KeyWrong;
    return chain.step == ChainStep::ManagementKey ? T::ManagementKeyDamaged : T::LawyerKeyDamaged;
  case ChainStep::Assignment:
    return T::AssignmentWrong;
  case ChainStep::LawyerCertificate:
    return chain.fault == ChainFault::Year ? T::LawyerYearMismatch : T::LawyerCertificateDamaged;
  case ChainStep::Statement:
    return chain.fault == ChainFault::AccountOrYear ? T::StatementMismatch : T::LetterWrong;
  case ChainStep::Opinion:
    return T::LetterWrong;
  case ChainStep::LetterPresence: // the letter loading always has a letter
  case ChainStep::Complete:
    break;
  }
  return nullptr;
}

void LoadLetter(KeyManagerWindow &window) {
  // The letter file first, then the work key W that takes it.
  const std::string letterFile = window.ShowOpen(KeyFolder(), T::LetterFilter, T::LetterTitle);
  if (letterFile.empty())
    return;
  const std::string work =
      window.ShowOpen(KeyFolder(), KeyManagerTexts::KeyFilter, T::WorkKeyTitle);
  if (work.empty())
    return;
  // An expired work key may take a letter.
  if (CheckKeyFileForReading(work) == KeyCheck::Invalid)
    return window.Message(T::KeyDamaged);
  // The file must hold exactly one letter. It is read at once, so that one that cannot be read is
  // told before any key is looked for.
  if (LengthForReading(letterFile) != identity::Letter.size)
    return window.Message(T::LetterDamaged);
  const Bytes letter = ReadExactHeadOf(letterFile, identity::Letter.size);

  // W's certificate and assignment with the letter behind them, walked as one block:
  // presence, the account certificate, the management key, the assignment, the lawyer's
  // certificate and its year, the lawyer's key, the statement and the opinion.
  const Bytes workKey = ReadExactHeadOf(work, L::FileSize);
  Bytes block(identity::Size, 0);
  const Span assigned = FieldOf(Span(workKey), L::IdentityBlock).first(identity::Letter.offset);
  std::copy(assigned.begin(), assigned.end(), block.begin());
  std::copy(letter.begin(), letter.end(),
            block.begin() + static_cast<std::ptrdiff_t>(identity::Letter.offset));
  const ChainOutcome chain =
      WalkIdentityChain(workKey, block, WalkRules::LetterLoading([&](const std::string &title) {
                          return window.ShowOpen(KeyFolder(), KeyManagerTexts::KeyFilter, title);
                        }));
  if (!chain.Complete()) {
    if (const char *refusal = RefusalOf(chain))
      window.Message(refusal);
    return;
  }
  // Only the letter's bytes of W's identity block change.
  PatchKeyRange(work, L::IdentityBlock.offset + identity::Letter.offset, letter);
  window.Message(T::Done);
}

} // namespace

void RunLetterLoading(KeyManagerWindow &window) {
  try {
    LoadLetter(window);
  } catch (...) {
    TellFailure(window);
  }
}

} // namespace quil::keys
