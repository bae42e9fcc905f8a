// Formula text of features.
#include "components/translator/query/formula.h"

#include <mutex>

#include "components/orchestrator/services.h"
#include "datamodel/expr_and_features/expr.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::query {

namespace {

// Guards the slot in factory_slot(), which both accessors below reach only while holding it. The
// slot is a function-local static, so it is constructed on first use, whichever unit's start-up
// code binds a factory first.
std::mutex g_mutex;
FormulaFormatterFactory &factory_slot() {
  static FormulaFormatterFactory f;
  return f;
}

}  // namespace

void set_formula_formatter_factory(FormulaFormatterFactory factory) {
  std::lock_guard lock(g_mutex);
  factory_slot() = std::move(factory);
}

// Hands back a copy, so create_formula runs the factory with the lock released, and a rebinding
// meanwhile does not disturb it.
FormulaFormatterFactory formula_formatter_factory() {
  std::lock_guard lock(g_mutex);
  return factory_slot();
}

FormulaMap create_formula(const std::vector<std::string> &feature_names,
                          const datamodel::LocalFeaturesPtr &local_features_specific) {
  FormulaFormatterFactory factory = formula_formatter_factory();
  if (!factory) orchestrator::raise_component_not_registered("jexpr_format_factory", "pretty-printer");
  std::shared_ptr<const FormulaFormatter> formatter = factory(local_features_specific, feature_names);
  FormulaMap out;
  for (const auto &name : feature_names) {
    std::string text;
    // Guarding each name separately keeps one failure from costing the other names their texts;
    // something thrown that is not a std::exception still leaves create_formula.
    try {
      text = formatter->format_top_level(datamodel::Expression::Identifier(name), kFormulaWidth);
    } catch (const std::exception &e) {
      text = std::string("ERROR_COMPUTING_FORMULA : ") + e.what();
    }
    out.set(name, std::move(text));
  }
  return out;
}

}  // namespace tarnwick::translator::query
