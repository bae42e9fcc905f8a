// Extraction reads the listener's compact rows of a statement's feature
// values without making their maps. Whatever it reports must be what it
// reports when every map was made before it ran: the feature values as the
// host reads them afterwards (absolute names, selection marks, parameter
// lists padded by call extraction), the namespace log, the definition
// records, the lookups, the local feature set and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "components/parser/selvane/parse_entry.h"
#include "components/translator/antlr/collect.h"
#include "components/translator/antlr/entry.h"
#include "components/translator/functions/library.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::antlr;

namespace {

// Every map of every statement's feature list, made.
void make_maps(const tarnwick::parser::AntlrActions &actions) {
  for (const auto &action : actions) {
    const Value features = action.get("features", Value::list());
    if (!features.is_list()) continue;
    for (const Value &v : features.as_list())
      if (v.is_map()) (void)v.as_map().entries();
  }
}

// What one extraction of `text` reports, written out; the maps made first
// with `made`.
std::string extraction_of(const std::string &text, bool made) {
  tarnwick::shared::reset_context_vars();
  auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
  if (!parsed.ok()) return "unparsed";
  const auto &actions = parsed.value();
  if (made) make_maps(actions);
  std::string out;
  try {
    auto details = get_feature_details_from_antlr_actions(actions, Value::map(), actions.is_format_only());
    ValueMap set;
    for (const auto &[name, feature] : details.local_features->items()) set.set(name, Value(feature));
    out = tarnwick::shared::to_json(Value(std::move(set)));
    // The values as the host reads them afterwards: a call's parameter
    // list read from the row must show here padded as a made list does.
    out += "\n" + tarnwick::shared::to_json(details.antlr_features);
  } catch (const tarnwick::shared::UserException &e) {
    out = std::string("user error ") + e.what();
  } catch (const std::exception &e) {
    out = std::string("error ") + e.what();
  }
  Value record = tarnwick::shared::get_output_data();
  for (auto &[ns, entries] : record.as_map())
    if (Value *log = entries.as_map().find("namespace_resolution_log"); log && log->is_map())
      log->as_map().set("timestamp", "<masked>");
  out += "\n" + tarnwick::shared::to_json(record);
  tarnwick::shared::reset_context_vars();
  return out;
}

std::vector<std::string> corpus_texts() {
  std::vector<std::string> texts = {
      "WITH customer_id := INPUT(BIGINT), amount := INPUT(BIGINT),\n"
      "  feature_1 := SUM(amount * 1 + 1) GROUP BY customer_id,\n"
      "  feature_2 := SUM(amount * 2 + 2) GROUP BY customer_id\n"
      "SELECT customer_id, feature_1, feature_2\n"
      "FOR (customer_id, amount) := BIND_COLUMNS(customer_id, amount FROM TABLE(orders))",
      "WITH e := INPUT(BIGINT) SELECT e, e + 1 AS next FOR e := BIND_VALUES(ARRAY[1, 2])",
      "CREATE FEATURE tw.ns.total := SUM(x) GROUP BY k",
      // Registered calls with fewer arguments than positions, one too many,
      // an alias, and calls of names no function has.
      "WITH x := INPUT(VARCHAR), n := INPUT(BIGINT), a := SUBSTR(x, 1), b := ROUND(n), c := COALESCE(x, x, x),\n"
      "  d := my_macro(x, ARRAY[n, n], ARRAY[]), e := other_udf()\n"
      "SELECT a, b, c, d, e FOR (x, n) := BIND_VALUES(ARRAY[('a', 1)])",
      "WITH n := INPUT(BIGINT), f := ABS(n, n, n) SELECT f FOR n := BIND_VALUES(ARRAY[1])",
      // Many statements: their values share one room, and AS names of
      // literals and of names take their positions and style from the rows.
      "SELECT 0 AS V0; SELECT 'a' AS V1; SELECT 1.5 AS V2;\n"
      "WITH x := INPUT(BIGINT) SELECT x AS y, x + 1 AS z FOR x := BIND_VALUES(ARRAY[1]);\n"
      "CREATE FEATURE tw.ns.t := SUM(x) GROUP BY k; SELECT 2 AS V3"};
  const std::filesystem::path corpus = std::filesystem::path(TW_TEST_DATA_DIR) / ".." / "listener_statements" / "corpus";
  const std::regex text_field(R"re("text"\s*:\s*"((?:[^"\\]|\\.)*)")re");
  for (const auto &file : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(file.path());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string json = ss.str();
    for (std::sregex_iterator it(json.begin(), json.end(), text_field), end; it != end; ++it) {
      std::string text = std::regex_replace((*it)[1].str(), std::regex(R"(\\n)"), "\n");
      texts.push_back(std::regex_replace(text, std::regex(R"(\\\")"), "\""));
    }
  }
  return texts;
}

TEST(ListenerRows, ExtractionReportsTheSameAsOverMadeMaps) {
  tarnwick::datamodel::load_function_library();
  int compared = 0;
  for (const std::string &text : corpus_texts()) {
    const std::string rows = extraction_of(text, false);
    if (rows == "unparsed") continue;
    EXPECT_EQ(rows, extraction_of(text, true)) << text;
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

TEST(ListenerRows, FeatureValuesOutliveTheParseAndChangeOneByOne) {
  // A statement's feature values and the collected values made of them
  // share their room with their neighbours: each must still read on its
  // own once the parse and the other values are gone, and a change to one
  // must show in that one alone.
  using tarnwick::shared::py_repr;
  // Three statements: the values of the middle one go first, while those of
  // the others still read from the room all three share.
  const std::string text =
      "WITH a := INPUT(BIGINT), b := a + 1, c := b * 2 SELECT c FOR a := BIND_VALUES(ARRAY[1]);\n"
      "SELECT 1 AS one; WITH d := INPUT(BIGINT), e := d - 1 SELECT e FOR d := BIND_VALUES(ARRAY[2])";
  ValueList listed, collected;
  std::vector<std::string> listed_before, collected_before;
  {
    auto parsed = tarnwick::parser::selvane::parse_actions(text, {});
    ASSERT_TRUE(parsed.ok());
    for (const auto &action : parsed.value())
      if (const Value features = action.get("features", Value::list()); features.is_list())
        for (const Value &v : features.as_list())
          if (v.is_map()) listed.push_back(v);
    ASSERT_GT(listed.size(), 3u);
    for (const Value &v : get_antlr_features_from_antlr_actions(parsed.value().actions, Value::map()))
      collected.push_back(v);
    ASSERT_EQ(collected.size(), listed.size());
  }
  // Every other value let go: the first and the last are the only holders.
  for (ValueList *values : {&listed, &collected}) {
    ValueList ends{values->front(), values->back()};
    *values = std::move(ends);
  }
  for (const Value &v : listed) listed_before.push_back(py_repr(v));
  for (const Value &v : collected) collected_before.push_back(py_repr(v));
  EXPECT_NE(listed_before[0].find("'feature_name': 'ID_"), std::string::npos) << listed_before[0];
  for (ValueList *values : {&listed, &collected}) values->front().as_map().set("feature_name", Value("changed"));
  EXPECT_EQ(py_repr(listed.back()), listed_before.back());
  EXPECT_EQ(py_repr(collected.back()), collected_before.back());
  EXPECT_EQ(listed.front().as_map().at("feature_name"), Value("changed"));
  EXPECT_EQ(collected.front().as_map().at("feature_name"), Value("changed"));
}

}  // namespace
