// Formula text of features: each feature's definition written as query
// language text, for the feature definition changes to store.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/ordered_map.h"

namespace tarnwick::translator::query {

// The pretty-printer as the formula writer uses it: the document of the
// feature definition an identifier names (or the identifier itself when it
// names no feature), laid out at `width`. Failures are raised.
class FormulaFormatter {
 public:
  virtual ~FormulaFormatter() = default;
  virtual std::string format_top_level(const datamodel::ExprPtr &expr, int width) const = 0;
};
// Makes the formatter for a local feature set and the names to format.
using FormulaFormatterFactory = std::function<std::shared_ptr<const FormulaFormatter>(
    const datamodel::LocalFeaturesPtr &, const std::vector<std::string> &)>;

// Bound by the pretty-printer at start-up; until then making the formatter
// raises ApplicationException "COMPONENT-NOT-REGISTERED".
void set_formula_formatter_factory(FormulaFormatterFactory factory);
FormulaFormatterFactory formula_formatter_factory();

inline constexpr int kFormulaWidth = 200;

// name -> formula text, in the order of `feature_names`, one entry per name
// (a repeated name keeps its first place). A name whose formatting fails
// gets "ERROR_COMPUTING_FORMULA : " + the error's text; a failure while the
// formatter is made is raised.
using FormulaMap = datamodel::OrderedMap<std::string>;
FormulaMap create_formula(const std::vector<std::string> &feature_names,
                          const datamodel::LocalFeaturesPtr &local_features_specific);

}  // namespace tarnwick::translator::query
