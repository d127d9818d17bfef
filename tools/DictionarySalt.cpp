/*
 * Finds the one salt marker in an engine library image and counts up, in place, the eight ASCII
 * decimal digits that follow it. The carry runs from the last digit leftwards, like an odometer,
 * and nothing else in the image is touched.
 */
#include "DictionarySalt.h"

#include <algorithm>
#include <stdexcept>

void BumpDictionarySalt(std::vector<std::uint8_t> &library) {
  constexpr std::size_t SaltDigits = 8;
  const auto &marker = DictionarySaltMarker;
  // A second match anywhere after the first is treated as an error too, so the bump never lands on
  // the wrong copy.
  const auto at = std::search(library.begin(), library.end(), marker.begin(), marker.end());
  if (at == library.end() ||
      std::search(at + 1, library.end(), marker.begin(), marker.end()) != library.end())
    throw std::runtime_error("the library holds no single dictionary salt");
  const auto digits = at + static_cast<std::ptrdiff_t>(marker.size());
  const auto isDigit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  if (library.end() - digits < static_cast<std::ptrdiff_t>(SaltDigits) ||
      !std::all_of(digits, digits + SaltDigits, isDigit))
    throw std::runtime_error("malformed dictionary salt");
  // Walks from the last digit back: "12345679" becomes "12345680", and "99999999" turns every
  // digit to '0' and ends the loop without a return.
  for (auto d = digits + SaltDigits; d != digits;) {
    --d;
    if (*d != '9') {
      ++*d;
      return;
    }
    *d = '0';
  }
}
