// SHOW through the request entry with the real parser, translation and
// function library: the nested query's DuckDB SQL runs on the engine's own
// DuckDB, and the "query_sql" answer, run on embedded DuckDB as a host runs
// it, gives back exactly the "entities" rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../registry_store/registry_support.h"
#include "components/actions/show_rows.h"
#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/registry/docs/registry.h"
#include "components/translator/functions/library.h"
#include "db/duckdb_connection.h"
#include "shared/cache.h"
#include "shared/pyrepr.h"

namespace registry_test {
namespace {

// The entities and the replayed rows go through the same printing, so comparing the two vectors
// checks row count, row order and every value at once. A row whose NAME is absent or not text adds
// nothing to names, which can then be shorter than entities.
struct Shown {
  std::vector<std::string> entities;  // each row's values, printed in column order
  std::vector<std::string> replayed;  // the rows of "query_sql" on DuckDB, printed the same way
  std::vector<std::string> names;     // the NAME column of the entities
};

std::string printed(const std::vector<Value> &values) {
  std::string line;
  for (const Value &v : values) line += (line.empty() ? "" : " | ") + shared::py_repr(v);
  return line;
}

class ShowEndToEnd : public RegistryTest {
 protected:
  // The function library and the engine components are registered for the whole process, so once
  // per suite is enough, and both are in place before the first request.
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  // The cache outlives a single test, so it is emptied here. Otherwise a catalogue built by an
  // earlier test could answer this one's request.
  void SetUp() override {
    RegistryTest::SetUp();
    shared::TtlCache::instance().clear();
  }
  void TearDown() override {
    shared::reset_context_vars();
    RegistryTest::TearDown();
  }

  // One request in a context of its own; the test's identity afterwards.
  Shown show(const std::string &text) {
    // The first reset drops what the test's own store calls left in the context. The second drops
    // what the request left, and as it clears the identity too, user-1 is set again for the store
    // calls that follow in the test.
    shared::reset_context_vars();
    Shown out = show_in_request(text);
    shared::reset_context_vars();
    shared::set_user_context(Value(std::make_shared<shared::Bravik>("user-1", "proj-a")));
    return out;
  }
  // The request has a function of its own so that both scopes below have ended when the caller
  // resets the context.
  Shown show_in_request(const std::string &text) {
    shared::UserContextScope who{Value(std::make_shared<shared::Bravik>("user-1", "proj-a"))};
    shared::RegistryStoreScope registry{Value(std::static_pointer_cast<shared::HostObject>(store))};
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = shared::LanguageEnum::DUCKDB;
    args.reference = "default";
    const Value response = orchestrator::query_tw_helper(args);
    const Value details = orchestrator::get_details_from_response(response, std::nullopt);
    EXPECT_TRUE(details.is_map()) << shared::py_repr(response);
    Shown out;
    // The fatal ASSERT macros need a function returning void, so a failed EXPECT is followed by an
    // explicit return. The test then goes on with an empty Shown instead of reading a value of the
    // wrong type.
    if (!details.is_map()) return out;
    const ValueMap &entries = details.as_map();
    const Value *errors = response.as_map().find("errors");
    // The message is evaluated only when the check fails, and it cannot fail while errors is a
    // null pointer, so the dereference in the message holds.
    EXPECT_TRUE(!errors || errors->is_null() || (errors->is_list() && errors->as_list().empty()))
        << text << ": " << shared::py_repr(*errors);
    const Value *rows = entries.find("entities");
    const Value *columns = entries.find("query_outputs");
    const Value *sql = entries.find("query_sql");
    EXPECT_TRUE(rows && rows->is_list() && columns && columns->is_list() && sql && sql->is_string())
        << text << ": " << shared::py_repr(details);
    if (!rows || !rows->is_list() || !columns || !columns->is_list() || !sql || !sql->is_string()) return out;
    std::vector<std::string> names;
    // The first element of an output entry is the column name. These names fix the order in which
    // a row's values are printed, to match the column order of the replayed query.
    for (const Value &c : columns->as_list()) names.push_back(c.as_list()[0].as_string());
    for (const Value &row : rows->as_list()) {
      std::vector<Value> values;
      for (const auto &n : names) {
        const Value *v = row.as_map().find(n);
        // A key the row lacks is printed as null, which is how the SQL answer returns that column.
        values.push_back(v ? *v : Value());
      }
      out.entities.push_back(printed(values));
      if (const Value *name = row.as_map().find("NAME"); name && name->is_string()) out.names.push_back(name->as_string());
    }
    // Nothing is loaded into this connection, so the SQL has to bring all the data it returns.
    db::Connection host;
    for (const auto &r : host.query(sql->as_string()).rows) out.replayed.push_back(printed(r));
    return out;
  }
};

TEST_F(ShowEndToEnd, FunctionCataloguesRunOnDuckDb) {
  const Shown arrays = show("SHOW FUNCTIONS LIKE 'ARRAY%'");
  // Without this check an empty answer would pass the loop and the comparison below.
  ASSERT_FALSE(arrays.names.empty());
  // A reverse search limited to position 0 is a "starts with" test.
  for (const auto &n : arrays.names) EXPECT_EQ(n.rfind("ARRAY", 0), 0u) << n;
  EXPECT_EQ(arrays.replayed, arrays.entities);

  const Shown two = show("SHOW FUNCTIONS ABS, ARRAY_LENGTH");
  EXPECT_EQ(two.names, (std::vector<std::string>{"ABS", "ARRAY_LENGTH"}));
  EXPECT_EQ(two.replayed, two.entities);

  for (const char *text : {"SHOW FUNCTION SIGNATURES LIKE 'ABS'", "SHOW FUNCTION TESTS LIKE 'ABS'"}) {
    SCOPED_TRACE(text);
    const Shown s = show(text);
    // An empty list would pass both checks below, so at least one row is demanded first.
    ASSERT_FALSE(s.entities.empty());
    for (const auto &n : s.names) EXPECT_EQ(n, "ABS");
    EXPECT_EQ(s.replayed, s.entities);
  }
}

TEST_F(ShowEndToEnd, DocsOnASmallTree) {
  const auto root = dir / "docs";
  auto write = [&](const std::string &rel, const std::string &text) {
    std::filesystem::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  };
  write("authored/10-guide/1-intro.md", "---\ncategory: guide\n---\ntitle: Intro\n\nSee `ABS`.\n");
  write("authored/10-guide/2-next.md", "---\ncategory: guide\n---\ntitle: Next\n");
  // The loader counts this file, hence 3 documents, but SHOW DOCS leaves it out, hence 2 rows
  // below.
  write("authored/10-guide/metadata.md", "title: hidden\n");
  ASSERT_EQ(registry::docs::load_documentation_to_dict(root), 3u);
  for (const char *text : {"SHOW DOCS", "SHOW DOCS (LANGUAGE SVELTE)"}) {
    SCOPED_TRACE(text);
    const Shown docs = show(text);
    EXPECT_EQ(docs.entities.size(), 2u);
    EXPECT_EQ(docs.replayed, docs.entities);
  }
}

TEST_F(ShowEndToEnd, FeaturesOfTheIdentitysProjectOnly) {
  // The underscore matters here: read as a LIKE wildcard, A_B.M would match AXB.M too, so AXB.M.F3
  // shows whether IN takes the name literally.
  persist({make_feature("A_B.M.F1"), make_feature("A_B.M.F2"), make_feature("AXB.M.F3"), make_feature("A_B.M.F4")});
  {
    // The scope swaps the identity for one write and brings user-1 back at the closing brace.
    auto b = shared::UserContextScope{Value(std::make_shared<shared::Bravik>("user-2", "proj-b"))};
    persist({make_feature("A_B.M.SECRET")});
  }
  const Shown all = show("SHOW FEATURES");
  // Five features are stored, and the one written under proj-b must not be counted.
  EXPECT_EQ(all.entities.size(), 4u);
  EXPECT_EQ(all.replayed, all.entities);

  // Names are kept upper-cased. IN a_b.m lists neither the other project's
  // feature nor AXB.M's.
  const Shown in = show("SHOW FEATURES IN a_b.m");
  std::vector<std::string> names = in.names;
  // No positions have been set yet and the order is not the point here, so the names are sorted
  // before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A_B.M.F1", "A_B.M.F2", "A_B.M.F4"}));
  EXPECT_EQ(in.replayed, in.entities);

  // A fractional position after a move orders the default listing.
  set_position("A_B.M.F1", 8.0);
  set_position("A_B.M.F2", 7.0);
  // F4 lands halfway between F1 at 8.0 and the next feature down, F2 at 7.0: (8.0 + 7.0) / 2 =
  // 7.5.
  auto r = store->alter_features(ChangeRequest{
      {"A_B.M.F4", Value(ValueMap{{"positions", Value(ValueList{Value(ValueList{Value("AFTER"), Value("A_B.M.F1")})})}})}});
  store->commit();
  EXPECT_EQ(status_of(r, "A_B.M.F4"), "NEW_POSITION:7.5");
  const Shown moved = show("SHOW FEATURES IN a_b.m");
  // The listing runs from the highest position to the lowest: 8.0, 7.5, 7.0. Rounding 7.5 to a
  // whole number would tie F4 with a neighbour.
  EXPECT_EQ(moved.names, (std::vector<std::string>{"A_B.M.F1", "A_B.M.F4", "A_B.M.F2"}));
  EXPECT_EQ(moved.replayed, moved.entities);
}

}  // namespace
}  // namespace registry_test
