// The expression printer: one node of the expression model to a document.
// Arrays, literals, identifiers and empty expressions print here; a feature
// whose definition must be shown prints as its function call, in the form
// the user wrote it (literal, alias, identifier, NAME(args), chained, or
// through the construct's formatter), parenthesised where precedence asks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/translator/format/doc.h"
#include "components/translator/format/formatter.h"
#include "components/translator/format/precedence.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::format {

using datamodel::Feature;

// Nesting bound of printed expressions: deeper input is refused with
// ApplicationException "VALUE-TOO-DEEP" instead of exhausting the stack.
inline constexpr int kMaxFormatDepth = 1000;

// The statement's expression formatter, bound to its local features (which
// may be absent, as when type inference prints placeholders).
class JexprFormatter {
 public:
  explicit JexprFormatter(const LocalFeatures *local_features = nullptr) : local_features_(local_features) {}
  // `top_level`: a named feature prints by its definition, not its name.
  Doc operator()(const ExprPtr &node, bool top_level = false, const ExprContext &ctx = CTX_ROOT) const;
  // The same for a host value: a list, or anything that is not an
  // expression, is refused with the printer's messages.
  Doc format_value(const shared::Value &node, bool top_level = false, const ExprContext &ctx = CTX_ROOT) const;
  const LocalFeatures *local_features() const { return local_features_; }

 private:
  const LocalFeatures *local_features_;
};

// `features_to_format` is accepted for the callers' sake and changes nothing.
JexprFormatter jexpr_format_factory(const LocalFeatures *local_features,
                                    const std::optional<std::vector<std::string>> &features_to_format = std::nullopt);

// The name as text, between the delimiters of its quote style.
Doc quote_identifier(const std::string &identifier, const shared::Value &stylistic_details);

// The parameter names of a function in call order; empty when it is unknown.
std::vector<std::string> get_positions(const std::string &function_name);

// The call of a feature in its stylistic form.
Doc build_function_doc(const std::string &identifier, const std::string &function_name,
                       std::optional<shared::StylisticFormEnum> stylistic_form, const Feature &feature,
                       const LocalFeatures *local_features, const JexprFormatter &jexpr_fn,
                       const ExprContext &parent_ctx = CTX_ROOT);

// Calls a formatter with the protocol's arguments; the details reach only a
// formatter that takes them.
Doc call_formatting_function(const Formatter &fn, const Recurse &recurse, const P &p, const Ne &ne,
                             const LocalFeatures *local_features,
                             std::optional<shared::StylisticFormEnum> stylistic_form,
                             std::optional<shared::ChainingOperatorEnum> chaining_operator,
                             const shared::Value &stylistic_details);

Doc build_functional(const std::string &function_name, const std::vector<std::string> &positions, const P &p,
                     const Ne &ne, const Recurse &recurse, const LocalFeatures *local_features);
Doc build_chained(const std::string &function_name, std::optional<shared::ChainingOperatorEnum> chaining_operator,
                  const std::vector<std::string> &positions, const P &p, const Ne &ne, const Recurse &recurse,
                  const LocalFeatures *local_features);
std::vector<Doc> collect_args(const std::vector<std::string> &positions, const P &p, const Ne &ne,
                              const Recurse &recurse, const LocalFeatures *local_features);
// A dotted name prints between double quotes.
std::string display_function_name(const std::string &name);

// Whether the name is one of a feature made for a sub-expression.
bool is_unnamed_feature(std::string_view name);

}  // namespace tarnwick::format
