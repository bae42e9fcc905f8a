// The example inventory over the test-only module: it holds with the
// fixture cases and one mark, and each kind of drift makes it fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "components/translator/functions/support_matrix.h"
#include "components/translator/functions/testing/example_inventory.h"
#include "fixture_setup.h"

namespace tarnwick::translator::functions::testing {
namespace {

// Keeps registry order and drops whatever lacks the FIXTURE_ prefix, so the tests can compare
// exact lists while the rest of the library is registered too. Run ensure_fixture_module() first,
// since that call registers the fixture declarations.
std::vector<ExampleRef> fixture_examples() {
  std::vector<ExampleRef> out;
  for (const auto &e : registered_examples())
    if (e.function.starts_with("FIXTURE_")) out.push_back(e);
  return out;
}

// A case that names no example adds nothing here. The same example named by two cases would appear
// twice, as nothing removes duplicates. The file is read again on each call.
std::vector<ExampleRef> covering_cases() {
  std::vector<ExampleRef> out;
  for (const auto &c : load_fixture_cases(examples_dir() + "/testing/cases.json"))
    if (c.example()) out.push_back(*c.example());
  return out;
}

// Accounts for FIXTURE_DIALECTS(3e0), the one fixture example that no case covers. The last field
// is the line in the marks file, and 2 is the first line after the header.
const ExampleMark kPending{"FIXTURE_DIALECTS", "FIXTURE_DIALECTS(3e0)", "pending", "waits for the runner", 2};

TEST(ExampleInventory, WalksOwnAndDocumentedExamplesOfFunctionsAndOperators) {
  ensure_fixture_module();
  std::vector<std::string> seen;
  for (const auto &e : fixture_examples()) seen.push_back(e.function + " | " + e.call);
  // The whole vector is compared, so both order and number count: a new FIXTURE_ example in the
  // module must be added here. The operator's call is written infix, which is why the filter tests
  // the function name and not the call text.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "FIXTURE_GENERIC | FIXTURE_GENERIC(1, 2)", "FIXTURE_GENERIC | FIXTURE_GENERIC(1.5e0, 2)",
                      "FIXTURE_DIALECTS | FIXTURE_DIALECTS(3e0)", "FIXTURE_DIALECTS | FIXTURE_DIALECTS(-2.5e0)",
                      "FIXTURE_PAIR_OP | 1 <<>> 2"}));
}

TEST(ExampleInventory, HoldsAndFailsOnEachDrift) {
  ensure_fixture_module();
  const auto examples = fixture_examples();
  const auto cases = covering_cases();
  struct Row {
    const char *what;
    std::vector<ExampleRef> covering;
    std::vector<ExampleMark> marks;
    // Exact messages in exact order; an empty list means the inventory holds.
    std::vector<std::string> problems;
  };
  // Works on a copy, so the extra case reaches one row and the shared list stays as loaded.
  auto plus_case = [&](ExampleRef e) {
    auto c = cases;
    c.push_back(std::move(e));
    return c;
  };
  // A mark matches on function and call together. In the last row the call exists but under
  // another function, so one slip gives two problems: the mark names nothing, and
  // FIXTURE_DIALECTS(3e0) is left unaccounted for.
  const Row rows[] = {
      {"every example covered or marked", cases, {kPending}, {}},
      {"an uncovered example", cases, {}, {"FIXTURE_DIALECTS FIXTURE_DIALECTS(3e0) is neither covered by a fixture case nor marked"}},
      {"a stale mark",
       cases,
       {kPending, {"FIXTURE_DIALECTS", "FIXTURE_DIALECTS(4e0)", "current_year", "", 3}},
       {"line 3: the mark names FIXTURE_DIALECTS FIXTURE_DIALECTS(4e0), which is no registered example"}},
      // The runner's mark may sit on an example whose template a case renders.
      {"a mark on a covered example",
       cases,
       {kPending, {"FIXTURE_GENERIC", "FIXTURE_GENERIC(1, 2)", "db_error:Conversion", "", 4}},
       {}},
      {"a case naming no example",
       plus_case({"FIXTURE_GENERIC", "FIXTURE_GENERIC(9, 9)"}),
       {kPending},
       {"a fixture case covers FIXTURE_GENERIC FIXTURE_GENERIC(9, 9), which is no registered example"}},
      {"a mark under the wrong declaration",
       cases,
       {{"FIXTURE_GENERIC", "FIXTURE_DIALECTS(3e0)", "pending", "x", 2}},
       {"line 2: the mark names FIXTURE_GENERIC FIXTURE_DIALECTS(3e0), which is no registered example",
        "FIXTURE_DIALECTS FIXTURE_DIALECTS(3e0) is neither covered by a fixture case nor marked"}},
  };
  for (const auto &r : rows) EXPECT_EQ(check_example_inventory(examples, r.covering, r.marks).problems, r.problems) << r.what;

  // Of the two FIXTURE_DIALECTS examples, -2.5e0 is covered by a case and 3e0 is only marked:
  // total 2, covered 1, pending 1.
  auto report = check_example_inventory(examples, cases, {kPending});
  EXPECT_EQ(report.status["FIXTURE_DIALECTS"].total, 2);
  EXPECT_EQ(report.status["FIXTURE_DIALECTS"].covered, 1);
  EXPECT_EQ(report.status["FIXTURE_DIALECTS"].marks["pending"], 1);
}

TEST(ExampleInventory, MarksFileLinesAreChecked) {
  const std::string path = ::testing::TempDir() + "/marks.tsv";
  const std::string header = "function\tcall\tmark\treason\n";
  struct Row {
    std::string body;
    const char *error;  // nullptr: accepted
  };
  // In the accepted row the note and the blank line yield no mark, leaving three. An empty reason
  // is fine except for pending. The last row lacks the final tab and so has three fields, whereas
  // a trailing tab would make an empty fourth.
  const Row rows[] = {
      {"F\tF(1)\tpending\twaits for casts\nF\tF(2)\trefused:SOME-CODE\t\nF\tF(3)\tdocs_vs_duckdb:1.5e0\t\n# note\n\n", nullptr},
      {"F\tF(1)\tpending\t\n", ":2: a pending mark names what it waits for"},
      {"F\tF(1)\trefused\t\n", ":2: the mark refused needs its text after ':'"},
      {"F\tF(1)\tcurrent_year:2024\t\n", ":2: the mark current_year takes no text"},
      {"F\tF(1)\tflaky\t\n", ":2: unknown mark flaky"},
      {"F\tF(1)\tpending\n", ":2: a mark has four tab-separated fields"},
  };
  for (const auto &r : rows) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before read_marks opens it. Opening it again for the next row truncates the old text.
    std::ofstream(path) << header << r.body;
    if (!r.error) {
      auto marks = read_marks(path);
      ASSERT_EQ(marks.size(), 3u);
      // The kind is the part before the colon: refused:SOME-CODE gives refused.
      EXPECT_EQ(mark_kind(marks[1].mark), "refused");
      EXPECT_EQ(marks[2].line, 4);
      continue;
    }
    try {
      read_marks(path);
      ADD_FAILURE() << "accepted: " << r.body;
    } catch (const std::invalid_argument &e) {
      EXPECT_TRUE(std::string(e.what()).ends_with(r.error)) << e.what();
    }
  }
  // There is no mark in this file, so the comma-separated header alone must cause the refusal.
  std::ofstream(path) << "function,call,mark,reason\n";
  EXPECT_THROW(read_marks(path), std::invalid_argument);
  std::remove(path.c_str());
}

TEST(SupportMatrix, RowsOfTheTestModule) {
  ensure_fixture_module();
  auto report = check_example_inventory(fixture_examples(), covering_cases(), {kPending});
  std::string md = support_matrix_markdown(report.status);
  // Rows are searched for as substrings, so their order and the library's other functions do not
  // matter. The closing newline pins the last column. The pair shares one row, where the
  // operator's counts appear under its own name.
  const char *rows[] = {
      "| FIXTURE_GENERIC |  | generic | generic | generic | generic | FIXTURE_SUM |  | 2/2 covered; runner 2 pass |\n",
      "| FIXTURE_DIALECTS |  | generic | own | NOT_SUPPORTED | none |  |  | 1/2 covered; runner 1 pass, pending 1 |\n",
      "| FIXTURE_PARTIAL |  | missing | own | missing | missing |  | OFFLINE |  |\n",
      "| FIXTURE_PLACEHOLDER |  | placeholder | own | placeholder | placeholder |  |  |  |\n",
      "| FIXTURE_PAIR_FN | FIXTURE_PAIR_OP | own | generic | generic | generic |  |  | FIXTURE_PAIR_OP: 1/1 covered; runner 1 pass |\n",
  };
  for (const char *r : rows) EXPECT_NE(md.find(r), std::string::npos) << r << "\n" << md;
  EXPECT_TRUE(md.ends_with("## DOCS VS DUCKDB\n\nNone.\n")) << md;
  // A bar in the reason must come out escaped, or it would split the Markdown cell in two.
  md = support_matrix_markdown(report.status, {{"FIXTURE_GENERIC", "FIXTURE_GENERIC(1, 2)", "3.0", "a | b"}});
  EXPECT_TRUE(md.ends_with("| FIXTURE_GENERIC | `FIXTURE_GENERIC(1, 2)` | `3.0` | a \\| b |\n")) << md;
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
