// The engine class: public table of a private key (QuKey), public transform (QTK2), private
// transform (QTK1), byte mixer (QTK3), the two notices and the loading of the engine's tables.
#pragma once

#include "Mixer.h"
#include "Scheme.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quil::engine {

using Bytes = std::vector<std::uint8_t>;

class QTK {
public:
  // libraryPath: the engine library file; its digest fixes the permutations, and RND lies beside
  // it.
  explicit QTK(std::string libraryPath);

  Bytes QTK2(const Bytes &QTK2_in1, const Bytes &QTK2_in2);
  Bytes QTK1(const Bytes &QTK1_in1, const Bytes &QTK1_in2);
  Bytes QuKey(const Bytes &QuKey_in);
  Bytes QTK3(const Bytes &QTK3_in);
  void ForSale();
  void DllRight();
  // Throws std::system_error when RND or the library file cannot be opened or read. An RND that
  // is not a regular file of exactly DictionarySize bytes is a broken dictionary: it draws the
  // same message as a first byte of 0 and leaves the dictionary zero.
  void DllLoad();

  const std::uint8_t *Dictionary() const { return RndDictionary.get(); }
  const PermutationSet &Permutations() const { return PermTable; }

private:
  Bytes DigestFile(const std::string &path);
  Block256 BuildPermutation(const Block256 &input);
  // QTK3 with its pump pass, on a block already copied.
  Block256 MixCall(Block256 b);
  KeyStream MakeKeyStream(const Block256 &key);

  struct FreeBytes {
    void operator()(std::uint8_t *p) const { std::free(p); }
  };

  std::string libraryPath_;
  std::unique_ptr<std::uint8_t[], FreeBytes> RndDictionary;
  PermutationSet PermTable{};
};

// The engine's application title and texts.
inline constexpr const char *EngineTitle = "Quilmet";
inline constexpr const char *DictionaryNotConfigured = "系统异常，字典RND文件未正确配置！";
inline constexpr const char *UnexpectedError = "系统发生了不可预知的错误！";

} // namespace quil::engine
