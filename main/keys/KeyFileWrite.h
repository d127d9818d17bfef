// Writing key files, always through the atomic writer (a crash or a full disk never leaves a
// half-written key): the patch of one range of an existing key file (password change, remarks
// saving), and the name and write of a new key file (key generation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

namespace quil::keys {

// Replaces bytes bytes.size() bytes at offset of the key file at path, which must lie within the
// first 65,536 bytes. Every other byte of the file, also those beyond 65,535, and its permissions
// are kept; a link keeps pointing at the file, whose target is replaced. A file that cannot be
// opened for writing (as writing it in place would need), cannot be read, or is (by now) shorter
// than a key file is left as it was: std::system_error naming path.
void PatchKeyFile(const std::string &path, std::size_t offset, std::span<const std::uint8_t> bytes);

// PatchKeyFile for a command of the key manager: a failure throws the write failure of path, its
// reason in words.
void PatchKeyRange(const std::string &path, std::size_t offset,
                   std::span<const std::uint8_t> bytes);

// Where key generation writes a new key: keyFolder + cleanedName + ".KEY" when that name is free;
// else keyFolder + cleanedName + "  " + stamp + "  .KEY"; and when that is taken too (a second
// key of the same name within one second), the first free of the stamp followed by " (2)",
// " (3)", ... Only tests names: creates nothing. keyFolder ends with "/". Names in refused count
// as taken.
std::string NewKeyFilePath(const std::string &keyFolder, const std::string &cleanedName,
                           const std::string &stamp, const std::set<std::string> &refused = {});

// Writes a new key file under NewKeyFilePath's name, never over a key: when anything but an empty
// file is found under that name at the moment of naming, the next free name of the rule. Only the
// owner may read and write it (less the umask). Returns the path written; a failure throws the
// write failure of the path chosen, its reason in words.
std::string WriteNewKeyFile(const std::string &keyFolder, const std::string &cleanedName,
                            const std::string &stamp, std::span<const std::uint8_t> record);

} // namespace quil::keys
