// The two text armours of the text window, and its other output: the cipher armour (a wrapped
// message key and an enciphered text in hex form), the signature armour (a text and its
// signature) and the decrypted text under its header. Plain C++: texts are UTF-8 with CR LF line
// breaks.
//
// The readers do not parse lines. They normalise the whole text (upper case; blanks, full-width
// blanks and CR LF pairs removed), find a shorter search string inside each marker line, and cut
// the payloads at distances derived from where those stand inside the written lines; so writer
// and reader must use exactly these marker lines.
#pragma once

#include "SharedState.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quil::windows {

using Bytes = keys::Bytes;

// The first line of every output of the text window but a verification result.
namespace OutputHeader {
inline constexpr std::string_view CipherText = "以下部分为上方文字的密文：";
inline constexpr std::string_view SignatureText = "以下部分为上方文字的签名：";
inline constexpr std::string_view PlainText = "以下部分为上方数据的原文：";
} // namespace OutputHeader

inline constexpr std::string_view LineBreak = "\r\n";

// One marker line as the writer puts it down, and the part of it the readers search for.
struct ArmourMarker {
  std::string_view Line;
  std::string_view Search;
  // Characters from the start of the written line to the search string inside it.
  constexpr std::size_t Offset() const { return Line.find(Search); }
};

inline constexpr std::size_t MarkerLineLength = 59;

namespace CipherArmour {
inline constexpr ArmourMarker First{"-----------------------T_X_T_Q_C_0_1-----------------------",
                                    "--------T_X_T_Q_C_0_1-----------"};
inline constexpr ArmourMarker KeyBegin{
    "----------------------K_E_Y_B_E_G_I_N----------------------",
    "-------K_E_Y_B_E_G_I_N---------"};
inline constexpr ArmourMarker KeyEnd{"---------------K_E_Y_E_N_D-----T_X_T_B_E_G_I_N-------------",
                                     "----K_E_Y_E_N_D-----T_X_T_B_E_G_I_N----"};
inline constexpr ArmourMarker TextEnd{"------------------------T_X_T_E_N_D------------------------",
                                      "---------------T_X_T_E_N_D----------"};
inline constexpr ArmourMarker Markers[] = {First, KeyBegin, KeyEnd, TextEnd};
} // namespace CipherArmour

namespace SignatureArmour {
inline constexpr ArmourMarker First{"-----------------------T_X_T_Q_S_0_1-----------------------",
                                    "-------------T_X_T_Q_S_0_1------------"};
inline constexpr ArmourMarker Text{"---------------------------T_X_T---------------------------",
                                   "-----------------T_X_T--------------"};
inline constexpr ArmourMarker Signature{
    "---------------------------S_I_G---------------------------",
    "-----------S_I_G----------------"};
inline constexpr ArmourMarker End{"------------------------S_I_G_E_N_D------------------------",
                                  "-------------S_I_G_E_N_D--------------"};
inline constexpr ArmourMarker Markers[] = {First, Text, Signature, End};
// The signature's hex form is written in two lines of this many digits.
inline constexpr std::size_t DigitsPerLine = 48;
} // namespace SignatureArmour

// The cipher armour of a 288-byte wrapped message key and the enciphered text, header first.
std::string WriteCipherArmour(std::span<const std::uint8_t> wrappedMessageKey,
                              std::span<const std::uint8_t> body);

// The signature armour of text, exactly as it stands, and its 48-byte signature, header first.
std::string WriteSignatureArmour(std::string_view text, std::span<const std::uint8_t> signature);

// The decrypted text under its header and two empty lines.
std::string PlainTextOutput(std::string_view text);

// What the copy button puts on the clipboard: text less the 13 characters of the cipher header,
// then of the signature header, then of the plain-text header, each only where it stands at the
// very start. The line break that ended a header stays.
std::string WithoutOutputHeaders(std::string_view text);

// The normalised text, in UTF-8: upper-cased, then without blanks, without full-width blanks and
// without CR LF pairs (taken from left to right). Lone CRs, lone LFs and tabs stay; a byte that
// is no part of a UTF-8 character becomes U+FFFD. Linear in the length, and no larger than the
// text but for such bytes and for the few letters whose capital takes more bytes.
std::string NormalisedText(std::string_view text);

// Bytes of a payload in hex form: two digits a byte, "0" to "9" and "A" to "F" (or ":" to "?",
// and lower case before normalisation). Nothing for an odd count, an empty payload or any other
// character.
std::optional<Bytes> ReadHexForm(std::string_view payload);

struct CipherArmourContent {
  Bytes WrappedMessageKey; // 288 bytes
  Bytes Body;              // the enciphered text, at least one byte
};

// The cipher armour read from a pasted text; nothing when it is malformed.
std::optional<CipherArmourContent> ReadCipherArmour(std::string_view text);

// The signature armour, read in two steps: its signed text at once, its signature only once the
// signer's key is known.
class SignatureArmourReader {
public:
  // Nothing when the markers are missing or out of order or the signed text is empty.
  static std::optional<SignatureArmourReader> Read(std::string_view text);

  // The signed text as it was digested: normalised, in ANSI bytes.
  const Bytes &SignedBytes() const { return signedBytes_; }

  // The 48-byte signature; nothing when its payload is not 96 hex digits.
  std::optional<Bytes> Signature() const;

private:
  SignatureArmourReader(Bytes signedBytes, std::optional<std::string> signaturePayload)
      : signedBytes_(std::move(signedBytes)), signaturePayload_(std::move(signaturePayload)) {}

  Bytes signedBytes_;
  std::optional<std::string> signaturePayload_; // cut but not read; nothing when it cannot be
};

} // namespace quil::windows
