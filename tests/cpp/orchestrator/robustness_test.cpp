// Every text helper that reads user text answers any input: random texts
// made of the characters that drive their scanners (quotes, comment
// markers, parentheses, keywords, invalid UTF-8) must neither crash nor
// break the helpers' own guarantees.
#include <gtest/gtest.h>

#include "components/orchestrator/events.h"
#include "components/orchestrator/hybrid_rewriter.h"
#include "components/orchestrator/query_mode.h"
#include "components/parser/comment_tokens.h"
#include "components/parser/utils.h"

namespace tarnwick {
namespace {

std::string random_text(uint64_t &state) {
  static const std::vector<std::string> pieces = {
      "'", "''", "`", "\"", "--", "/*", "*/", "(", ")", "((", "))", "\n", " ", "\t", "a", "Z", "_", "/", "NS/F",
      "csv(", "json (", "CORVEX(", "corvex /*", "OVER ", "select ", "from tw.", "SHOW ", "TABLES ", "LIKE '",
      "password=", "PASSWORD = ", "://u:p@", "__PRESERVED__0__", "\xC3\x9F", "\xC3", "\xFF", "\xE2\x82", "ﬁ", ","};
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(state >> 33);
  };
  std::string s;
  const size_t len = next() % 24;
  for (size_t k = 0; k < len; ++k) s += pieces[next() % pieces.size()];
  return s;
}

TEST(Robustness, TextHelpersAnswerAnyInput) {
  uint64_t state = 987654321;
  for (int round = 0; round < 10000; ++round) {
    const std::string q = random_text(state);
    const std::string cleaned = parser::clean_query(q);
    // Complete apostrophe strings come back as written.
    if (q.find('\'') == std::string::npos) EXPECT_EQ(cleaned.find('\''), std::string::npos) << q;
    parser::remove_unnecessary_parentheses(q);
    parser::strip_sql_comments(q);
    parser::remove_quotes(q);
    parser::is_directive_comment(q);
    parser::comment_record(q, 1, 0);
    orchestrator::infer_query_mode(q);
    orchestrator::parse_metadata_command(q);
    orchestrator::check_keyword_in_comments(q, "NON-STRICT");
    const std::string logged = orchestrator::sanitize_sql_for_logging(q);
    EXPECT_EQ(logged.find('\n'), std::string::npos) << q;
    orchestrator::HybridSQLRewriter rw;
    const bool hybrid = rw.is_hybrid(q);
    int64_t calls = 0;
    const std::string rewritten = rw.rewrite(q, [&](const std::string &c, int64_t i) {
      EXPECT_EQ(i, ++calls);
      return c;
    });
    EXPECT_EQ(hybrid, calls > 0) << q;
    if (!hybrid) EXPECT_EQ(rewritten, q);
  }
}

}  // namespace
}  // namespace tarnwick
