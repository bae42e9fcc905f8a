// Shared action helpers: the USE fold, feature expressions to names through
// a faked nested SHOW, the DataFusion lower-casing, and page conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions_fixture.h"
#include "components/actions/page_conversion.h"
#include "components/actions/utils.h"
#include "shared/enum_base.h"

namespace tarnwick::actions::testing {
namespace {

using shared::LanguageEnum;
using Names = std::vector<std::string>;

class Helpers : public ActionsTest {};

TEST_F(Helpers, UseFold) {
  EXPECT_EQ(use_global_properties(*parse("SELECT a").actions), Value::map());
  // The Parsed temporary owns the actions and lives to the end of the full expression, so the
  // dereferenced list is valid during the call. A reference to it must not be kept past this
  // statement.
  const Value folded = use_global_properties(*parse("USE TW.N1; USE TW.N2 AS x; SELECT a").actions);
  // The later statement wins key by key.
  const Value expected = use_global_properties(*parse("USE TW.N2 AS x; SELECT a").actions);
  EXPECT_EQ(folded, expected);
  // Without this check the equality above would also hold if both folds came out empty.
  EXPECT_FALSE(folded.as_map().empty());

  const Value use = shared::enum_value(shared::CorvexActionType::USE_GLOBAL_PROPERTIES);
  // Four hand-built actions: a USE without properties, which adds nothing; a SELECT_FEATURES,
  // whose k must stay out because of its type; then two USEs. Folding {a:1, b:2} and then {a:3}
  // overwrites a and leaves b, giving {a:3, b:2}.
  parser::AntlrActions hand({parser::AntlrAction(Value::map({{"action_type", use}})),
                             parser::AntlrAction(Value::map({{"action_type", shared::enum_value(shared::CorvexActionType::SELECT_FEATURES)},
                                                             {"properties", Value::map({{"k", 1}})}})),
                             parser::AntlrAction(Value::map({{"action_type", use},
                                                             {"properties", Value::map({{"a", 1}, {"b", 2}})}})),
                             parser::AntlrAction(Value::map({{"action_type", use},
                                                             {"properties", Value::map({{"a", 3}})}}))});
  EXPECT_EQ(use_global_properties(hand), Value::map({{"a", 3}, {"b", 2}}));
}

// A nested SHOW answered by a double: the text it ran and the rows it lists.
class FakedShow : public Helpers {
 protected:
  orchestrator::ServicesOverride o;
  std::vector<std::string> ran;
  // The doubles capture this and read the member when called, so a test can replace the rows
  // between calls without binding again.
  Value entities = Value::list({Value::map({{"NAME", "f1"}}), Value::map({{"NAME", "f2"}})});
  void SetUp() override {
    // The base set-up resets the context variables and sets the local user, which the fixture's
    // own SetUp would otherwise hide.
    Helpers::SetUp();
    o->safe_query_tw_helper.bind([this](const orchestrator::RequestArgs &a) {
      ran.push_back(a.query);
      EXPECT_EQ(a.reference, "feature_names_from_query");
      EXPECT_EQ(a.language, LanguageEnum::DUCKDB);
      return Value::map({{"reference", "feature_names_from_query"}});
    });
    o->get_details_from_response.bind([this](const Value &, const std::optional<std::string> &ref) {
      EXPECT_EQ(ref, std::nullopt);
      return Value::map({{"entities", entities}});
    });
  }
};

TEST_F(FakedShow, FeatureExpressionsToNames) {
  // The star expands in place: f1 and f2 land between the plain names, whose order is kept. Dots,
  // slashes, colons and hashes are accepted inside a name.
  EXPECT_EQ(feature_expressions_to_feature_names({"a.b/c:d#e", "*(FEATURES)", "x"}), (Names{"a.b/c:d#e", "f1", "f2", "x"}));
  // One entry for three expressions: plain names run no nested query.
  EXPECT_EQ(ran, Names{"SHOW FEATURES"});
  feature_expressions_to_feature_names({"*("});
  // With nothing after the opening parenthesis the nested query still runs, as SHOW and a trailing
  // space.
  EXPECT_EQ(ran.back(), "SHOW ");

  // A valid name stands before the bad one, so the message must single out the offending entry and
  // not the first.
  for (const char *bad : {"_x", "a-b", ""})
    EXPECT_EQ(user_error([&] { feature_expressions_to_feature_names({"ok", bad}); }),
              std::string("INVALID-FEATURE-NAME-TO-SELECT: Invalid feature name: ") + bad);
  for (const char *star : {"*", "*abc"}) {
    try {
      feature_expressions_to_feature_names({star});
      // Reached only when nothing was thrown; without it a star that is silently accepted would
      // pass the test.
      ADD_FAILURE() << star;
    } catch (const shared::NotImplementedError &e) {
      EXPECT_STREQ(e.what(), "SelectAll is not implemented");
    }
  }
  // An empty list and a null are told apart: the empty list expands to no names, while the null
  // raises NO-FEATURES-FOUND with the query text in its message.
  entities = Value::list();
  EXPECT_EQ(feature_expressions_to_feature_names({"*(FEATURES)"}), Names{});
  entities = Value();
  EXPECT_EQ(user_error([&] { feature_names_from_query("SHOW FEATURES"); }),
            "NO-FEATURES-FOUND: No features found in query: SHOW FEATURES");
}

TEST(PostprocessQuerySql, DataFusionLowerCasesOutsideQuotes) {
  // Each quoting style is covered: double-quoted identifiers are lowered too, while backticked
  // names and single-quoted literals keep their case. The bare Ä shows that lowering reaches
  // beyond ASCII.
  const std::string sql = "SELECT \"Col\", `KeepMe` FROM T WHERE X = 'MiXed' AND Y = 'ÀÉ' AND Ä = 1";
  EXPECT_EQ(postprocess_query_sql(LanguageEnum::DATAFUSION, sql),
            "select \"col\", `KeepMe` from t where x = 'MiXed' and y = 'ÀÉ' and ä = 1");
  for (LanguageEnum l : {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY})
    EXPECT_EQ(postprocess_query_sql(l, sql), sql);
}

// ---- page conversion ----

std::string read_file(const std::filesystem::path &p) {
  // Binary mode keeps line endings as stored, so the comparison is exact. A file that cannot be
  // opened reads as empty text, which then fails against the converted page.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char *kPage =
    "---\ntitle_sidebar: Joins\ncategory: guide\norder: 3\n---\n"
    "Intro line.\n\n\n\n@mermaid-block:start\ngraph TD\n  A --> B\n@end\n"
    "Try it: @cvx-playground(no_such_sample) and @cvx-playground()\n"
    "@syntax-block SELECT\n";

TEST(PageConversion, GoldenPages) {
  const std::filesystem::path dir = std::filesystem::path(TW_TEST_DATA_DIR) / "golden";
  for (const char *target : {"MD", "SVELTE"}) {
    // Built anew for each target, because convert_content changes the row in place.
    Value row = Value::map({{"NAME", "guides/joins.md"}, {"CONTENT", kPage}});
    convert_content(row, target);
    std::string text = row.as_map().at("CONTENT").as_string();
    // The path is appended to the text, so one golden file pins both the content and the path when
    // the row has one.
    if (const Value *path = row.as_map().find("SVELTE_PATH")) text += "\n-- SVELTE_PATH: " + path->as_string() + "\n";
    const auto file = dir / (std::string("page.") + target + ".md");
    // Setting the variable, whatever its value, rewrites the golden file. The temporary stream
    // closes at the end of this statement, so the read below sees the new text and the run
    // compares it with itself.
    if (std::getenv("TW_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(read_file(file), text) << file;
  }
}

TEST(PageConversion, Cases) {
  struct Row {
    const char *what;
    // Matched with case: md leaves the text untouched, without even the final newline that MD
    // adds.
    const char *target;
    const char *content;  // nullptr: no CONTENT key
    const char *out;
  } rows[] = {
      {"html", "HTML", "a\n\n\n\nb", "<html>\na\n\n\n\nb\n</html>"},
      {"mdws", "MDWS", "a", "<mdws>\na\n</mdws>"},
      {"raw keeps blank runs", "RAW", "a\n\n\n\nb", "a\n\n\n\nb"},
      {"targets are exact", "md", "@mermaid-block:start\nx\n@end", "@mermaid-block:start\nx\n@end"},
      {"mermaid", "MD", "top\n@mermaid-block:start\nA\nB\n@end\nlast", "top\n```mermaid\nA\nB\n```\nlast\n"},
      {"empty diagram needs its own line", "MD", "@mermaid-block:start\n@end", "@mermaid-block:start\n@end\n"},
      {"unclosed diagram", "MD", "@mermaid-block:start\nA", "@mermaid-block:start\nA\n"},
      {"frontmatter kept by MD", "MD", "---\ncategory: x\ntitle: y\n---\nbody", "---\ncategory: x\ntitle: y\n---\nbody\n"},
      {"category-only frontmatter vanishes", "SVELTE", "---\ncategory: x\n---\nbody", "body\n"},
      {"a key ending in title: keeps title_sidebar", "SVELTE", "---\ntitle_sidebar: a\nsubtitle: b\n---\nbody",
       "---\ntitle_sidebar: a\nsubtitle: b\n---\n\nbody\n"},
      {"imports after frontmatter", "SVELTE", "---\ntitle: t\n---\n@mermaid-block:start\nA\n@end",
       "---\ntitle: t\n---\n<script>\n    import Mermaid from \"$lib/components/Mermaid.svelte\";\n</script>\n\n"
       "@mermaid-block:start\nA\n@end\n"},
      {"imports without frontmatter", "SVELTE", "@syntax-block X",
       "<script>\n    import SyntaxBlock from \"$lib/components/SyntaxBlock.svelte\";\n</script>\n\n@syntax-block X\n"},
  };
  for (const Row &r : rows) {
    Value row = Value::map({{"NAME", "p"}});
    if (r.content) row.as_map().set("CONTENT", r.content);
    convert_content(row, r.target);
    EXPECT_EQ(row.as_map().at("CONTENT").as_string(), r.out) << r.what;
  }
  // One row serves all four targets, since each pass must leave it as it was: without CONTENT, no
  // wrapper, content or path is added.
  Value bare = Value::map({{"NAME", "p"}});
  for (const char *t : {"MD", "SVELTE", "HTML", "RAW"}) {
    convert_content(bare, t);
    EXPECT_EQ(bare, Value::map({{"NAME", "p"}})) << t;
  }
  // A trailing .md is dropped before the path is built, so both names give the same page.
  EXPECT_EQ(generate_svelte_path("a/b.md"), "src/routes/docs/a/b/+page.md");
  EXPECT_EQ(generate_svelte_path("a/b"), "src/routes/docs/a/b/+page.md");
}

}  // namespace
}  // namespace tarnwick::actions::testing

namespace tarnwick::actions::testing {
namespace {

// Definition changes: a request that changes no definition passes through
// without a registry store; one that does needs the store (drops and alters
// are covered over a real store by the definition-changes tests).
TEST_F(ActionsTest, DefinitionChangesPassThroughOnlyWithoutWork) {
  struct Row {
    const char *text;
    bool refused;
  };
  const Row rows[] = {
      {"SELECT 1 AS X", false},
      {"CREATE TEMPORARY FEATURE T AS 1", false},
      {"CREATE FEATURE P AS 1", true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.text);
    const Parsed p = parse(row.text);
    orchestrator::StatementActionArgs args;
    args.actions = p.actions;
    args.feature_details = p.details;
    if (!row.refused) {
      EXPECT_NO_THROW(orchestrator::services().wenvold(args));
      continue;
    }
    // Only ApplicationException is caught, so another exception type escapes and fails the test.
    // The code is compared as well, so a refusal for a different reason does not pass.
    try {
      orchestrator::services().wenvold(args);
      ADD_FAILURE() << "not refused";
    } catch (const shared::ApplicationException &e) {
      EXPECT_EQ(e.code(), "NO-REGISTRY-STORE");
    }
  }
}

}  // namespace
}  // namespace tarnwick::actions::testing
