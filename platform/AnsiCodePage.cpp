#include "AnsiCodePage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace quil::platform {
namespace {

// One conversion descriptor per direction and thread; iconv descriptors keep shift state and
// must not be shared between threads.
class Converter {
public:
  Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("code page conversion not available: ") + from + " to " +
                               to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  // Converts in, replacing every unconvertible or incomplete input piece by replacement: the
  // length of the skipped piece is skip(remaining input).
  template <typename Skip> std::string Run(std::string_view in, char replacement, Skip skip) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
      char *dst = buffer;
      std::size_t dstLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc != static_cast<std::size_t>(-1))
        continue;
      if (errno == E2BIG)
        continue;
      if (errno != EILSEQ && errno != EINVAL)
        throw std::runtime_error("code page conversion failed");
      const std::size_t skipped = skip(std::string_view(src, srcLeft));
      out += replacement;
      src += skipped;
      srcLeft -= skipped;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

private:
  iconv_t cd_;
};

// Length of the UTF-8 character at the start of s, or 1 when it is not a valid one.
std::size_t Utf8CharLength(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  const std::size_t n = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 0;
  if (n == 0 || n > s.size())
    return 1;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
      return 1;
  return n;
}

} // namespace

std::vector<std::uint8_t> ToAnsiBytes(std::string_view text) {
  thread_local Converter toAnsi("CP936", "UTF-8");
  // A valid character CP936 lacks is skipped whole; a broken UTF-8 byte alone.
  const std::string out = toAnsi.Run(text, '?', Utf8CharLength);
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::string FromAnsiBytes(std::span<const std::uint8_t> bytes) {
  thread_local Converter fromAnsi("UTF-8", "CP936");
  return fromAnsi.Run(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                      '?', [](std::string_view) -> std::size_t { return 1; });
}

} // namespace quil::platform
