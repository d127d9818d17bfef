/*
 * Checks the main window's plain helpers. ProgressBarWidth scales done/total blocks onto the bar's
 * full width, which is 7830 as the 4-of-4 case shows, and rounds down. It gives nothing for a zero
 * total and never shrinks as blocks finish. BannerText joins two settings lines with CRLF.
 */
#include "MainWindowLogic.h"

#include "QuilmetSettings.h"

#include <gtest/gtest.h>

namespace quil::windows {
namespace {

// Worked: 1 of 4 is 7830/4 = 1957.5, kept as 1957. The last case shows that done times width does
// not overflow at the 32-bit maximum.
TEST(ProgressBarWidthTest, IsTheShareOfTheFullWidthRoundedDown) {
  struct Case {
    std::int32_t done, total;
    int width;
  } cases[] = {{0, 4, 0},
               {1, 4, 1957},
               {2, 4, 3915},
               {3, 4, 5872},
               {4, 4, 7830},
               {1, 1000, 7},
               {999, 1000, 7822},
               {1, 2, 3915},
               {200000, 200001, 7829},
               {2147483647, 2147483647, 7830}};
  for (const Case &c : cases)
    EXPECT_EQ(ProgressBarWidth(c.done, c.total), c.width) << c.done << " of " << c.total;
}

TEST(ProgressBarWidthTest, NothingWhileTheTotalIsZero) {
  EXPECT_EQ(ProgressBarWidth(0, 0), std::nullopt);
  EXPECT_EQ(ProgressBarWidth(1, 0), std::nullopt);
}

TEST(ProgressBarWidthTest, NeverShrinksWhileTheBlocksAreDone) {
  for (std::int32_t total : {2, 3, 7, 257, 4099}) {
    int last = 0;
    for (std::int32_t done = 1; done <= total; ++done) {
      const int width = ProgressBarWidth(done, total).value();
      ASSERT_GE(width, last) << done << " of " << total;
      last = width;
    }
    EXPECT_EQ(last, ProgressBarFullWidth);
  }
}

TEST(BannerTextTest, NoticeWithWebAddressThenCallWithContactAddress) {
  const std::string banner = BannerText();
  const auto crlf = banner.find("\r\n");
  ASSERT_NE(crlf, std::string::npos);
  EXPECT_EQ(banner.substr(0, crlf), std::string(settings::BannerNotice) + settings::WebAddress);
  EXPECT_EQ(banner.substr(crlf + 2), std::string(settings::BannerCall) + settings::ContactAddress);
}

} // namespace
} // namespace quil::windows
