// The cast rule: the conversions the four cast functions allow, entity tags,
// integer widths under DECIMAL, and the refusal's rendered text.
#include "rules_fixture.h"
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/enum_base.h"

namespace tw_inference {
namespace {

// Runs the cast rule on a feature "f" that converts one input "s", and compares the resulting type
// or the refusal. The cases go from the shape of the types to the table of scalar pairs, then to
// entity tags and the exact message. The rule's own pair table is read as well, so table, expected
// count and message text have to change together. A last test looks for the message's template in
// the shared template corpus.
class Cast : public ScalarRules {};

// Takes the source as a type object, which lets a case hand in a tagged scalar or an unknown type
// name. The target is still parsed from text.
Outcome cast(const dm::TypePtr &source, const std::string &target, const std::string &function = "CAST") {
  return run_rule(&inf::infer_cast, {call(function, {{"expr", id("s")}, {"as_type", type_lit(target)}}),
                                     tw_test::feature("s", "INPUT", {}, source)});
}
Outcome cast(const std::string &source, const std::string &target, const std::string &function = "CAST") {
  return cast(T(source), target, function);
}

TEST_F(Cast, ConversionsByShapeAndFamily) {
  struct Case {
    const char *source;
    const char *target;
    const char *expected;
  };
  // Containers are judged by shape, and arrays of rows have an error code of their own. Scalars of
  // one family convert freely, as BIGINT to TINYINT does, but across families the exact type must
  // be listed: BIGINT to VARCHAR passes while INT to VARCHAR is refused.
  for (const Case &c : {
           Case{"UNSPECIFIED", "ARRAY<BIGINT>", "ARRAY<BIGINT>"},
           Case{"UNSPECIFIED", "ROW<a INT>", "ROW<a INT>"},
           Case{"ARRAY<BIGINT>", "JSON", "JSON"},
           Case{"ARRAY<BIGINT>", "ARRAY<VARCHAR>", "ARRAY<VARCHAR>"},
           Case{"ARRAY<BIGINT>", "VARCHAR", "CAST-INVALID-PAIR-ARRAY"},
           Case{"ARRAY<ROW<a BIGINT>>", "JSON", "CAST-INVALID-PAIR-ARRAY-OF-ROWS"},
           Case{"ARRAY<ROW<a BIGINT>>", "ARRAY<BIGINT>", "CAST-INVALID-PAIR-ARRAY-OF-ROWS"},
           Case{"ARRAY<ROW<a BIGINT>>", "ARRAY<ROW<b DATE>>", "ARRAY<ROW<b DATE>>"},
           Case{"ROW<a BIGINT>", "ROW<b VARCHAR, c DATE>", "ROW<b VARCHAR, c DATE>"},
           Case{"ROW<a BIGINT>", "VARCHAR", "CAST-INVALID-PAIR-ROW"},
           Case{"VARCHAR", "ARRAY<VARCHAR>", "ARRAY<VARCHAR>"},
           Case{"BIGINT", "VARCHAR", "VARCHAR"},
           Case{"VARCHAR", "BIGINT", "BIGINT"},
           Case{"INT", "VARCHAR", "CAST-INVALID-PAIR-OTHER"},
           Case{"VARCHAR", "INT", "CAST-INVALID-PAIR-OTHER"},
           Case{"DOUBLE", "INT", "CAST-INVALID-PAIR-OTHER"},
           Case{"BOOLEAN", "VARCHAR", "CAST-INVALID-PAIR-OTHER"},
           Case{"JSON", "VARCHAR", "CAST-INVALID-PAIR-OTHER"},
           Case{"BIGINT", "TINYINT", "TINYINT"},
           Case{"INT", "BIGINT", "BIGINT"},
           Case{"VARCHAR", "VARCHAR", "VARCHAR"},
           Case{"DECIMAL(10,2)", "DECIMAL(12,4)", "DECIMAL(12,4)"},
           // An integer under DECIMAL takes its own width, not the written one.
           Case{"TINYINT", "DECIMAL(12,2)", "DECIMAL(3,0)"},
           Case{"SMALLINT", "DECIMAL(12,2)", "DECIMAL(5,0)"},
           Case{"INT", "DECIMAL(12,2)", "DECIMAL(10,0)"},
           Case{"BIGINT", "DECIMAL(38,6)", "DECIMAL(20,0)"},
       })
    EXPECT_EQ(outcome_text(cast(c.source, c.target)), c.expected) << c.source << " -> " << c.target;

  // An unknown type name is reported for the source and for the target under separate codes,
  // before any talk of valid pairs.
  EXPECT_EQ(cast(dm::scalar("NOPE"), "BIGINT").error.message, "Invalid source type for CAST: NOPE");
  EXPECT_EQ(cast(dm::scalar("NOPE"), "BIGINT").error.code, "CAST_INVALID-SOURCE-TYPE");
  // The call is written out because the helper would send the target through the type parser.
  auto target = run_rule(&inf::infer_cast, {call("CAST", {{"expr", id("s")}, {"as_type", dm::Expression::LiteralType(dm::scalar("NOPE"))}}),
                                            typed("s", "BIGINT")});
  EXPECT_EQ(target.error.code, "CAST_INVALID-TARGET-TYPE");
  EXPECT_EQ(target.error.message, "Invalid target type for CAST: NOPE");
  // The refusal for arrays has a fixed sentence and does not list the valid pairs.
  EXPECT_EQ(cast("ARRAY<BIGINT>", "VARCHAR").error.message,
            "Invalid conversion when using CAST for feature f: Arrays can only be cast as arrays.");
}

TEST_F(Cast, EveryListedPairIsAccepted) {
  // The pairs hold bare type names, so a DECIMAL takes part here without width or scale.
  for (const auto &[from, to] : inf::cast_valid_pairs()) {
    const std::string source(sh::enum_name(from)), target(sh::enum_name(to));
    Outcome o = cast(source, target);
    EXPECT_TRUE(o.error.code.empty()) << source << " -> " << target << ": " << o.error.code;
    // The first 12 characters are the function's name and "custom" with their dots. This also
    // fails when the rule declined, which the check for an error code alone would let pass.
    EXPECT_EQ(o.signature.substr(0, 12), "CAST.custom.") << source;
  }
  // Pins the table's size, and with it guarantees that the loop above had something to check.
  EXPECT_EQ(inf::cast_valid_pairs().size(), 18u);
}

TEST_F(Cast, OnlyUnsafeCastChangesEntityTags) {
  // The first three rows remove a tag, add one and swap one for another.
  const std::vector<std::pair<dm::TypePtr, std::string>> changes = {
      {dm::scalar("BIGINT", "USERS"), "BIGINT"},
      {dm::scalar("BIGINT"), "BIGINT#USERS"},
      {dm::scalar("BIGINT", "USERS"), "BIGINT#ITEMS"},
      // The entity check comes before the table: VARCHAR is no tagged BIGINT's pair.
      {dm::scalar("BIGINT", "USERS"), "VARCHAR"},
  };
  for (const auto &[source, target] : changes) {
    for (const char *fn : {"CAST", "CAST_PG", "TRY_CAST"})
      EXPECT_EQ(cast(source, target, fn).error.code, "CHANGE-ENTITY-TYPE-NEEDS-UNSAFE") << fn << " " << target;
    // With UNSAFE_CAST the result is the target as written, including its tag or the lack of one.
    EXPECT_EQ(cast(source, target, "UNSAFE_CAST").type, target) << target;
  }
  // The message names the entity of the source, not of the target, hence None in the next case,
  // where a tag is being added.
  EXPECT_EQ(cast(dm::scalar("BIGINT", "USERS"), "BIGINT").error.message,
            "Changing or removing entity type USERS requires UNSAFE_CAST()");
  EXPECT_EQ(cast(dm::scalar("BIGINT"), "BIGINT#USERS").error.message,
            "Changing or removing entity type None requires UNSAFE_CAST()");
  // Keeping the same tag is no change, so a plain CAST is enough.
  EXPECT_EQ(cast(dm::scalar("BIGINT", "USERS"), "BIGINT#USERS").type, "BIGINT#USERS");
  // UNSAFE_CAST relaxes the entity check only.
  for (const char *fn : {"CAST", "CAST_PG", "TRY_CAST", "UNSAFE_CAST"})
    EXPECT_EQ(cast("INT", "VARCHAR", fn).error.code, "CAST-INVALID-PAIR-OTHER") << fn;
}

TEST_F(Cast, InvalidPairMessageListsEveryPairInOrder) {
  Outcome o = cast("INT", "VARCHAR");
  // The pairs appear in table order, which is not sorted by source: DATE comes up in two separate
  // places. Reordering the table changes this text.
  EXPECT_EQ(o.error.message,
            "Invalid conversion when using CAST for feature f: INT -> VARCHAR. Valid conversions are: BIGINT -> "
            "DOUBLE, BIGINT -> VARCHAR, DECIMAL -> BIGINT, DECIMAL -> DOUBLE, DECIMAL -> VARCHAR, DOUBLE -> BIGINT, "
            "DOUBLE -> DECIMAL, VARCHAR -> BIGINT, VARCHAR -> DECIMAL, VARCHAR -> DOUBLE, VARCHAR -> DATE, VARCHAR "
            "-> TIMESTAMP, DATE -> TIMESTAMP, TIMESTAMP -> DATE, DATE -> VARCHAR, TIMESTAMP -> VARCHAR, VARCHAR -> "
            "BITSTRING, BITSTRING -> VARCHAR.");
  // Line and feature name are those of the feature under test, so the error points at the cast and
  // not at its input.
  EXPECT_EQ(o.error.line, 1);
  EXPECT_EQ(o.error.feature_name, "f");
}

// The template is one of the Jinja2 differential corpus, which holds the
// engine's render of it byte-identical to Jinja2's.
TEST(CastTemplate, IsInTheJinja2Corpus) {
  namespace fs = std::filesystem;
  // If the corpus cannot be opened, the text stays empty and the search below fails, so a wrong
  // path does not pass unnoticed.
  std::ifstream in(fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "python" / "template_corpus" /
                   "sql_multiline_templates.json");
  std::stringstream corpus;
  corpus << in.rdbuf();
  std::string escaped;
  // Brings the template into the form it has inside a JSON string. Only line breaks are converted;
  // a quote or backslash added to the template would need escaping here too.
  for (char c : inf::cast_invalid_pair_template()) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  // The surrounding quotes make this match a whole JSON string and not a part of a longer one.
  EXPECT_NE(corpus.str().find("\"" + escaped + "\""), std::string::npos);
}

}  // namespace
}  // namespace tw_inference
