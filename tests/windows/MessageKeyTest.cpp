/*
 * Checks the message-key helpers: building a 256-byte key from the entropy pool, wrapping it into
 * six 48-byte engine blocks and unwrapping it again, and the layouts of the signature block and
 * the format header.
 */
#include "MessageKey.h"

#include "KeysTestSupport.h"

#include <gtest/gtest.h>

namespace quil::windows {
namespace {

using keys::Bytes;

class MessageKeyTest : public keys::test::KeysTest {};

// Bytes of 0xFF at positions 0, 7 and 200 are replaced by their index. Other bytes pass through as
// 0x10, and position 255 stays 0xFF.
TEST_F(MessageKeyTest, EveryByteFFBecomesItsIndexButTheLast) {
  Bytes pool(256, 0x10);
  for (const std::size_t i : {std::size_t{0}, std::size_t{7}, std::size_t{200}, std::size_t{255}})
    pool[i] = 0xFF;
  const Bytes key = MessageKeyFromPool(pool);
  ASSERT_EQ(key.size(), 256u);
  EXPECT_EQ(key[0], 0);
  EXPECT_EQ(key[7], 7);
  EXPECT_EQ(key[200], 200);
  EXPECT_EQ(key[255], 0xFF);
  EXPECT_EQ(key[8], 0x10);
}

TEST_F(MessageKeyTest, SixBlocksWrapTheKeyInOrderAndTheLastWrapsAround) {
  const Bytes privateKey = PrivateKeyFrom(5);
  const Bytes table = keys::Engine().Call("QuKey", {&privateKey});
  Bytes messageKey(256);
  for (std::size_t i = 0; i < 256; ++i)
    messageKey[i] = static_cast<std::uint8_t>(255 - i);
  const Bytes wrapped = WrapMessageKey(messageKey, table);
  ASSERT_EQ(wrapped.size(), 288u);
  // Six blocks of 48 bytes cover 288 positions, so block 5 holds key bytes 240–255 followed by
  // bytes 0–31 again.
  for (std::size_t k = 0; k < 6; ++k) {
    const Bytes block(wrapped.begin() + 48 * k, wrapped.begin() + 48 * (k + 1));
    const Bytes plain = keys::Engine().Call("QTK1", {&privateKey, &block});
    Bytes expected;
    for (std::size_t j = 0; j < 48; ++j)
      expected.push_back(messageKey[(48 * k + j) % 256]);
    EXPECT_EQ(plain, expected) << "block " << k;
  }
  EXPECT_EQ(UnwrapMessageKey(wrapped, privateKey), messageKey);
  EXPECT_NE(UnwrapMessageKey(wrapped, PrivateKeyFrom(6)), messageKey);
}

TEST_F(MessageKeyTest, SignatureBlockAndFormatHeader) {
  // Signature block: 16 bytes, then 16 bytes, then 15 zeros and a final 1, 48 bytes in all.
  const Bytes block = MakeSignatureBlock(Bytes(16, 0xAA), Bytes(16, 0xBB));
  Bytes expected(16, 0xAA);
  expected.insert(expected.end(), 16, 0xBB);
  expected.insert(expected.end(), 15, 0);
  expected.push_back(1);
  EXPECT_EQ(block, expected);

  Bytes head(12);
  PutFormatHeader(head, "QTK 01 sig");
  EXPECT_TRUE(HasFormatHeader(head, "QTK 01 sig"));
  EXPECT_FALSE(HasFormatHeader(head, "QTK 01 cry"));
  // The header check covers all twelve bytes: a change at any tested position, or one byte fewer,
  // makes it fail.
  for (const std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{10}, std::size_t{11}}) {
    Bytes changed = head;
    changed[at] ^= 2;
    EXPECT_FALSE(HasFormatHeader(changed, "QTK 01 sig")) << at;
  }
  EXPECT_FALSE(HasFormatHeader(Bytes(head.begin(), head.end() - 1), "QTK 01 sig"));
}

} // namespace
} // namespace quil::windows
