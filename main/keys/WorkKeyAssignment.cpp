#include "WorkKeyAssignment.h"

#include "Identity.h"
#include "KeyFile.h"
#include "KeyFileLayout.h"
#include "KeyFileWrite.h"
#include "SharedState.h"

#include <algorithm>
#include <utility>

namespace quil::keys {
namespace {

namespace T = WorkKeyAssignmentTexts;
namespace L = KeyFileLayout;
using Span = std::span<const std::uint8_t>;

// The local year as the certificate's year byte counts it; a clock in 2000 or earlier keeps its
// whole year, which no certificate reaches.
int CurrentYearByte() {
  const int year = platform::LocalNow().year;
  return year > 2000 ? year - 2000 : year;
}

void AssignWorkKey(KeyManagerWindow &window) {
  // The management key M; an expired one still signs.
  const std::string management =
      window.ShowOpen(KeyFolder(), KeyManagerTexts::KeyFilter, T::ManagementKeyTitle);
  if (management.empty())
    return;
  if (CheckKeyFileForReading(management) == KeyCheck::Invalid)
    return window.Message(std::string(T::KeyDamaged) + T::NoImport);
  // The certificate file, exactly one record long.
  const std::string certificateFile =
      window.ShowOpen(KeyFolder(), T::CertificateFilter, T::CertificateTitle);
  if (certificateFile.empty())
    return;
  if (LengthForReading(certificateFile) != identity::RecordSize)
    return window.Message(T::CertificateDamaged);
  // The buffer holds the raw certificate; C is its decoded form.
  Bytes buffer = ReadExactHeadOf(certificateFile, identity::RecordSize);
  Bytes c = PublicTransform(Shared().SystemPublicTable, buffer);
  // The certificate must name M.
  const Bytes managementKey = ReadExactHeadOf(management, L::FileSize);
  if (!SameBytes(FieldOf(Span(c), decoded::Fingerprint),
                 FieldOf(Span(managementKey), L::KeyFingerprint)))
    return window.Message(T::CertificateMismatch);
  // Room for the signed assignment.
  buffer.resize(identity::Assignment.end(), 0);
  // Only the year counts: the certificate holds through its last valid year.
  if (CurrentYearByte() > c[decoded::Year.offset])
    return window.Message(T::CertificateExpired);
  // An ordinary account's certificate: a lawyer's (flag 1) is refused too.
  if (!AllZero(FieldOf(Span(c), decoded::AfterYear)))
    return window.Message(T::CertificateDamaged);

  // The work key W, which must be valid today.
  const std::string work =
      window.ShowOpen(KeyFolder(), KeyManagerTexts::KeyFilter, T::WorkKeyTitle);
  if (work.empty())
    return;
  switch (CheckKeyFileForReading(work)) {
  case KeyCheck::Invalid:
    return window.Message(std::string(T::KeyDamaged) + T::NoAssignment);
  case KeyCheck::Expired:
    return window.Message(std::string(T::KeyExpired) + T::NoAssignment);
  case KeyCheck::Valid:
    break;
  }
  // The authorisation end: W's valid-until date, at most the end of the certificate's year; a W
  // that ends in an earlier year is refused.
  const Bytes workKey = ReadExactHeadOf(work, L::FileSize);
  const std::optional<AuthorisationEnd> end =
      AuthorisationEndOf(FieldOf(Span(workKey), L::ValidUntil), c[decoded::Year.offset]);
  if (!end)
    return window.Message(std::string(T::ValidityMismatch) + T::NoAssignment);
  // C becomes the plain assignment: the end, then W's fingerprint.
  c[decoded::Year.offset] = end->year;
  c[decoded::EndMonth.offset] = end->month;
  c[decoded::EndDay.offset] = end->day;
  const Span workFingerprint = FieldOf(Span(workKey), L::KeyFingerprint);
  std::copy(workFingerprint.begin(), workFingerprint.end(),
            c.begin() + static_cast<std::ptrdiff_t>(decoded::Fingerprint.offset));

  // The password; an empty entry is tried as one blank.
  Password password{PromptForPassword([&] { window.ShowPasswordPrompt(); })};
  if (password.text.empty())
    password.text.push_back(' ');
  // M's private key signs the assignment.
  std::optional<Bytes> unlocked = UnlockPrivateKey(managementKey, password.text);
  if (!unlocked)
    return window.Message(T::WrongPassword);
  const Secret privateKey{std::move(*unlocked)};
  const Bytes assignment = PrivateTransform(privateKey.bytes, c);
  std::copy(assignment.begin(), assignment.end(),
            buffer.begin() + static_cast<std::ptrdiff_t>(identity::Assignment.offset));
  // Only the certificate and the assignment in W's identity block change.
  PatchKeyRange(work, L::IdentityBlock.offset + identity::Certificate.offset, buffer);
  window.Message("已指定 " + work + " 为你的工作密钥");
}

} // namespace

std::optional<AuthorisationEnd> AuthorisationEndOf(Span validUntil, std::uint8_t certificateYear) {
  AuthorisationEnd end{validUntil[0], validUntil[1], validUntil[2]};
  if (end.year > certificateYear)
    end = {certificateYear, 12, 31};
  if (end.year < certificateYear)
    return std::nullopt;
  return end;
}

void RunWorkKeyAssignment(KeyManagerWindow &window) {
  try {
    AssignWorkKey(window);
  } catch (...) {
    TellFailure(window);
  }
}

} // namespace quil::keys
