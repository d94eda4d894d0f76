/*
 * Checks a string that holds at most 255 characters and can be read both as a C string and as a
 * length-prefixed one. Text that does not fit is cut, and the length and the closing NUL must
 * agree after each change. Appending empty to empty is the case that writes a report.
 */
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <CoreX/CorePString.h>

#include <cstring>

namespace {

TEST(CorePString, KeepsAtMost255CharactersAndANul) {
  const std::string long_text(300, 'q');
  CorePString p(long_text.c_str());
  EXPECT_EQ(p.strlen(), 255);
  EXPECT_EQ(p.string_size(), 256u);
  EXPECT_EQ(std::string(p.c_str()), long_text.substr(0, 255));
  p.strcatc('z');
  EXPECT_EQ(p.strlen(), 255);
  EXPECT_EQ(std::string(p.c_str()), long_text.substr(0, 255));

  CorePString q("ab");
  EXPECT_STREQ(q.strcatc('c'), "abc");
  EXPECT_EQ(q.strlen(), 3);
  q = static_cast<const char*>(nullptr);
  EXPECT_EQ(q.strlen(), 0);
  EXPECT_STREQ(q.c_str(), "");
  // The first byte is the length, so 2 takes x and y and leaves Z out.
  const unsigned char pascal[] = {2, 'x', 'y', 'Z'};
  q = pascal;
  EXPECT_STREQ(q.c_str(), "xy");
}

TEST(CorePString, StrcatAppendsAndCutsAt255) {
  struct Case {
    size_t left, right, length;
  };
  // The length is left + right, capped at 255: 200 + 55 just fills the string, 200 + 100 loses 45
  // characters.
  const Case cases[] = {{2, 2, 4}, {200, 55, 255}, {200, 100, 255}, {255, 255, 255}, {0, 7, 7}};
  for (const auto& c : cases) {
    CorePString p(std::string(c.left, 'l').c_str());
    const CorePString rhs(std::string(c.right, 'r').c_str());
    const std::string expected = (std::string(c.left, 'l') + std::string(c.right, 'r')).substr(0, c.length);
    EXPECT_EQ(std::string(p.strcat(rhs.p_str())), expected) << c.left << "+" << c.right;
    EXPECT_EQ(p.strlen(), c.length);
    EXPECT_EQ(p.c_str()[c.length], '\0');
  }
  CorePString ab("ab");
  EXPECT_STREQ(ab.strcat(CorePString("cd").p_str()), "abcd");
}

TEST(CorePString, StrcatOfTwoEmptyStringsIsReported) {
  Testing::ReportCapture observed;
  CorePString empty;
  empty.strcat(CorePString().p_str());
  const auto messages = observed.messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string& text = messages[0].text;
  // The line number is left out of the comparison, so edits to CorePString.cpp do not break this
  // check.
  EXPECT_EQ(text.rfind("VERIFY FAILED:  code : pstring_len+rhs_len in sdk/CoreX/CorePString.cpp:", 0), 0u) << text;
  EXPECT_TRUE(text.ends_with(" (strcat)\n")) << text;
}

TEST(CorePString, CopiesOutAndCompares) {
  const CorePString p("hello");
  unsigned char buffer[16];
  // The limit counts characters without the length byte: 3 stores the bytes 3, h, e, l.
  EXPECT_EQ(p.strcpy(buffer, 3), 3);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(std::memcmp(buffer + 1, "hel", 3), 0);
  EXPECT_EQ(p.AssignTo(buffer, 200), buffer);
  EXPECT_EQ(buffer[0], 5);
  char text[8];
  EXPECT_STREQ(p.AssignTo(text), "hello");

  const unsigned char same[] = {5, 'h', 'e', 'l', 'l', 'o'}, other[] = {4, 'h', 'e', 'l', 'l'};
  EXPECT_TRUE(p == same);
  EXPECT_FALSE(p == other);
  EXPECT_TRUE(p == "hello");
  EXPECT_FALSE(p == static_cast<const char*>(nullptr));
}

}  // namespace
