// The operating system's random source and the process-wide generator built on it.
#pragma once

#include <cstdint>
#include <span>

namespace quil::platform {

// Where fresh random bytes come from. The default reads getrandom(2); tests install a fixed
// source where they check exact bytes.
class RandomSource {
public:
  virtual void Fill(std::span<std::uint8_t> out) = 0;

protected:
  ~RandomSource() = default;
};

// Installs source (nullptr: the operating system's source again). Returns the previous one, or
// nullptr when the operating system's source was in use.
RandomSource *SetRandomSource(RandomSource *source);

// Fills out from the installed source. Throws std::system_error when the operating system's
// source fails.
void FillRandom(std::span<std::uint8_t> out);

// The process-wide generator: values in [0, 1). A positive or negative argument gives the next
// value, 0 the most recent value again (the first value when none was asked for yet). It is
// never seeded: every value comes from the random source, so its sequence cannot be foretold.
double NextGeneratorValue(int argument);

} // namespace quil::platform
