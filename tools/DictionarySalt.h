// The salt string in the engine library that the dictionary generator may change.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::string_view DictionarySaltMarker = "QUILCRYPT-DICTIONARY-SALT:";

// Counts the eight salt digits after the one marker in library up by one (99999999 wraps to 0).
// Throws std::runtime_error when the library holds no marker, more than one, or no digits after it.
void BumpDictionarySalt(std::vector<std::uint8_t> &library);
