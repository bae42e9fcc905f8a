// The loaded function library as a whole: module order, the registry
// listing, agreement with the parser's call table, the render fixture's
// cases (goldens and DuckDB), the example inventory and the support matrix.
// Goldens change only on purpose: TW_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "components/translator/functions/support_matrix.h"
#include "components/translator/functions/testing/example_inventory.h"
#include "components/translator/functions/testing/registry_checks.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace dm = tarnwick::datamodel;
namespace fs = std::filesystem;

const fs::path kRoot = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "..";
const fs::path kExamples = kRoot / "tests" / "function_examples";

bool updating() {
  const char *u = std::getenv("TW_UPDATE_GOLDEN");
  return u && std::string(u) == "1";
}

std::string read_file(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares with the checked-in text, or rewrites it in update mode.
void expect_golden_text(const fs::path &path, const std::string &text) {
  if (updating()) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(read_file(path), text) << path << " is stale; TW_UPDATE_GOLDEN=1 regenerates it";
}

std::vector<fs::path> case_files() {
  std::vector<fs::path> out;
  if (fs::exists(kExamples / "cases"))
    for (const auto &e : fs::directory_iterator(kExamples / "cases"))
      if (e.path().extension() == ".json") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<FixtureCase> all_cases() {
  std::vector<FixtureCase> out;
  for (const auto &f : case_files())
    for (auto &c : load_fixture_cases(f.string())) out.push_back(std::move(c));
  return out;
}

class FunctionLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dm::load_function_library(); }
};

TEST_F(FunctionLibrary, ModulesLoadInTheDocumentedOrder) {
  // The documented order of library.cpp; the loaded list is a subsequence.
  const std::vector<std::string> order = {
      "sql/core", "sql/constant", "sql/bind", "sql/conversion", "sql/bitwise", "sql/comparison", "sql/conditional",
      "sql/dateandtime", "sql/json", "sql/logical", "sql/math", "sql/hash", "sql/metaprogramming", "sql/regexp",
      "sql/string", "sql/array", "sql/aggregate", "sql/window", "corvex/row", "corvex/source", "corvex/permission",
      "corvex/array", "metadata/dependency_dag", "business/activity", "business/historical", "business/simulations"};
  size_t next = 0;
  for (const auto &m : dm::declaration_modules()) {
    std::string name = m.name;
    auto at = std::find(order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), name);
    EXPECT_NE(at, order.end()) << name << " is out of the documented order (or listed twice)";
    if (at != order.end()) next = static_cast<size_t>(at - order.begin()) + 1;
    EXPECT_TRUE(fs::exists(kRoot / "src/components/translator/functions" / (name + ".cpp"))) << name;
  }
  expect_golden_text(kExamples / "registry.tsv", registry_listing_tsv());
}

TEST_F(FunctionLibrary, CallTableAgreesWithTheDeclarations) {
  for (const auto &d : call_table_disagreements()) ADD_FAILURE() << d;
}

TEST_F(FunctionLibrary, EveryTemplateCompilesAndHasAFixtureCase) {
  std::set<std::string> with_cases;
  for (const auto &c : all_cases()) {
    EXPECT_NE(dm::get_global_function_registry().get_function(c.function()), nullptr)
        << c.id() << ": " << c.function() << " is not registered";
    with_cases.insert(c.function());
  }
  for (const auto &[name, f] : dm::get_global_function_registry().get_all_functions()) {
    bool has_text = false;
    for (const auto &[language, entry] : f->templates) {
      if (entry.kind != dm::TemplateEntry::Kind::Text || entry.text.starts_with("[***")) continue;
      has_text = true;
      EXPECT_NO_THROW(shared::TemplateCompiled{entry.text}) << name << " " << shared::enum_name(language);
    }
    if (has_text) EXPECT_TRUE(with_cases.contains(name)) << name << " has SQL templates but no fixture case";
  }
}

TEST_F(FunctionLibrary, CasesRenderAsTheirGoldens) {
  std::set<std::string> stems;
  for (const auto &f : case_files()) {
    stems.insert(f.stem().string());
    for (const auto &d : check_golden_renders(f.string(), (kExamples / "golden" / f.filename()).string()))
      ADD_FAILURE() << f.filename() << ": " << d;
  }
  if (fs::exists(kExamples / "golden"))
    for (const auto &e : fs::directory_iterator(kExamples / "golden"))
      if (e.path().extension() == ".json")
        EXPECT_TRUE(stems.contains(e.path().stem().string())) << e.path() << " has no case file";
}

TEST_F(FunctionLibrary, CasesGiveTheirExpectedValuesOnDuckDB) {
  for (const auto &c : all_cases())
    if (auto d = c.check_on_duckdb()) ADD_FAILURE() << c.function() << " " << c.id() << ": " << *d;
}

InventoryReport inventory() {
  std::vector<ExampleRef> covering;
  for (const auto &c : all_cases())
    if (c.example()) covering.push_back(*c.example());
  return check_example_inventory(registered_examples(), covering, read_marks((kExamples / "marks.tsv").string()));
}

// The example runner (test_function_runner) runs every example through the
// request entry, so an example needs neither a fixture case nor a mark; the
// cases and marks that exist must name registered examples, once.
TEST_F(FunctionLibrary, EveryCaseAndMarkNamesAnExample) {
  for (const auto &p : inventory().problems)
    if (!p.ends_with("is neither covered by a fixture case nor marked")) ADD_FAILURE() << p;
}

TEST_F(FunctionLibrary, SupportMatrixIsFresh) {
  std::vector<DocsVsDuckdb> decisions;
  for (const auto &m : read_marks((kExamples / "marks.tsv").string()))
    if (mark_kind(m.mark) == "docs_vs_duckdb")
      decisions.push_back({m.function, m.call, m.mark.substr(m.mark.find(':') + 1), m.reason});
  expect_golden_text(kRoot / "docs" / "function-support.md", support_matrix_markdown(inventory().status, decisions));
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
