// Digests and the block cipher of the main program: MD5 of byte arrays, the 256-byte digest
// chained through QTK3, and the 256-byte cipher-feedback block cipher.
#pragma once

#include "SharedState.h"

#include <cstdint>
#include <span>
#include <string>

namespace quil::keys {

inline constexpr std::size_t BlockSize = 256;

// Hex form: every byte as two upper-case hexadecimal digits, high nibble first, no separators.
std::string HexForm(std::span<const std::uint8_t> bytes);

// MD5 of data (16 bytes). Throws std::out_of_range for empty data.
Bytes DigestBytes(std::span<const std::uint8_t> data);

// 256-byte digest: MD5 of data, then data, zero-padded to whole 256-byte blocks; h = QTK3(block
// 0), then B - 1 times h = QTK3(last block XOR h), and the result is QTK3(h). Every chaining step
// uses the last block: stored key files depend on it. Throws std::out_of_range for empty data.
Bytes Digest256(std::span<const std::uint8_t> data);

// Cipher feedback over 256-byte blocks with F(x) = QTK3(x XOR key) and an all-zero initial block;
// the output is exactly as long as data. Only the first 256 key bytes count; with more than one
// block a shorter key throws std::out_of_range. With more than one block, BlocksTotal becomes the
// number of blocks after the first and BlocksDone runs 1..BlocksTotal, one event-pump pass before
// each of those blocks. Empty data gives empty output, with no engine call and no counter change.
Bytes EncryptBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
Bytes DecryptBlocks(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

} // namespace quil::keys
