// A small builder of features, expressions and declarations for the
// printer's tests: calls become unnamed features of one local set, so a
// whole expression tree is built in one line, and the operator, range, list
// and cast declarations are entered once with their formatter references.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/translator/format/doc.h"
#include "components/translator/format/jexpr_format.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/registry.h"
#include "datamodel/types/type.h"

namespace tarnwick::format::testing {

using datamodel::Expression::Identifier;
using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using Form = shared::StylisticFormEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// Enters the test declarations once per program (names already declared,
// by a loaded library, are kept as they are).
void ensure_test_declarations();

inline ExprPtr id(const std::string &name) { return Identifier(name); }
inline ExprPtr num(int64_t v) { return datamodel::Expression::LiteralBigint(v); }
inline ExprPtr str(const std::string &s) { return datamodel::Expression::LiteralVarchar(s); }
inline ExprPtr empty() { return datamodel::Expression::Empty(); }
inline ExprPtr type_lit(datamodel::TypePtr t) { return datamodel::Expression::LiteralType(std::move(t)); }
inline ExprPtr arr(std::vector<ExprPtr> items) { return std::make_shared<datamodel::ArrayExpr>(std::move(items)); }

struct Fx {
  datamodel::LocalFeatures lf;
  int counter = 0;

  Fx() { ensure_test_declarations(); }

  // A call as an unnamed feature of the set; returns the identifier naming it.
  ExprPtr call(const std::string &function, std::vector<std::pair<std::string, ExprPtr>> params,
               std::optional<Form> form = Form::OPERATOR, Value details = Value::map(),
               std::optional<shared::ChainingOperatorEnum> chaining = std::nullopt) {
    return define("UNNAMED_FEATURE_" + std::to_string(++counter), function, std::move(params), form,
                  std::move(details), chaining);
  }
  ExprPtr define(const std::string &name, const std::string &function,
                 std::vector<std::pair<std::string, ExprPtr>> params, std::optional<Form> form = Form::OPERATOR,
                 Value details = Value::map(), std::optional<shared::ChainingOperatorEnum> chaining = std::nullopt) {
    auto f = std::make_shared<datamodel::Feature>();
    f->name = name;
    f->function = function;
    for (auto &[k, v] : params) f->params.set(k, v);
    f->stylistic_form = form;
    f->stylistic_details = std::move(details);
    f->chaining_operator = chaining;
    lf.set(name, f);
    return Identifier(name);
  }
  FeaturePtr feature(const ExprPtr &ident) { return lf.get(ident->get_value_identifier()); }

  Doc doc(const ExprPtr &e, bool top_level = false) { return JexprFormatter(&lf)(e, top_level); }
  std::string print(const ExprPtr &e, long width = 80, bool top_level = false) {
    return pretty_print(doc(e, top_level), width);
  }

  // Two-operand helpers in operator form.
  ExprPtr op(const std::string &fn, ExprPtr a, ExprPtr b) { return call(fn, {{"expr1", a}, {"expr2", b}}); }
  ExprPtr cmp(const std::string &fn, ExprPtr a, ExprPtr b, ExprPtr digits = nullptr) {
    return call(fn, {{"expr1", a}, {"expr2", b}, {"digits", digits ? digits : empty()}});
  }
  ExprPtr paren(ExprPtr e) { return call("PARENTHESIZED", {{"expr", e}}, Form::SPECIAL); }
};

}  // namespace tarnwick::format::testing
