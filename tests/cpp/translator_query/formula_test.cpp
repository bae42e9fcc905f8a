// Formula texts through a stand-in formatter.
#include <gtest/gtest.h>

#include "components/translator/query/formula.h"
#include "components/translator/query/register.h"
#include "query_fixtures.h"

namespace q = tarnwick::translator::query;
using namespace tw_test;

namespace {

// Writes "FUNCTION(name)" for features, the quoted name otherwise; fails for "bad".
struct StandIn : q::FormulaFormatter {
  std::shared_ptr<dm::LocalFeatures> lf;
  // Mutable because format_top_level() is const and still has to record.
  mutable std::vector<int> widths;
  std::string format_top_level(const dm::ExprPtr &e, int width) const override {
    // Recorded before the possible throw, so a name that fails is counted as well.
    widths.push_back(width);
    std::string name = e->get_value_identifier();
    if (name == "bad") throw sh::ApplicationException("FORMAT-FAILED", "cannot format");
    auto f = lf->get(name);
    // A name without a feature is quoted instead of raising.
    return f ? f->function + "(" + name + ")" : "\"" + name + "\"";
  }
};

struct Formula : ::testing::Test {
  std::shared_ptr<StandIn> formatter = std::make_shared<StandIn>();
  std::vector<std::string> asked;
  void SetUp() override {
    formatter->lf = local_set({feature("a", "ADD"), feature("bad", "ADD")});
    // The factory captures the fixture, so TearDown has to remove it; left in place it would point
    // to a destroyed object.
    q::set_formula_formatter_factory([this](const dm::LocalFeaturesPtr &, const std::vector<std::string> &names) {
      asked = names;
      return formatter;
    });
  }
  void TearDown() override { q::set_formula_formatter_factory(nullptr); }
};

TEST_F(Formula, OneEntryPerNameAndFailuresStayWithTheirName) {
  auto m = q::create_formula({"a", "bad", "ghost", "a"}, formatter->lf);
  // Four names give three entries, because the repeated "a" is kept once, at its first place.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.entries()[0].first, "a");
  EXPECT_EQ(*m.find("a"), "ADD(a)");
  // The error's code and message become the entry's text, and the other names still get their
  // formulas.
  EXPECT_EQ(*m.find("bad"), "ERROR_COMPUTING_FORMULA : ('FORMAT-FAILED', 'cannot format')");
  EXPECT_EQ(*m.find("ghost"), "\"ghost\"");
  // The factory sees the list as given, with its repeat.
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "bad", "ghost", "a"}));
  EXPECT_EQ(formatter->widths.front(), 200);
  EXPECT_EQ(q::create_formula({}, formatter->lf).size(), 0u);
}

TEST(FormulaWithoutPrettyPrinter, MakingTheFormatterFails) {
  // No factory is set at this point, and the error leaves create_formula instead of becoming an
  // entry.
  EXPECT_EQ(error_code_of([] { q::create_formula({"a"}, local_set({})); }), "COMPONENT-NOT-REGISTERED");
}

}  // namespace

namespace {

// Through the pretty-printer, as registered at start-up.
TEST(FormulaThroughThePrettyPrinter, DefinitionsAreWrittenInTheQueryLanguage) {
  // Registering the component installs the real formatter factory.
  tarnwick::translator::query::register_sql_writer_query_component();
  auto fn = std::make_shared<dm::FunctionConfig>();
  fn->name = "T_FORM";
  // The positions fix the order in which the arguments are written: x, then y.
  fn->positions = {"x", "y"};
  dm::register_function(fn);
  auto lf = local_set({feature("a", "T_FORM", {{"x", id("b")}, {"y", typed(sh::Value(2.5), "DOUBLE")}}), feature("b", "INPUT")});
  auto m = q::create_formula({"a", "ghost"}, lf);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(*m.find("a"), "T_FORM(b, DOUBLE '2.5')");
  EXPECT_EQ(*m.find("ghost"), "ghost");
  // The factory and the function registry are global. Both are put back so that the test expecting
  // no formatter holds in any order.
  q::set_formula_formatter_factory(nullptr);
  dm::get_global_function_registry().remove("T_FORM");
}

}  // namespace
