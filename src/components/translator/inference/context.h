// The inference context: what a validation or an inference rule receives
// for the one feature being typed (its name, function, record, the set it
// lives in and the target language), and the three operations through which
// a rule ends or fails: `r` turns a computed type into the rule's result,
// `raise_user_exception` raises a user error located at the feature or at
// one of its parameters, `require_param_nonzero` refuses a zero integer.
//
// Also here: the signature text, the rule result, the source functions with
// their fixed output types, and the placeholder expression that the type
// error messages hand to a construct's formatter in place of an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/function.h"
#include "datamodel/misc/ordered_map.h"
#include "datamodel/types/type.h"
#include "shared/enums.h"

namespace tarnwick::translator::inference {

using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using datamodel::TypePtr;

// How a feature's type was obtained: the matched declared signature
// ("ADD.BIGINT.BIGINT.BIGINT") or, for a type computed by a rule, the
// function name, ".custom." and the type's CORVEX text.
using Signature = std::string;

// What a rule answers when it claims a feature.
using RuleResult = std::pair<TypePtr, Signature>;

// What typing reads of a function besides its name: its declaration and
// what the checks ask of it. The same for every feature of that function
// while the registries stand.
struct FunctionFacts {
  datamodel::FunctionConfigPtr declared;  // nullptr when nothing declares it
  bool aggregate = false;                 // a GROUP BY aggregate, by the declared category
  bool window = false;                    // a window function, by the declared category
  bool annotations_checked = false;       // whether its parameters are checked for annotations
  std::string_view variadic_param;        // the parameter holding its variadic values, or empty
  // The rule chain's rows that may claim it, under the bindings stamped
  // `rows_bound` (note_rows_that_may_claim); every row when not noted.
  uint32_t rows = ~uint32_t{0};
  uint32_t rows_bound = ~uint32_t{0};
};

// The facts of `function` in the registries in force.
FunctionFacts function_facts(std::string_view function);

// The facts of the functions one walk types, each function read once. A
// walk that lets the registries change (a TRANSFORM_L preparation) clears
// it. Entries stay where they are while the table grows.
class FunctionFactsTable {
 public:
  const FunctionFacts &of(std::string_view function);
  void clear();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, FunctionFacts, Hash, std::equal_to<>> known_;
  const std::pair<const std::string, FunctionFacts> *last_ = nullptr;
};

struct InferenceContext {
  // The caller's name, read in place (it outlives the context): a set's
  // generated names are long, and each copy would be an allocation.
  const std::string &feature_name;
  std::string function;
  FeaturePtr feature;
  // The set being typed, shared with the caller (never copied).
  LocalFeatures *local_features = nullptr;
  shared::LanguageEnum language = shared::LanguageEnum::DUCKDB;

  // Validates a type computed by a rule and pairs it with its custom
  // signature. ApplicationException "FUNCTION-INFERENCE-MODE-CONFLICT" for
  // a STATIC function (checked first), "OUTPUT-TYPE-NOT-TYPE" for no type,
  // "OUTPUT-TYPE-UNKNOWN" for the unknown type, "TYPE-SERIALIZATION-ERROR"
  // when the type has no CORVEX text. The type is returned as given.
  RuleResult r(const TypePtr &output_type) const;

  // Raises UserException(code, message) located at the parameter when
  // `param_name` is non-empty, else at the feature, with the extensions
  // {"feature_name": feature_name}.
  [[noreturn]] void raise_user_exception(const std::string &code, const std::string &message,
                                         const std::optional<std::string> &param_name = std::nullopt) const;

  // Refuses an integer argument whose value is 0 with `error_code` and
  // "<PARAM> must be a non-zero integer in <function>()", located at the
  // parameter. Other types pass; an omitted argument passes when
  // `allow_empty`.
  void require_param_nonzero(const std::string &param_name, const std::string &error_code,
                             bool allow_empty = false) const;

  // A parameter of the feature, and its type, read from the record held
  // (the one the lookup by name gives); the lookup answers, and refuses,
  // what the record lacks.
  datamodel::ExprPtr param(std::string_view name) const;
  TypePtr param_type(std::string_view name) const;
  // The type of an expression as registry::get_expr_type gives it; a name
  // the set holds a typed record for is read from that record directly.
  TypePtr expr_type(const datamodel::ExprPtr &expr) const;
  // The type of the feature `name` as registry::get_feature_type gives it,
  // read from the set's record when it holds one under a valid name.
  TypePtr feature_type(const std::string &name) const;

  // The declaration of `function` in the registry in force, looked up on
  // first use and kept for the rest of this feature's typing; nullptr for
  // a function nothing declares.
  const datamodel::FunctionConfig *declared() const;
  // The same declaration, ApplicationException "FUNCTION-NOT-FOUND" (the
  // lookup's own) when there is none.
  const datamodel::FunctionConfig &declaration() const;
  // GROUP BY aggregates and window functions, by the declared category.
  bool is_aggregate() const;
  bool is_window() const;

  // What is read of the function: the walk's entry when the caller lends
  // one (`facts_`), else read on first use and kept for this feature.
  const FunctionFacts &facts() const;

  const FunctionFacts *facts_ = nullptr;
  mutable std::optional<FunctionFacts> own_facts_ = std::nullopt;
  // The name expr_type last answered from the set's record, held, with
  // that answer: the checks and then the rule ask about the same
  // parameters, and typing changes no record in between.
  mutable datamodel::ExprPtr typed_name_ = nullptr;
  mutable TypePtr typed_name_type_ = nullptr;
};

// The message of "TRANSFORM-NOT-IMPLEMENTED": the function name, then
// " is not implemented for ctx.language=" and the language's debugging form.
std::string transform_not_implemented_message(std::string_view function, shared::LanguageEnum language);
// Raises "TRANSFORM-NOT-IMPLEMENTED" through the context, at the feature.
[[noreturn]] void raise_transform_not_implemented(const InferenceContext &ctx);

// A function whose features have a fixed output type.
struct SourceFunction {
  std::string name;
  TypePtr output_type;
  bool operator==(const SourceFunction &other) const {
    return name == other.name && datamodel::types_equal(output_type, other.output_type);
  }
};

// EXTERNAL_SQL_QUERY, EXTERNAL_VIEW_QUERY, SOURCE_HTTP and SOURCE_REDIS, in
// that order, typed SQLSOURCE, VIEWSOURCE, HTTPSOURCE and REDISSOURCE.
// Built once; read-only: a rule hands `r` a copy of the type, never the
// table's own object, since the result is stored on the feature.
const datamodel::OrderedMap<SourceFunction> &source_functions();

// An argument stand-in that prints as its label (a type text, or "?") when
// an expected signature is written through a construct's formatter. It is
// never empty, whatever its label, so formatters print every part.
class PlaceholderExpr : public datamodel::LiteralExpr {
 public:
  explicit PlaceholderExpr(std::string label);
  const std::string &label() const { return label_; }
  datamodel::ExprPtr clone() const override;
  std::string str() const override { return label_; }
  std::string repr() const override;

 private:
  std::string label_;
};

}  // namespace tarnwick::translator::inference
