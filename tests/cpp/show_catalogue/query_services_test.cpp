// The engine's own DuckDB queries: the registry connection of a request,
// fresh connections, in-memory rows, and what the locked-down databases
// refuse.
#include <gtest/gtest.h>

#include "../registry_store/registry_support.h"
#include "components/actions/duckdb_queries.h"
#include "components/actions/show_rows.h"
#include "components/translator/functions/library.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"
#include "components/orchestrator/services.h"

namespace {

using namespace tarnwick;
using actions::query_dict_with_duckdb;
using actions::query_duckdb;
using actions::query_duckdb_local;
using registry_test::code_of;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// One valid row lets data_table be created, so an error in a test that uses it comes from the SQL
// and not from loading the rows.
Value one_row_table() { return Value(ValueList{Value(ValueMap{{"A", Value(1)}})}); }

// Tests on this fixture have a registry store in their context. The plain TEST cases under
// QueryServices go without one, and one of them depends on that.
class QueryServicesTest : public registry_test::RegistryTest {
 protected:
  void SetUp() override {
    registry_test::RegistryTest::SetUp();
    // A scope normally ends with its block. Holding it by pointer lets it open here and stay open
    // through the test body until TearDown.
    in_context = std::make_unique<shared::RegistryStoreScope>(Value(std::static_pointer_cast<shared::HostObject>(store)));
  }
  void TearDown() override {
    // Teardown runs in the reverse order of setup: first what the test left in the context, then
    // the store scope, and last the base fixture that provides the store.
    shared::reset_context_vars();
    in_context.reset();
    registry_test::RegistryTest::TearDown();
  }
  std::unique_ptr<shared::RegistryStoreScope> in_context;
};

TEST(QueryServices, LocalRunsWithoutStoreAndReportsFailures) {
  // Clears whatever an earlier test in this process left in the context, so that the next line is
  // about having no store.
  shared::reset_context_vars();
  EXPECT_EQ(code_of([] { query_duckdb("SELECT 1"); }), "SQLITE_STORE_NOT_INITIALIZED");
  // The same kind of statement works through the local variant, which needs neither a store nor an
  // identity.
  Value rows = query_duckdb_local("SELECT 1 AS x, current_setting('threads') AS threads");
  ASSERT_EQ(rows.as_list().size(), 1u);
  EXPECT_EQ(rows.as_list()[0].as_map().at("x"), Value(1));
  // No thread pool to start for each of these small queries.
  EXPECT_EQ(rows.as_list()[0].as_map().at("threads"), Value(1));

  try {
    query_duckdb_local("SELEC 1");
    // Reached only if the bad statement did not throw.
    FAIL();
  } catch (const shared::ApplicationException &e) {
    EXPECT_EQ(e.code(), "DUCKDB-QUERY-FAILED");
    // Only the fixed start of the message is compared, up to the "Error:" heading. The text after
    // it comes from DuckDB, so it is searched for a phrase below and not matched in full.
    EXPECT_EQ(e.message().rfind("An error occurred in the generated DuckDB query.\n\nQuery:\nSELEC 1\n\nError:\n", 0), 0u);
    const ValueMap &ext = e.extensions().as_map();
    EXPECT_EQ(ext.at("sql_query"), Value("SELEC 1"));
    EXPECT_NE(ext.at("error_details").as_string().find("syntax error"), std::string::npos);
  }
  // The slots are bound to the same services.
  EXPECT_EQ(orchestrator::services().query_duckdb_local("SELECT 2 AS y").as_list()[0].as_map().at("y"), Value(2));
}

TEST(QueryServices, RowsLoadedAsDataTable) {
  // The rows have different keys on purpose: the table's columns are the union A, B and L, and a
  // row is null where it lacks one. The row with A = 1 is given second but comes first after the
  // ORDER BY.
  ValueList rows{Value(ValueMap{{"A", Value(2)}, {"B", Value("x")}}),
                 Value(ValueMap{{"A", Value(1)}, {"L", Value(ValueList{Value("p"), Value("q")})}})};
  Value out = query_dict_with_duckdb(Value(rows), "SELECT * FROM data_table ORDER BY A");
  const ValueList &r = out.as_list();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].as_map().at("A"), Value(1));
  EXPECT_TRUE(r[0].as_map().at("B").is_null());  // a missing key reads as NULL
  EXPECT_EQ(r[0].as_map().at("L"), Value(ValueList{Value("p"), Value("q")}));
  EXPECT_TRUE(r[1].as_map().at("L").is_null());

  // Declared types hold when every value is empty or null; text is bound,
  // never spliced.
  actions::DataSchema schema{{"N", "VARCHAR"}, {"O", "BIGINT[]"}, {"G", "JSON"}};
  // The name holds a quote and a full statement. If it were pasted into the SQL it would end the
  // literal, so getting the same text back proves it was passed as a value.
  ValueList typed{Value(ValueMap{{"N", Value("it's'); DROP TABLE x; --")}, {"O", Value(ValueList{})},
                                 {"G", Value(ValueMap{{"k", Value(1)}})}})};
  // The empty list offers no element to infer a type from, so typeof(O) can be BIGINT[] only
  // because the schema says so.
  Value t = query_dict_with_duckdb(Value(typed),
                                   "SELECT N, typeof(O) AS o_type, G->>'k' AS k, typeof(G) AS g_type FROM data_table",
                                   schema);
  const ValueMap &row = t.as_list()[0].as_map();
  EXPECT_EQ(row.at("N"), Value("it's'); DROP TABLE x; --"));
  EXPECT_EQ(row.at("o_type"), Value("BIGINT[]"));
  EXPECT_EQ(row.at("g_type"), Value("JSON"));
  // The ->> operator extracts text, so the number 1 inside the JSON comes back as the string "1".
  EXPECT_EQ(row.at("k"), Value("1"));

  EXPECT_EQ(code_of([] { query_dict_with_duckdb(one_row_table(), "SELECT nope FROM data_table"); }),
            "DUCKDB-QUERY-FAILED");
}

// The whole function catalogue read back from data_table is the rows as
// built, column by column in each builder's declared types: lists (empty
// ones included) as lists, missing and null values as NULL, JSON columns as
// their JSON text.
TEST(QueryServices, CatalogueTablesHoldTheBuiltRows) {
  // The builders read the function registry, which has to be filled first or the catalogues would
  // have nothing in them.
  datamodel::load_function_library();
  const struct {
    const char *name;
    shared::ValueList (*build)();
    const actions::DataSchema &schema;
  } kinds[] = {
      {"functions", &actions::generate_dict_for_show_functions, actions::show_functions_schema()},
      {"signatures", &actions::generate_dict_for_show_function_signatures, actions::show_function_signatures_schema()},
      {"tests", &actions::generate_dict_for_show_function_tests, actions::show_function_tests_schema()},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.name);
    const ValueList built = k.build();
    ASSERT_FALSE(built.empty());
    // Row order is kept through a numbered copy.
    ValueList numbered;
    // SQL promises no row order without ORDER BY, so each copy carries its index. Sorting on it
    // puts read row i opposite built row i in the comparison below.
    for (size_t i = 0; i < built.size(); ++i) {
      ValueMap row = built[i].as_map();
      row.set("ROW_NUMBER_", Value(static_cast<int64_t>(i)));
      numbered.push_back(Value(std::move(row)));
    }
    // The schema is copied before the extra column is added, so k.schema keeps the catalogue's own
    // columns and the comparison loop does not look for ROW_NUMBER_ in the built rows.
    actions::DataSchema schema = k.schema;
    schema.push_back({"ROW_NUMBER_", "BIGINT"});
    const Value read = query_dict_with_duckdb(Value(numbered), "SELECT * FROM data_table ORDER BY ROW_NUMBER_", schema);
    ASSERT_EQ(read.as_list().size(), built.size());
    for (size_t i = 0; i < built.size(); ++i) {
      const ValueMap &want = built[i].as_map();
      const ValueMap &got = read.as_list()[i].as_map();
      for (const auto &column : k.schema) {
        const Value *w = want.find(column.name);
        // Three cases decide what should come back: a key that is absent or null reads as null, a
        // JSON column reads as the compact text of its value, and any other column reads
        // unchanged.
        const Value expected = !w || w->is_null()                                   ? Value()
                               : column.type == "JSON"                              ? Value(shared::to_json(*w, shared::JsonStyle::Compact))
                                                                                    : *w;
        // The printed forms are compared, so a mismatch shows both values along with the row index
        // and the column name.
        EXPECT_EQ(shared::py_repr(got.at(column.name)), shared::py_repr(expected)) << i << " " << column.name;
      }
    }
  }
}

TEST_F(QueryServicesTest, RefusesFileNetworkAndConfigurationAccess) {
  // The target lies in the test's own folder. The last check looks for it, because an error code
  // alone would not show that COPY wrote nothing.
  const std::string outside = (dir / "outside.csv").string();
  // One statement for each way out: reading a file, writing one, attaching another database,
  // installing an extension, and switching external access back on.
  const std::vector<std::string> refused = {
      "SELECT * FROM read_text('/etc/hostname')",
      "COPY (SELECT 1) TO '" + outside + "'",
      "ATTACH '" + (dir / "other.duckdb").string() + "' AS other",
      "INSTALL httpfs",
      "SET enable_external_access = true",
  };
  // All three entry points are tried, because a restriction on one of them says nothing about the
  // others.
  for (const auto &sql : refused) {
    EXPECT_EQ(code_of([&] { query_duckdb_local(sql); }), "DUCKDB-QUERY-FAILED") << sql;
    EXPECT_EQ(code_of([&] { query_duckdb(sql); }), "DUCKDB-QUERY-FAILED") << sql;
    EXPECT_EQ(code_of([&] { query_dict_with_duckdb(one_row_table(), sql); }), "DUCKDB-QUERY-FAILED") << sql;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(QueryServicesTest, OneRegistryConnectionPerRequest) {
  // A temporary table belongs to the connection that made it, so finding it again in the next call
  // proves that both calls used the same one.
  query_duckdb("CREATE TEMP TABLE marker AS SELECT 1 AS m");
  EXPECT_EQ(query_duckdb("SELECT m FROM marker").as_list().size(), 1u);
  shared::reset_context_vars();  // the end of the request: the identity goes too
  // The reset cleared the identity, and the registry connection needs one, so the next request
  // sets its own.
  shared::UserContextScope next_request{Value(std::make_shared<shared::Bravik>("user-1", "proj-a"))};
  // The code is a failed query and not UNAUTHORIZED: the connection opened, but it is a new one
  // that has no marker table. The query after it confirms that the new connection works.
  EXPECT_EQ(code_of([] { query_duckdb("SELECT m FROM marker"); }), "DUCKDB-QUERY-FAILED");
  EXPECT_EQ(query_duckdb("SELECT 1 AS one").as_list().size(), 1u);
}

TEST_F(QueryServicesTest, RegistryCopyHoldsOnlyTheProjectsRows) {
  persist({registry_test::make_feature("ns.m.f1"), registry_test::make_feature("ns.m.f2")});
  {
    // The third feature is stored under another project in the same store, so the copy has
    // something to leave out.
    shared::UserContextScope other{Value(std::make_shared<shared::Bravik>("user-2", "proj-b"))};
    persist({registry_test::make_feature("ns.m.secret")});
  }
  // The join needs both tables in the copy, with matching ids. The typeof columns show the types
  // DuckDB sees, where plain text would break date and number comparisons in later queries.
  Value rows = query_duckdb(
      "SELECT f.name, f.project_id, typeof(f.params) AS params_type, typeof(f.position) AS pos_type, "
      "typeof(f.created_at) AS ts_type FROM registry_db.features f JOIN registry_db.features_computed fc "
      "ON f.id = fc.id ORDER BY f.name");
  // Three features are stored, and two belong to the current project.
  ASSERT_EQ(rows.as_list().size(), 2u);
  for (const Value &r : rows.as_list()) {
    EXPECT_EQ(r.as_map().at("project_id"), Value("proj-a"));
    EXPECT_EQ(r.as_map().at("params_type"), Value("JSON"));
    EXPECT_EQ(r.as_map().at("pos_type"), Value("DOUBLE"));
    EXPECT_EQ(r.as_map().at("ts_type"), Value("TIMESTAMP"));
  }
  EXPECT_EQ(rows.as_list()[0].as_map().at("name"), Value("ns.m.f1"));

  // A change committed later in the request shows once the copy is dropped.
  persist({registry_test::make_feature("ns.m.f3")});
  // The count is still 2 because the rows were copied when the connection was opened, before f3
  // was stored. Code that writes and then reads within one request has to drop the connection in
  // between, as the next line does.
  EXPECT_EQ(query_duckdb("SELECT * FROM registry_db.features").as_list().size(), 2u);
  actions::drop_request_duckdb_connection();
  EXPECT_EQ(query_duckdb("SELECT * FROM registry_db.features").as_list().size(), 3u);
}

TEST_F(QueryServicesTest, RegistryConnectionNeedsAnIdentity) {
  // A null identity hides the fixture's own until the end of the test.
  shared::UserContextScope none{Value()};
  EXPECT_EQ(code_of([] { query_duckdb("SELECT 1"); }), "UNAUTHORIZED");
  // The refusal must leave no connection in the context, or a later query could pick it up without
  // the identity check.
  EXPECT_EQ(shared::get_duckdb_connection(), nullptr);
}

TEST(QueryServices, PlainValues) {
  // Lists within lists, a map within a list and a null take the conversion through each kind of
  // nesting.
  Value nested(ValueMap{{"a", Value(ValueList{Value(ValueList{Value(1)}), Value(ValueMap{{"b", Value()}})})}});
  Value plain = actions::to_plain_value(nested);
  EXPECT_EQ(plain, nested);
  // Equal content at a different address: the result is a new map and not a second handle on the
  // old one.
  EXPECT_NE(&plain.as_map(), &nested.as_map());
}

}  // namespace
