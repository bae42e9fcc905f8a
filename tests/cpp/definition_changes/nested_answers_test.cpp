// Requests of two statements of one kind, each of whose statements makes a
// nested request under the same child reference (the SHOW query, the
// feature list of `*(...)`, the names a DROP or ALTER works on): every
// statement must act on its own nested answer, never on the first one's.
// Through the request entry, with the real SHOW catalogue, over the test
// registry (a DuckDB file, or PostgreSQL under scripts/pg_test_server).
#include "changes_fixture.h"

namespace changes_test {
namespace {

class NestedAnswersTest : public ChangesTest {
 protected:
  void SetUp() override {
    ChangesTest::SetUp();
    run("CREATE FEATURES IN tw.e AS SELECT 1 AS A, 2 AS B, 3 AS C");
    run("CREATE FEATURES IN tw.d AS SELECT 4 AS X");
  }

  // The project's stored features, "NAME" or "NAME=description".
  std::string stored() {
    std::string out;
    const Value rows = store->read_project_rows();
    for (const Value &row : rows.as_list()) {
      const std::string name = row.as_map().at("name").as_string();
      const auto feature = store->get_feature(name);
      out += (out.empty() ? "" : ",") + name;
      if (feature && feature->description) out += "=" + *feature->description;
    }
    return out;
  }

  // Every entry of the request's own namespace named `name` or a renamed
  // repeat of it, in the order the statements added them.
  static std::vector<Value> repeats(const Value &response, const std::string &name) {
    std::vector<Value> out;
    for (const auto &[key, value] : entries(response))
      if (key == name || (key.starts_with(name + "_") && key.size() == name.size() + 9)) out.push_back(value);
    return out;
  }
};

// What a request answered: the NAME column of every SHOW result, else the
// features a change touched, else the columns a SELECT computes.
std::string answer_of(const Value &response) {
  const ValueMap &own = response.as_map().at("data").as_map().at("default").as_map();
  auto joined = [](std::string &out, const std::string &part, const char *sep) {
    out += (out.empty() ? "" : sep) + part;
  };
  std::string shows, changes, columns;
  for (const auto &[key, value] : own) {
    if (key.starts_with("entities") && value.is_list()) {
      std::string names;
      for (const Value &row : value.as_list()) joined(names, shared::py_str(row.as_map().at("NAME")), ",");
      joined(shows, names, "|");
    } else if (key == "features_result") {
      for (const auto &[name, result] : value.as_map())
        joined(changes, name + ":" + shared::py_str(result.as_list()[0]), ",");
    } else if (key == "query_outputs" && value.is_list()) {
      for (const Value &c : value.as_list()) joined(columns, shared::py_str(c.as_list()[0]), ",");
    }
  }
  return !shows.empty() ? shows : !changes.empty() ? changes : columns;
}

TEST_F(NestedAnswersTest, EveryStatementReadsItsOwnNestedAnswer) {
  struct Case {
    const char *request;
    const char *answer;
    const char *stored;
  };
  const Case cases[] = {
      {"START TRANSACTION; DROP FEATURE TW.E.A; DROP FEATURE TW.E.B; COMMIT", "TW.E.A:DELETED,TW.E.B:DELETED",
       "TW.D.X,TW.E.C"},
      {"START TRANSACTION; ALTER FEATURE TW.E.B SET description = 'bee'; "
       "ALTER FEATURE TW.E.C SET description = 'sea'; COMMIT",
       "TW.E.B:ALTERED,TW.E.C:ALTERED", "TW.D.X,TW.E.A,TW.E.B=bee,TW.E.C=sea"},
      {"START TRANSACTION; DROP FEATURES *(FEATURES IN tw.d); ALTER FEATURE TW.E.A SET description = 'ay'; COMMIT",
       "TW.E.A:ALTERED,TW.D.X:DELETED", "TW.E.A=ay,TW.E.B,TW.E.C"},
      {"START TRANSACTION; SHOW FEATURES IN tw.e; SHOW FEATURES IN tw.d; COMMIT", "TW.E.A,TW.E.B,TW.E.C|TW.D.X",
       "TW.D.X,TW.E.A,TW.E.B,TW.E.C"},
      {"START TRANSACTION; SHOW FUNCTIONS LIKE 'UPPER'; SHOW FUNCTIONS LIKE 'LOWER'; COMMIT", "UPPER|LOWER",
       "TW.D.X,TW.E.A,TW.E.B,TW.E.C"},
      {"SELECT *(FEATURES IN tw.d), *(FEATURES IN tw.e)", "TW.D.X,TW.E.A,TW.E.B,TW.E.C",
       "TW.D.X,TW.E.A,TW.E.B,TW.E.C"},
      {"SELECT *(FEATURE TW.E.C), *(FEATURE TW.D.X)", "TW.E.C,TW.D.X", "TW.D.X,TW.E.A,TW.E.B,TW.E.C"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    TearDown();
    SetUp();
    Value response;
    ASSERT_NO_THROW(response = run(c.request));
    EXPECT_EQ(answer_of(response), c.answer);
    EXPECT_EQ(stored(), c.stored);
  }
}

// Each nested answer has a namespace of its own; the first keeps the plain
// reference.
TEST_F(NestedAnswersTest, RepeatedNestedRequestsTakeNamespacesOfTheirOwn) {
  const Value response = run("START TRANSACTION; SHOW FEATURES IN tw.e; SHOW FEATURES IN tw.d; COMMIT");
  const ValueMap &data = response.as_map().at("data").as_map();
  EXPECT_TRUE(data.contains("default.show_features"));
  EXPECT_TRUE(data.contains("default.show_features_2"));
  EXPECT_FALSE(data.contains("default.show_features_3"));
  EXPECT_EQ(repeats(response, "entities").size(), 2u);
}

}  // namespace
}  // namespace changes_test
