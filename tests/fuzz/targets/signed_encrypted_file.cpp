// The encrypted and signed file (.sc) on arbitrary bytes: its split into the two parts, written
// through the atomic writer, then the decryption and the verification of the plaintext's digest.
#include "FileReaders.h"
#include "FileSteps.h"
#include "Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quil;
  const std::string folder = fuzz::TheWorld().scratch;
  const std::string path = fuzz::PutInput("data.sc", data, size);
  const auto split = windows::SignedEncryptedSplit(platform::RegularFileLength(path).value_or(0));
  if (!split)
    return 0;
  const std::string signature = folder + "/data.qs", cipher = folder + "/data.qc";
  {
    const platform::FileDescriptor fd = platform::OpenRegularFile(path);
    platform::AtomicFileWriter signatureOut(signature), cipherOut(cipher);
    windows::WriteSignedEncryptedParts(fd.get(), *split, signatureOut, cipherOut);
    signatureOut.Commit();
    cipherOut.Commit();
  }
  if (const auto digest = fuzz::DecryptSteps(cipher))
    fuzz::VerifySteps(signature, *digest);
  return 0;
}
