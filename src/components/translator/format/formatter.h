// The formatter protocol: how the function-call printer hands a construct's
// formatter the call it prints (three callbacks, the local features, the
// stylistic form and chaining operator, and for a few formatters the
// stylistic details), and the table that turns a declaration's formatter
// reference (name plus bound arguments) into a formatter.
//
// A reference's arguments are the factory's positional arguments in order,
// optionally followed by one map of keyword arguments; a precedence is given
// as a level name ("ADD_SUB") or its number.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/translator/format/doc.h"
#include "components/translator/format/precedence.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/formatter_ref.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::format {

using datamodel::ExprPtr;
using datamodel::LocalFeatures;

// Formats one argument in the given context (CTX_ROOT: never parenthesised).
using Recurse = std::function<Doc(const ExprPtr &expr, const ExprContext &ctx)>;
// The argument bound to a parameter of the printed call.
using P = std::function<ExprPtr(const std::string &name)>;
// Whether an argument was given (not the empty expression).
using Ne = std::function<bool(const ExprPtr &expr)>;

// The callbacks are the caller's, held for the call.
struct FormatCall {
  const Recurse &recurse;
  const P &p;
  const Ne &ne;
  const LocalFeatures *local_features = nullptr;
  std::optional<shared::StylisticFormEnum> stylistic_form;
  std::optional<shared::ChainingOperatorEnum> chaining_operator;
  // A string-keyed map or null; handed only to formatters that take it.
  shared::Value stylistic_details;

  Doc rec(const ExprPtr &expr, const ExprContext &ctx = CTX_ROOT) const { return recurse(expr, ctx); }
};

struct Formatter {
  std::function<Doc(const FormatCall &)> fn;
  bool takes_stylistic_details = false;
  std::string name;  // the factory or function it came from, for messages
};

// Arguments of a formatter reference, split into positional ones and the
// trailing keyword map.
class BoundArgs {
 public:
  explicit BoundArgs(const shared::ValueList &args);
  // Keyword `name`, else positional `index` (when index >= 0), else nullptr.
  const shared::Value *get(std::string_view name, int index = -1) const;
  std::string text(std::string_view name, int index, std::optional<std::string> fallback = std::nullopt) const;
  bool flag(std::string_view name, int index, bool fallback) const;
  Prec prec(Prec fallback) const;
  std::vector<std::string> texts(std::string_view name, int index) const;

 private:
  std::vector<shared::Value> positional_;
  shared::ValueMap keywords_;
};

using FormatterFactory = std::function<Formatter(const BoundArgs &args)>;

// Adds a factory under `name` (replacing an earlier one). The built-in
// factories are entered on first use of the table.
void register_formatter_factory(const std::string &name, FormatterFactory factory);
bool has_formatter_factory(const std::string &name);
std::vector<std::string> formatter_factory_names();

// The formatter of a reference, made once per reference object and kept.
// An unknown name is std::invalid_argument naming it.
const Formatter &resolve_formatter(const std::shared_ptr<const datamodel::FormatterRef> &ref);
// A declaration's `formatting_function`: nullopt for null; the resolved
// formatter for a reference; std::invalid_argument for anything else.
std::optional<Formatter> resolve_formatting_function(const shared::Value &formatting_function,
                                                     const std::string &function_name);
// The same, as the kept formatter itself (null for null).
const Formatter *formatting_function_of(const shared::Value &formatting_function, const std::string &function_name);

// Implemented in helpers.cpp: the factories built in with the printer.
void add_builtin_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table);

}  // namespace tarnwick::format
