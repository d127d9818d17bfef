/*
 * Tests the building, checking and unlocking of key records against the KeyFileLayout fields.
 * BuildKeyRecord turns holder fields, a private key and a password into a 65,536-byte record.
 * CheckKeyFile reads a record from disk and returns Valid, Invalid or Expired. UnlockPrivateKey
 * gives back the private key, or nothing, from a record and a password. The KeysTest fixture
 * supplies what these tests lean on: a program folder, an engine, a settable clock in world.clock,
 * and the helpers MakeKey, Put, Holder and PrivateKeyFrom.
 */
#include "KeyFile.h"
#include "AnsiCodePage.h"
#include "Digests.h"
#include "KeysTestSupport.h"
#include "Md5.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quil::keys::test {
namespace {

namespace fs = std::filesystem;
namespace L = KeyFileLayout;
using quil::test::Hex;
using quil::test::ReadFile;
using quil::test::ToHex;

// Copies the bytes of one layout field, from its offset up to field.end(); as the header check
// below shows, Field{0, 19} gives the first 19 bytes.
Bytes Slice(const Bytes &bytes, Field field) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(field.offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(field.end()));
}

class KeyFileTest : public KeysTest {};

// Builds one record and checks each field: the text fields, the blank and zero padding, and the
// derived parts (public table, digests, masked key, signature) against values worked out here on
// their own.
TEST_F(KeyFileTest, BuiltRecordHoldsEveryFieldAtItsPlace) {
  HolderFields holder = Holder({2030, 1, 15});
  holder.PhotoDigest = {0xAB, 0xCD};
  const Bytes key = PrivateKeyFrom(1);
  const Bytes record = BuildKeyRecord(holder, key, "secret");
  // The record size never depends on the holder's texts.
  ASSERT_EQ(record.size(), 65536u);

  // The header is compared whole as fixed bytes: 12, then 3, then 3, then 1, so 19 bytes in all.
  EXPECT_EQ(ToHex(Slice(record, {0, 19})), "51544B203031206B65790101"
                                           "1E010F"
                                           "500500"
                                           "02");
  // Only two digest bytes are set, so the other 14 of this 16-byte field stay zero, which is 28
  // hex zeros.
  EXPECT_EQ(ToHex(Slice(record, L::PhotoDigest)), "ABCD" + std::string(28, '0'));
  const Bytes name = Slice(record, L::UserName);
  // The name is stored in GBK, two bytes per character, and then padded with blanks; FieldText
  // reads it back without the blanks.
  EXPECT_EQ(ToHex(Bytes(name.begin(), name.begin() + 5)), "D5C5C8FD20") << "GBK, then blanks";
  EXPECT_EQ(FieldText(record, L::UserName), "张三");
  EXPECT_EQ(Slice(record, L::OtherInfo2), Bytes(100, ' ')) << "an empty box is blanks";
  const Bytes five = Slice(record, L::OtherInfo5);
  // Here the stored text follows two leading blanks, and FieldText drops blanks on both sides.
  EXPECT_EQ(ToHex(Bytes(five.begin(), five.begin() + 11)), "2020B1B8D7A2CEE5202020");
  EXPECT_EQ(FieldText(record, L::OtherInfo5), "备注五");
  EXPECT_EQ(Slice(record, L::Filler), Bytes(9000, ' '));
  EXPECT_EQ(Slice(record, L::KeyRemarks), Bytes(664, ' '));
  EXPECT_EQ(Slice(record, L::IdentityBlock), Bytes(1000, 0));
  EXPECT_EQ(Slice(record, L::Reserved), Bytes(14320, 0));

  // The public table is whatever the engine's QuKey call makes from the private key. The
  // fingerprint is the digest of that table, and InfoDigest is the digest of the InfoCovered
  // range.
  const Bytes table = Engine().Call("QuKey", {&key});
  EXPECT_EQ(Slice(record, L::PublicTable), table);
  EXPECT_EQ(Slice(record, L::KeyFingerprint), DigestBytes(table));
  EXPECT_EQ(Slice(record, L::InfoDigest), DigestBytes(Slice(record, L::InfoCovered)));
  // The mask stream is Digest256 of the password's ANSI bytes, and every one of the 256 masked
  // bytes must equal key[k] XOR stream[k].
  const Bytes stream = Digest256(platform::ToAnsiBytes("secret"));
  const Bytes masked = Slice(record, L::MaskedPrivateKey);
  for (std::size_t k = 0; k < 256; ++k)
    ASSERT_EQ(masked[k], key[k] ^ stream[k]) << k;
  // The public transform of the signature gives back the signed block.
  const Bytes signature = Slice(record, L::SelfSignature);
  // The signed block is SignedDigests, then SignedHeader, then one byte of value 1. QTK2 is given
  // the table and the signature and must return exactly this block.
  Bytes signedBlock = Slice(record, L::SignedDigests);
  const Bytes header = Slice(record, L::SignedHeader);
  signedBlock.insert(signedBlock.end(), header.begin(), header.end());
  signedBlock.push_back(1);
  EXPECT_EQ(Engine().Call("QTK2", {&table, &signature}), signedBlock);
}

// The limits checked here: UserName holds 100 bytes, so 50 two-byte characters pass and 51 throw
// length_error, and OtherInfo[4] takes 465 bytes but not 466. An empty password, a 255-byte key
// and a ValidUntil in 1999 each throw invalid_argument.
TEST_F(KeyFileTest, BuilderRefusesWhatDoesNotFit) {
  const Bytes key = PrivateKeyFrom(2);
  HolderFields holder = Holder();
  holder.UserName.clear();
  for (int i = 0; i < 50; ++i)
    holder.UserName += "名";
  EXPECT_NO_THROW(BuildKeyRecord(holder, key, "p")) << "50 two-byte characters are 100 bytes";
  holder.UserName += "名";
  EXPECT_THROW(BuildKeyRecord(holder, key, "p"), std::length_error);

  holder = Holder();
  holder.OtherInfo[4] = std::string(465, 'x');
  EXPECT_NO_THROW(BuildKeyRecord(holder, key, "p"));
  holder.OtherInfo[4] += 'x';
  EXPECT_THROW(BuildKeyRecord(holder, key, "p"), std::length_error);

  holder = Holder();
  EXPECT_THROW(BuildKeyRecord(holder, key, ""), std::invalid_argument);
  EXPECT_THROW(BuildKeyRecord(holder, Bytes(255, 1), "p"), std::invalid_argument);
  holder.ValidUntil = {1999, 1, 1};
  EXPECT_THROW(BuildKeyRecord(holder, key, "p"), std::invalid_argument);
}

// Each case flips bit 0x40 of one byte. Changes in KeyRemarks, Reserved, IdentityBlock or
// MaskedPrivateKey keep the record Valid. Changes anywhere else, up to and including the last byte
// at offset 65535, make it Invalid.
TEST_F(KeyFileTest, ChangedRegionsAndTheirResult) {
  const Bytes record = MakeKey(3);
  struct Case {
    const char *region;
    std::size_t offset;
    KeyCheck result;
  };
  const Case cases[] = {
      {"nothing", 0, KeyCheck::Valid},
      {"KeyRemarks", L::KeyRemarks.offset + 5, KeyCheck::Valid},
      {"reserved zeros", L::Reserved.offset + 100, KeyCheck::Valid},
      {"IdentityBlock", L::IdentityBlock.offset + 999, KeyCheck::Valid},
      {"MaskedPrivateKey", L::MaskedPrivateKey.offset, KeyCheck::Valid},
      {"UserName", L::UserName.offset + 1, KeyCheck::Invalid},
      {"filler", L::Filler.end() - 1, KeyCheck::Invalid},
      {"BirthDate", L::BirthDate.offset, KeyCheck::Invalid},
      {"ValidUntil", L::ValidUntil.offset, KeyCheck::Invalid},
      {"magic", L::Magic.offset + 9, KeyCheck::Invalid},
      {"header byte", L::Version.offset + 1, KeyCheck::Invalid},
      {"KeyFingerprint", L::KeyFingerprint.offset + 15, KeyCheck::Invalid},
      {"InfoDigest", L::InfoDigest.offset, KeyCheck::Invalid},
      {"SelfSignature", L::SelfSignature.offset + 47, KeyCheck::Invalid},
      {"PublicTable", L::PublicTable.offset + 20000, KeyCheck::Invalid},
      {"last byte", 65535, KeyCheck::Invalid},
  };
  for (const Case &c : cases) {
    Bytes changed = record;
    // The "nothing" case writes the record unchanged, so it checks that the untouched record is
    // Valid.
    if (std::string(c.region) != "nothing")
      changed[c.offset] ^= 0x40;
    EXPECT_EQ(CheckKeyFile(Put("KEY/k.key", changed)), c.result) << c.region;
  }
}

// A file one byte short is Invalid. A file of 70,000 bytes is Valid, because only the first 65,536
// bytes are read.
TEST_F(KeyFileTest, LengthsMissingFilesAndFolders) {
  const Bytes record = MakeKey(4);
  EXPECT_EQ(CheckKeyFile(Put("KEY/short.key", Bytes(record.begin(), record.end() - 1))),
            KeyCheck::Invalid);
  Bytes longer = record;
  longer.resize(70000, 0xEE);
  EXPECT_EQ(CheckKeyFile(Put("KEY/long.key", longer)), KeyCheck::Valid)
      << "bytes beyond 65,535 are not read";

  // Checking a missing file creates it with no bytes, and a second check of that empty file is
  // still Invalid.
  const std::string missing = program / "KEY/none.key";
  EXPECT_EQ(CheckKeyFile(missing), KeyCheck::Invalid);
  ASSERT_TRUE(fs::exists(missing)) << "the probe leaves an empty file";
  EXPECT_EQ(fs::file_size(missing), 0u);
  EXPECT_EQ(CheckKeyFile(missing), KeyCheck::Invalid);

  // A missing folder is not created. A folder named like a key, and a path that passes through a
  // file as if it were a folder, are both Invalid.
  EXPECT_EQ(CheckKeyFile(program / "NOFOLDER/x.key"), KeyCheck::Invalid);
  EXPECT_FALSE(fs::exists(program / "NOFOLDER"));
  fs::create_directories(program / "KEY/folder.key");
  EXPECT_EQ(CheckKeyFile(program / "KEY/folder.key"), KeyCheck::Invalid);
  EXPECT_EQ(CheckKeyFile(program / "KEY/short.key/x"), KeyCheck::Invalid) << "a file as folder";
}

// A link that points to itself cannot be opened, so the check throws system_error instead of
// returning Invalid.
TEST_F(KeyFileTest, AFileThatCannotBeOpenedRaisesAFileError) {
  const std::string loop = program / "loop.key";
  fs::create_symlink(loop, loop);
  EXPECT_THROW(CheckKeyFile(loop), std::system_error);

  const std::string locked = Put("locked.key", MakeKey(5));
  // Mode 0444 still lets the check read the key, so a read-only key passes.
  chmod(locked.c_str(), 0444);
  EXPECT_EQ(CheckKeyFile(locked), KeyCheck::Valid) << "read-only keys are read";
}

TEST_F(KeyFileTest, AFileWithoutReadRightsRaisesAFileError) {
  const std::string locked = Put("locked.key", MakeKey(5));
  // The program folder is reopened to 0755 so that only the file's mode 0 can block the read. The
  // child returns 0 only if the check throws system_error.
  chmod(locked.c_str(), 0);
  chmod(program.path().c_str(), 0755); // only the file's own mode may stop the check
  const int code = quil::test::RunInChild([&] {
    quil::test::DropRootRights(); // root reads any file
    try {
      CheckKeyFile(locked);
    } catch (const std::system_error &) {
      return 0;
    }
    return 1;
  });
  EXPECT_EQ(code, 0);
}

// Only the date counts. On the last valid day even 23:59:59.999 is still Valid, and the next day,
// or any later month, is Expired.
TEST_F(KeyFileTest, ExpiryComparesYearMonthDayWithToday) {
  struct Case {
    KeyDate until;
    platform::LocalTime today;
    KeyCheck result;
  };
  const Case cases[] = {
      {{2030, 1, 15}, {2014, 6, 14}, KeyCheck::Valid},
      {{2030, 1, 15}, {2030, 1, 15, 23, 59, 59, 999}, KeyCheck::Valid},
      {{2030, 1, 15}, {2030, 1, 16}, KeyCheck::Expired},
      {{2030, 1, 15}, {2029, 12, 31}, KeyCheck::Valid},
      {{2030, 1, 15}, {2030, 2, 1}, KeyCheck::Expired},
      {{2014, 12, 31}, {2015, 1, 1}, KeyCheck::Expired},
      {{2014, 12, 31}, {2014, 12, 31}, KeyCheck::Valid},
  };
  // Both records come from the same key seed and password and differ only in ValidUntil; each case
  // picks its file by the year it expects.
  const std::string until2030 = Put("KEY/a.key", MakeKey(6, "pw", {2030, 1, 15}));
  const std::string until2014 = Put("KEY/b.key", MakeKey(6, "pw", {2014, 12, 31}));
  for (const Case &c : cases) {
    // The clock is set before each check, so the cases do not depend on each other's order.
    world.clock.now = c.today;
    const std::string &path = c.until.year == 2030 ? until2030 : until2014;
    EXPECT_EQ(CheckKeyFile(path), c.result)
        << c.until.year << "-" << c.until.month << "-" << c.until.day << " on " << c.today.year
        << "-" << c.today.month << "-" << c.today.day;
  }
}

// A single blank and a 1,000-character password both unlock. Changing the case, adding a trailing
// blank, giving an empty password or dropping one byte of the record each give nothing.
TEST_F(KeyFileTest, UnlockingWithRightWrongEmptyAndBlankPasswords) {
  const Bytes key = PrivateKeyFrom(7);
  const std::string longPassword(1000, 'q');
  for (const std::string &password : {std::string("secret"), std::string(" "), longPassword}) {
    const Bytes record = BuildKeyRecord(Holder(), key, password);
    const std::optional<Bytes> unlocked = UnlockPrivateKey(record, password);
    ASSERT_TRUE(unlocked) << password.size();
    EXPECT_EQ(*unlocked, key);
  }
  const Bytes record = BuildKeyRecord(Holder(), key, "secret");
  EXPECT_FALSE(UnlockPrivateKey(record, "secreT"));
  EXPECT_FALSE(UnlockPrivateKey(record, "secret "));
  EXPECT_FALSE(UnlockPrivateKey(record, ""));
  EXPECT_FALSE(UnlockPrivateKey(Bytes(record.begin(), record.end() - 1), "secret"));

  // CheckKeyFile does not cover the masked key, so the damaged record still checks Valid, yet
  // unlocking it fails.
  Bytes damaged = record;
  damaged[L::MaskedPrivateKey.offset + 128] ^= 1;
  EXPECT_EQ(CheckKeyFile(Put("KEY/d.key", damaged)), KeyCheck::Valid);
  EXPECT_FALSE(UnlockPrivateKey(damaged, "secret")) << "a damaged masked key never unlocks";
}

// The four Chinese characters become 8 GBK bytes, and the stream is Digest256 of those bytes. A
// password missing its last character does not unlock.
TEST_F(KeyFileTest, ChinesePasswordsGoThroughGbk) {
  const std::string password = "口令密码";
  EXPECT_EQ(PasswordStream(password), Digest256(Hex("BFB518D189C7A241")));
  const Bytes key = PrivateKeyFrom(8);
  const Bytes record = BuildKeyRecord(Holder(), key, password);
  EXPECT_EQ(UnlockPrivateKey(record, password), key);
  EXPECT_FALSE(UnlockPrivateKey(record, "口令密"));
}

// With the fingerprint changed, the default rule refuses even the right password. OwnPublicTable
// does not rely on the fingerprint, so it unlocks with the right password and still refuses a
// wrong one.
TEST_F(KeyFileTest, PasswordChangeRuleComparesWithTheFilesOwnTable) {
  const Bytes key = PrivateKeyFrom(9);
  Bytes record = BuildKeyRecord(Holder(), key, "old");
  record[L::KeyFingerprint.offset] ^= 1;
  EXPECT_FALSE(UnlockPrivateKey(record, "old"));
  EXPECT_EQ(UnlockPrivateKey(record, "old", UnlockRule::OwnPublicTable), key);
  EXPECT_FALSE(UnlockPrivateKey(record, "new", UnlockRule::OwnPublicTable));
}

// Only spaces are trimmed; tabs and newlines stay, and a text of nothing but spaces becomes empty.
TEST(KeyFileText, TrimmingRemovesBlanksOnly) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\ta\n"), "\ta\n");
  EXPECT_EQ(TrimBlanks("   "), "");
  // The buffer reaches the end of KeyRemarks, so field offsets index it directly. Three of the
  // four GBK bytes go at offsets 661 to 663 of the 664-byte field, which cuts it inside the second
  // character, and FieldText shows that broken character as "?".
  Bytes field(L::KeyRemarks.end(), ' ');
  const Bytes cut = platform::ToAnsiBytes("备注");
  std::copy(cut.begin(), cut.end() - 1, field.begin() + L::KeyRemarks.offset + 661);
  EXPECT_EQ(FieldText(field, L::KeyRemarks), "备?") << "a remark cut inside a character";
}

} // namespace
} // namespace quil::keys::test
