/*
 * Serves random bytes from getrandom or an installed RandomSource, under one mutex that also
 * guards the generator's most recent value. NextGeneratorValue turns eight bytes into a double and
 * keeps it, so that an argument of 0 returns it again.
 */
#include "Random.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

namespace quil::platform {
namespace {

std::mutex mutex;
RandomSource *installed = nullptr;
std::optional<double> lastValue;

void FillFromSystem(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is retried.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    done += static_cast<std::size_t>(n);
  }
}

void FillLocked(std::span<std::uint8_t> out) {
  if (installed != nullptr)
    installed->Fill(out);
  else
    FillFromSystem(out);
}

} // namespace

RandomSource *SetRandomSource(RandomSource *source) {
  std::lock_guard lock(mutex);
  RandomSource *previous = installed;
  installed = source;
  // A new source starts without a kept value, so an argument of 0 draws from it.
  lastValue.reset();
  return previous;
}

void FillRandom(std::span<std::uint8_t> out) {
  std::lock_guard lock(mutex);
  FillLocked(out);
}

double NextGeneratorValue(int argument) {
  std::lock_guard lock(mutex);
  if (argument == 0 && lastValue)
    return *lastValue;
  std::uint8_t bytes[8];
  FillLocked(bytes);
  // The bytes are read first byte highest: with all eight at 0xFF, bits >> 11 is 2^53 - 1, which
  // gives 1 - 2^-53, the largest value below 1.
  std::uint64_t bits = 0;
  for (std::uint8_t b : bytes)
    bits = bits << 8 | b;
  // 53 bits: every value is a double in [0, 1) exactly.
  lastValue = static_cast<double>(bits >> 11) * 0x1p-53;
  return *lastValue;
}

} // namespace quil::platform
