// Element text and host-value conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "panel_text.h"

namespace {

// NaN of either sign gives 0, and both infinities saturate like finite values past the ends of the
// range.
TEST(ToInt32, TruncatesTowardZeroAndSaturates) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    std::int32_t out;
  };
  // 2147483646.9 truncates to 2147483646, one below the maximum, so it is not pinned. 2147483648.0
  // is one past INT32_MAX and is pinned to it. -2147483648.9 truncates toward zero to exactly
  // INT32_MIN.
  const Case cases[] = {
      {0.0, 0},
      {3.99, 3},
      {-3.99, -3},
      {16380.7, 16380},
      {2147483646.9, 2147483646},
      {2147483647.0, INT32_MAX},
      {2147483648.0, INT32_MAX},
      {1e300, INT32_MAX},
      {inf, INT32_MAX},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {-inf, INT32_MIN},
      {std::nan(""), 0},
      {-std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(to_int32(c.in), c.out) << "input " << c.in;
}

TEST(Wsprintf, IntegerFormatsGiveTheDocumentedText) {
  struct Case {
    const char* format;
    int value;
    const char* text;
  };
  // A width is a minimum, never a cut: "%5d" with 123456 gives all six digits. A negative value
  // counts its sign in the width, so "%03d" of -5 is "-05".
  const Case cases[] = {
      {"%03d", 7, "007"},  {"%03d", 91, "091"},    {"%03d", -5, "-05"},     {"%3d", 7, "  7"},
      {"%3d", -12, "-12"}, {"%05d", 250, "00250"}, {"%5d", -1500, "-1500"}, {"%5d", 123456, "123456"},
  };
  for (const Case& c : cases) {
    char out[WSPRINTF_BUFFER];
    int length = wsprintfA(out, c.format, c.value);
    EXPECT_STREQ(out, c.text) << c.format << " " << c.value;
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
  }
  char out[WSPRINTF_BUFFER];
  wsprintfA(out, "%s %d", "IAS", 180);
  EXPECT_STREQ(out, "IAS 180");
}

// Natively the integer formats are written without the C library: every
// width, both paddings and the ends of the range must read as it would write
// them, and other formats still go to it.
TEST(Wsprintf, WritesIntegersAsTheCLibraryDoes) {
  const char* formats[] = {"%d",   "%0d",   "%1d",   "%3d",  "%03d", "%5d",  "%05d", "%10d",  "%011d", "%12d",
                           "%99d", "%099d", "%100d", "%-5d", "%+4d", "% 3d", "%x",   "%3d%%", "(%d)",  "%3i"};
  // INT32_MIN has no positive counterpart in 32 bits, so any digit writer that negates first meets
  // its edge here and at INT32_MIN + 1.
  const int values[] = {0, 1, -1, 7, -7, 99, -99, 100, 999, -1000, 12345, -123456, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (const char* format : formats) {
    for (int value : values) {
      char out[WSPRINTF_BUFFER];
      char expected[WSPRINTF_BUFFER];
      const int length = wsprintfA(out, format, value);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      const int expected_length = std::snprintf(expected, sizeof expected, format, value);
#pragma GCC diagnostic pop
      EXPECT_STREQ(out, expected) << format << " " << value;
      EXPECT_EQ(length, expected_length) << format << " " << value;
    }
  }
}

TEST(Wsprintf, StopsAtTheWindowsLimitOf1024Characters) {
  std::string long_text(3000, 'x');
  // The vector is one buffer plus 16 bytes, all '#'. 1024 characters and a terminator are written,
  // and index WSPRINTF_BUFFER must stay '#'.
  std::vector<char> out(WSPRINTF_BUFFER + 16, '#');
  int length = wsprintfA(out.data(), "%s", long_text.c_str());
  EXPECT_EQ(length, 1024);
  EXPECT_EQ(std::strlen(out.data()), 1024u);
  EXPECT_EQ(out[WSPRINTF_BUFFER], '#');
}

// A string element with its own buffer of max_chars + 1 plus a guard.
struct TextElement {
  // max + 1 bytes hold the text and its terminator, and 8 more '#' bytes follow as a guard. With
  // max 3 the vector has 12 bytes and indexes 4 to 11 must stay '#'.
  explicit TextElement(std::uint32_t max) : buffer(max + 1 + 8, '#') {
    element.max_chars = max;
    element.text = buffer.data();
  }
  std::string text() const { return element.text; }
  bool guard_intact() const {
    for (std::size_t i = element.max_chars + 1; i < buffer.size(); ++i) {
      if (buffer[i] != '#') return false;
    }
    return true;
  }
  StringElement element{};
  std::vector<char> buffer;
};

TEST(WriteNumber, PinsValuesThatDoNotFitToTheNearestValueThatDoes) {
  struct Case {
    const char* format;
    std::uint32_t max;
    std::int32_t value;
    const char* text;
    std::int32_t written;
  };
  // "%03d" in 3 characters: 1000 writes "1000", four characters, so it is pinned to 999. -100 is
  // pinned to -99, and with "%d" in one character -5 is pinned to 0.
  const Case cases[] = {
      {"%03d", 3, 91, "091", 91},
      {"%03d", 3, 999, "999", 999},
      {"%03d", 3, 1000, "999", 999},
      {"%03d", 3, INT32_MAX, "999", 999},
      {"%03d", 3, -99, "-99", -99},
      {"%03d", 3, -100, "-99", -99},
      {"%03d", 3, INT32_MIN, "-99", -99},
      {"%3d", 3, 1250, "999", 999},
      {"%3d", 3, -7, " -7", -7},
      {"%05d", 5, 123456, "99999", 99999},
      {"%05d", 5, -123456, "-9999", -9999},
      {"%5d", 5, 35000, "35000", 35000},
      {"%5d", 5, 100000, "99999", 99999},
      {"%d", 1, -5, "0", 0},
      // Wider than the maximum for every value: the last text tried, cut.
      {"%5d", 3, 42, "   ", 0},
      {"%05d", 2, -42, "00", 0},
  };
  for (const Case& c : cases) {
    TextElement e(c.max);
    EXPECT_EQ(write_number(&e.element, c.format, c.value), c.written) << c.format << " " << c.value;
    EXPECT_EQ(e.text(), c.text) << c.format << " " << c.value;
    EXPECT_TRUE(e.guard_intact());
  }
}

// Every integer format and maximum against the C library's text of the value
// pinned one digit at a time, as the documented rule reads.
TEST(WriteNumber, GivesTheCLibrarysTextOfThePinnedValue) {
  // Values on each side of a power of ten, and widths up to and past ten
  // characters, meet the edges of the path that writes a text of exactly the
  // format's width.
  const char* formats[] = {"%d", "%2d", "%3d", "%03d", "%5d", "%05d", "%8d", "%9d", "%10d", "%010d", "%012d"};
  const int values[] = {0,        7,         -7,        42,         -42,        99,        100,      -99,
                        -100,     999,       1000,      -1000,      9999,       -9999,     12345,    -123456,
                        99999999, -99999999, 999999999, -999999999, 1000000000, INT32_MAX, INT32_MIN};
  for (const char* format : formats) {
    for (int value : values) {
      for (std::uint32_t max = 0; max <= 12; ++max) {
        std::int32_t pinned = value;
        char expected[64];
        // This is the reference rule. Format the value, and if it is too long pin it to plus or
        // minus digits-1 nines and try again. Example: 1000 with "%d" in 3 fails down to digits 4,
        // is pinned to 999, then fits at digits 3. Ten digits covers any int32.
        for (int digits = 10; digits >= 0; --digits) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
          const int length = std::snprintf(expected, sizeof expected, format, pinned);
#pragma GCC diagnostic pop
          if (static_cast<std::uint32_t>(length) <= max) break;
          std::int32_t limit = 0;
          for (int i = 0; i < digits - 1; ++i) limit = limit * 10 + 9;
          // limit is at most 999999999, so -limit cannot overflow.
          pinned = pinned > limit ? limit : (pinned < -limit ? -limit : pinned);
        }
        // When not even 0 fits, the last text tried is cut to the element's maximum, as
        // write_number does.
        expected[std::min<std::size_t>(std::strlen(expected), max)] = '\0';
        TextElement e(max);
        // write_number returns the value it actually wrote, after pinning.
        EXPECT_EQ(write_number(&e.element, format, value), pinned) << format << " " << value << " in " << max;
        EXPECT_EQ(e.text(), expected) << format << " " << value << " in " << max;
        EXPECT_TRUE(e.guard_intact()) << format << " " << value << " in " << max;
      }
    }
  }
}

TEST(WriteText, CutsToTheElementsMaximum) {
  TextElement e(5);
  write_text(&e.element, "ALTSEL        FT");
  EXPECT_EQ(e.text(), "ALTSE");
  EXPECT_TRUE(e.guard_intact());
  // A shorter text must replace the whole previous one, so its terminator ends it at "VS" rather
  // than leaving "VSTSE".
  write_text(&e.element, "VS");
  EXPECT_EQ(e.text(), "VS");
}

}  // namespace
