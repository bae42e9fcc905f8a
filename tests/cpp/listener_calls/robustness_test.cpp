// Broken call syntax reaches the listener as recovered trees: the parse
// fails with its error, never with a crash.
#include <gtest/gtest.h>

#include "components/parser/parser_host.h"
#include "shared/exceptions.h"

namespace tarnwick::parser::testing {
namespace {

// A text passes if it parses or if it raises one of the two exception types caught below. Which
// error comes out is not checked, so this test will not notice a changed code or message.
TEST(CallRobustness, TruncatedAndMangledCallsFailCleanly) {
  // Some texts stop in the middle of a construct, as in "SELECT a[", and others are closed but
  // lack a piece, as in "SELECT CAST(a AS)" or "SELECT COALESCE()". Both kinds can leave a
  // listener handler without a child it expects.
  const char *const texts[] = {
      "SELECT a[", "SELECT a[]", "SELECT a[x,]", "SELECT a[1:", "SELECT a[:2]", "SELECT SUM(", "SELECT SUM() GROUP BY",
      "SELECT ARRAY_AGG(x ORDER BY)", "SELECT ARRAY_AGG(x LIMIT)", "SELECT LAG(x) OVER (ROWS BETWEEN AND)",
      "SELECT TRANSFORM(a USING (", "SELECT TRANSFORM(a USING () KEY)", "SELECT a.TRANSFORM(", "SELECT a.TRANSFORM()",
      "SELECT EXTEND(r WITH", "SELECT EXTEND(r WITH f VIA)", "SELECT CARRY(INTO r)", "SELECT RELATED(VIA k)",
      "SELECT CAST(a AS", "SELECT CAST(a AS)", "SELECT a::", "SELECT NULL()", "SELECT INPUT()",
      "SELECT EXTRACT(FROM d)", "SELECT EXTRACT(DOW FROM)", "SELECT POSITION(IN y)", "SELECT CONCAT_WS(,)",
      "SELECT ZIP(AS x)", "SELECT ARRAY_MERGE(a JOIN ON)", "SELECT ARRAY_CONCAT(DEDUPLICATE ON)",
      "SELECT SOURCE_REDIS('u' WITH ())", "SELECT SOURCE_REDIS('u' WITH (USERNAME =))",
      "SELECT EXTERNAL_COLUMNS(FROM TABLE(t))", "SELECT INLINE_COLUMNS(a FROM CSV(x))",
      "SELECT EXTERNAL_COLUMNS(a INT FROM)", "SELECT PREPARED_STATEMENT(F USING INPUT ())",
      "SELECT VARIANT(G REPLACING FEATURE WITH X)", "SELECT MACRO(G USING INPUT)", "SELECT INDEX_UNIQUE(a BY)",
      "SELECT COALESCE()", "SELECT GREATEST()", "SELECT a || ", "SELECT ROW_NUMBER() OVER",
  };
  for (const char *text : texts) {
    // The try stands inside the loop so that one refused text does not keep the later ones from
    // running.
    try {
      parse_query(text);
    } catch (const shared::UserException &) {
    } catch (const shared::ApplicationException &) {
    }
  }
  SUCCEED();
}

}  // namespace
}  // namespace tarnwick::parser::testing
