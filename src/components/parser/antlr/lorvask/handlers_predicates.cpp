// Predicate handler: a value expression followed by one predicate
// (comparison, BETWEEN, IN list, LIKE, NULL test, DISPLAYS AS, IS DISTINCT
// FROM) registers the predicate's function over its operands. Precision
// digits (=.2, BETWEEN.3) become an extra last parameter: the id of the
// integer, registered as a literal token.
#include <array>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace {

struct Predicate {
  const Value &ctx;        // the predicated node
  const Value &value;      // V: the value expression
  const Value &predicate;  // P: the predicate node
  const WalkNode &p;
};

void register_predicate(Lorvask &l, const Predicate &pr, const std::string &function, ValueList params,
                        ValueList contexts, StylisticFormEnum form, Value details = Value()) {
  Lorvask::FeatureOptions options;
  options.stylistic_form = form;
  options.stylistic_details = std::move(details);
  options.param_contexts = std::move(contexts);
  l._register_feature(pr.ctx, function, std::move(params), std::move(options));
}

const char *with_not(const Predicate &pr, const char *plain, const char *negated) {
  return pr.p.hasattr("NOT()") ? negated : plain;
}

Value digits_param(Lorvask &l, int64_t digits) {
  return Value(l.global_state->get_hash_and_log(Value(digits), "CustomIntegerLiteral"));
}

void comparison(Lorvask &l, const Predicate &pr) {
  const Value op = pr.p.children().empty() ? Value() : pr.p.children().front();
  if (!is_rule_node(op))
    throw shared::ApplicationException(lorvask_codes::kListenerAssertion, "Comparison operator is not a tree node");
  const auto [function, digits] = l.get_corresponding_function_new(op);
  const Value right = pr.p.label("right");
  ValueList params{l.display(pr.value), l.display(right)};
  if (digits) params.push_back(digits_param(l, *digits));
  const std::string text = walk_node(op)->getText();
  Value details;
  if (function == "NOT_EQUALS" && text.find("<>") != std::string::npos)
    details = Value(shared::ValueMap{{"original_operator", Value("<>")}});
  register_predicate(l, pr, function, std::move(params), {pr.value, right}, StylisticFormEnum::OPERATOR,
                     std::move(details));
}

void between(Lorvask &l, const Predicate &pr) {
  const std::string keyword = l.get_text(pr.p.label("operator_")).value_or("");
  std::optional<int64_t> digits;
  if (keyword.starts_with("BETWEEN.")) digits = parse_digits(pr.predicate, keyword.substr(8));
  const Value lower = pr.p.label("lower"), upper = pr.p.label("upper");
  const Value value = walk_node(pr.ctx)->label("leftExpr");
  ValueList params{l.display(value), l.display(lower), l.display(upper)};
  if (digits) params.push_back(digits_param(l, *digits));
  register_predicate(l, pr, with_not(pr, "BETWEEN", "NOT_BETWEEN"), std::move(params), {value, lower, upper},
                     StylisticFormEnum::KEYWORD);
}

void in_list(Lorvask &l, const Predicate &pr) {
  ValueList elements;
  const Value list = pr.p.accessor("expression");
  if (list.is_list())
    for (const Value &e : list.as_list()) {
      elements.push_back(l.display(e));
      append_compact_items(elements, e);
    }
  register_predicate(l, pr, with_not(pr, "IN_LIST", "NOT_IN_LIST"), {l.display(pr.value), Value(std::move(elements))},
                     {pr.value}, StylisticFormEnum::KEYWORD);
}

// The escape expression, when written, is the third operand.
void like(Lorvask &l, const Predicate &pr) {
  const Value pattern = pr.p.label("pattern");
  ValueList params{l.display(pr.value), l.display(pattern)};
  ValueList contexts{pr.value, pattern};
  if (pr.p.hasattr("escape")) {
    const Value escape = pr.p.label("escape");
    params.push_back(l.display(escape));
    contexts.push_back(escape);
  }
  register_predicate(l, pr, with_not(pr, "LIKE", "NOT_LIKE"), std::move(params), std::move(contexts),
                     StylisticFormEnum::KEYWORD);
}

void null_test(Lorvask &l, const Predicate &pr) {
  const Value type = pr.p.hasattr("standaloneType()") ? l.display(pr.p.accessor("standaloneType")) : Value();
  register_predicate(l, pr, with_not(pr, "IS_NULL", "IS_NOT_NULL"), {l.display(pr.value), type}, {pr.value},
                     StylisticFormEnum::KEYWORD);
}

void displays_as(Lorvask &l, const Predicate &pr) {
  const Value right = pr.p.label("right");
  register_predicate(l, pr, with_not(pr, "DISPLAYS_AS", "NOT_DISPLAYS_AS"), {l.display(pr.value), l.display(right)},
                     {pr.value, right}, StylisticFormEnum::KEYWORD);
}

// IS DISTINCT FROM is the standard spelling of NOT DISPLAYS AS, and IS NOT
// DISTINCT FROM that of DISPLAYS AS; the written form is kept for the
// formatter.
void distinct_from(Lorvask &l, const Predicate &pr) {
  const Value right = pr.p.label("right");
  const bool negated = pr.p.hasattr("NOT()");
  register_predicate(
      l, pr, negated ? "DISPLAYS_AS" : "NOT_DISPLAYS_AS", {l.display(pr.value), l.display(right)}, {pr.value, right},
      StylisticFormEnum::KEYWORD,
      Value(shared::ValueMap{
          {"original_operator", Value(negated ? "IS NOT DISTINCT FROM" : "IS DISTINCT FROM")}}));
}

using PredicateForm = void (*)(Lorvask &, const Predicate &);
constexpr std::array<std::pair<std::string_view, PredicateForm>, 7> kPredicateForms = {{
    {"Comparison", comparison},
    {"Between", between},
    {"InList", in_list},
    {"Like", like},
    {"NullPredicate", null_test},
    {"DisplaysAs", displays_as},
    {"DistinctFrom", distinct_from},
}};

// Most values carry no predicate: a node with one child registers nothing.
bool has_predicate(const NumberedTree &tree, uint32_t number) {
  const uint32_t end = tree.end_at(number), first = number + 1;
  return first < end && tree.end_at(first) < end;
}

void exitPredicated(Lorvask &l, const Value &ctx) {
  const WalkNode *node = walk_node(ctx);
  // Its one child is not made for a value without a predicate.
  if (!node || node->child_count() < 2) return;
  const Value &value = node->children()[0];
  const Value &predicate = node->children()[1];
  const WalkNode *p = walk_node(predicate);
  if (!p) return;
  const auto cls = l.get_class_name(predicate);
  for (const auto &[name, form] : kPredicateForms) {
    if (cls == name) {
      form(l, Predicate{ctx, value, predicate, *p});
      return;
    }
  }
}

}  // namespace

void register_predicate_handlers(HandlerTable &table) { table.on_exit("Predicated", exitPredicated, has_predicate); }

}  // namespace tarnwick::parser
