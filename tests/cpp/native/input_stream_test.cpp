// The parse driver's character stream reads a text as the runtime's own
// input stream does: the same characters, and the same text for every
// interval, odd ones included.
#include <gtest/gtest.h>

#include <utility>

#include "native/ast/parse_driver.h"

namespace tarnwick::native {
namespace {

TEST(Utf8InputStream, ReadsAsTheRuntimeStreamDoes) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"SELECT 1", true},
      {"\xEF\xBB\xBFSELECT a", true},                              // byte-order mark
      {"SELECT 'caf\xC3\xA9', \xE2\x82\xAC, \xF0\x9F\x98\x80", false},  // 2, 3 and 4 bytes
      {"a\tb\n\xC3\xA9t\xC3\xA9\n", false},
  };
  for (const auto &[text, ascii] : cases) {
    Utf8InputStream ours(text);
    EXPECT_EQ(ours.ascii(), ascii) << text;
    antlr4::ANTLRInputStream runtime(text);
    ASSERT_EQ(ours.size(), runtime.size()) << text;
    for (size_t i = 0; i <= runtime.size(); ++i) {
      ours.seek(i);
      runtime.seek(i);
      EXPECT_EQ(ours.LA(1), runtime.LA(1)) << text << " at " << i;
    }
    const ssize_t n = static_cast<ssize_t>(runtime.size());
    for (ssize_t a = -1; a <= n + 1; ++a) {
      for (ssize_t b = -1; b <= n + 1; ++b) {
        const antlr4::misc::Interval interval(a, b);
        EXPECT_EQ(ours.getText(interval), runtime.getText(interval)) << text << " [" << a << ", " << b << "]";
      }
    }
  }
}

}  // namespace
}  // namespace tarnwick::native
