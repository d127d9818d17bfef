// One glibc iconv conversion that replaces what it cannot convert, for the platform's text
// encodings (the ANSI code page, UTF-32).
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quil::platform {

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

  // Converts in, replacing every unconvertible or incomplete input piece by replacement (bytes
  // of the target encoding): the length of the skipped piece is skip(remaining input).
  template <typename Skip>
  std::string Run(std::string_view in, std::string_view replacement, Skip skip) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[4096];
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

// Length of the UTF-8 character at the start of s (not empty), or 1 when it is not a valid one.
std::size_t Utf8CharLength(std::string_view s);

} // namespace quil::platform
