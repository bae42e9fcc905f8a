// Cost of the printer: laying out a document of 100,000 nodes, a long
// left-nested operator chain (every level is a group that breaks and tests
// the fit of the next), and formatting a whole statement of 100 features.
#include <benchmark/benchmark.h>

#include "components/translator/format/doc.h"
#include "components/translator/format/format_query.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/registry.h"

namespace {

using namespace tarnwick;
using namespace tarnwick::format;
using datamodel::Expression::Identifier;
using shared::Value;
using shared::ValueMap;

// 20,000 groups of five nodes in one bracketed, comma-separated list.
Doc wide_document() {
  // Each item is a group, a concat, two texts and a line, five nodes, so 20,000 items make up the
  // 100,000. The list is far wider than 80 columns and its outer group has to break, while a
  // single item such as "f19999 x" needs only eight.
  std::vector<Doc> items;
  for (int i = 0; i < 20000; ++i) items.push_back(group(concat(text("f" + std::to_string(i)), line(), text("x"))));
  return group(concat(text("["), indent(concat(softline(), join_with_comma_line(items))), softline(), text("]")));
}

void BM_PrettyPrintWide(benchmark::State &state) {
  // Built once outside the loop, so that only the layout is timed.
  Doc d = wide_document();
  for (auto _ : state) benchmark::DoNotOptimize(pretty_print(d, 80));
}
BENCHMARK(BM_PrettyPrintWide)->Unit(benchmark::kMillisecond);

void BM_PrettyPrintOperatorChain(benchmark::State &state) {
  Doc d = text("a0");
  // Each round wraps the document so far as the left operand of a new group, so the nesting grows
  // with the length: an argument of 100 gives 99 groups, with "a0 + a1" innermost.
  for (int i = 1; i < state.range(0); ++i) d = group(concat(d, line(), text("+ a" + std::to_string(i))));
  for (auto _ : state) benchmark::DoNotOptimize(pretty_print(d, 80));
}
BENCHMARK(BM_PrettyPrintOperatorChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Leaves a name that is already registered as it is. This lets BM_FormatCorvex declare its
// functions at every entry, for both sizes, and also run in a process where they exist already.
void declare(const std::string &name, Value formatting) {
  if (datamodel::get_global_function_registry().get_function(name)) return;
  datamodel::FunctionDeclaration d;
  d.name = name;
  d.positions = {"expr1", "expr2"};
  d.formatting_function = std::move(formatting);
  datamodel::register_function(std::move(d));
}

// Builds two features per selected one. For i = 7, UNNAMED_FEATURE_7 is b7 * 2 and f7 is a7 +
// UNNAMED_FEATURE_7, so 100 selected features mean 200 in the set. The parameter names must be the
// positions that declare() gives, expr1 and expr2.
void BM_FormatCorvex(benchmark::State &state) {
  declare("ADD", datamodel::formatter_ref("binary_op", {"+", Value(ValueMap{{"prec", "ADD_SUB"}})}));
  declare("MULTIPLY", datamodel::formatter_ref("binary_op", {"*", Value(ValueMap{{"prec", "MUL_DIV"}})}));
  datamodel::LocalFeatures lf;
  std::vector<std::string> names;
  for (int i = 0; i < state.range(0); ++i) {
    std::string n = std::to_string(i);
    auto mul = std::make_shared<datamodel::Feature>();
    mul->name = "UNNAMED_FEATURE_" + n;
    mul->function = "MULTIPLY";
    mul->params.set("expr1", Identifier("b" + n));
    mul->params.set("expr2", datamodel::Expression::LiteralBigint(2));
    mul->stylistic_form = shared::StylisticFormEnum::OPERATOR;
    lf.set(mul->name, mul);
    auto add = std::make_shared<datamodel::Feature>();
    add->name = "f" + n;
    add->function = "ADD";
    add->params.set("expr1", Identifier("a" + n));
    // The sum refers to the product by name only, so this identifier and the key under which the
    // product was stored must stay the same.
    add->params.set("expr2", Identifier(mul->name));
    add->stylistic_form = shared::StylisticFormEnum::OPERATOR;
    lf.set(add->name, add);
    names.push_back(add->name);
  }
  datamodel::QueryAttributes qa;
  FormatCorvexOptions o;
  // Only the sums are selected. The products are not in this list and are reached through the
  // references in the sums.
  o.select_features = names;
  for (auto _ : state) benchmark::DoNotOptimize(format_corvex(qa, lf, o));
}
BENCHMARK(BM_FormatCorvex)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
