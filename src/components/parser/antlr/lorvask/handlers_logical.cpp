// Boolean connectives (AND, OR, NOT) and the two CASE forms. A CASE without
// ELSE passes null as its ELSE value: there is no operand to refer to.
#include <array>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace {

// Read twice: register_logical_handlers hooks a handler to each class named here, and
// _register_logical looks up the function for that class. A new row therefore serves both.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kConnectives = {{
    {"And", "AND"},
    {"Or", "OR"},
    {"LogicalNot", "NOT"},
}};

// Tells operands from the other children of a connective, such as the keyword itself. An empty
// class name compares unequal to all four names and gives false.
bool is_boolean_expression(const std::optional<std::string> &cls) {
  return cls == "Predicated" || cls == "And" || cls == "Or" || cls == "LogicalNot";
}

void register_keyword(Lorvask &l, const Value &ctx, const std::string &function, ValueList params) {
  Lorvask::FeatureOptions options;
  options.stylistic_form = StylisticFormEnum::KEYWORD;
  l._register_feature(ctx, function, std::move(params), std::move(options));
}

// The handler table takes plain functions, so this forwards to the member function.
void register_logical(Lorvask &l, const Value &ctx) { l._register_logical(ctx); }

// The display values of the `when` (or `then`) parts of the clauses.
Value clause_parts(Lorvask &l, const WalkNode &node, std::string_view part) {
  // Values keep the order of the clauses. Calls for "when" and "then" walk the same clause list,
  // so position i in one result belongs to position i in the other. When the accessor gives no
  // list, the result is an empty list, not null.
  ValueList values;
  const Value clauses = node.accessor("whenThenClause");
  if (clauses.is_list())
    for (const Value &c : clauses.as_list()) values.push_back(l.display(walk_node(c)->label(part)));
  return Value(std::move(values));
}

Value else_value(Lorvask &l, const WalkNode &node) {
  const Value else_expression = node.label("elseExpression");
  return else_expression.is_null() ? Value() : l.display(else_expression);
}

// CASE WHEN a THEN 1 WHEN b THEN 2 END registers three parameters: the list of a and b, the list
// of 1 and 2, and null for the ELSE.
void exitCaseWhen(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  register_keyword(l, ctx, "CASE_WHEN",
                   {clause_parts(l, node, "when"), clause_parts(l, node, "then"), else_value(l, node)});
}

// The compared expression comes first, which shifts the two lists and the ELSE value by one place
// against CASE_WHEN.
void exitCaseWhenValue(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  register_keyword(l, ctx, "CASE_WHEN_VALUE",
                   {l.display(node.label("base")), clause_parts(l, node, "when"), clause_parts(l, node, "then"),
                    else_value(l, node)});
}

}  // namespace

void Lorvask::_register_logical(const Value &ctx) {
  const std::string cls = get_class_name(ctx).value_or("");
  const std::string_view *function = nullptr;
  // The pointer refers to the constant table, not to a copy in the loop, so it is still valid when
  // the function name is built below.
  for (const auto &row : kConnectives)
    if (row.first == cls) function = &row.second;
  if (!function)
    throw shared::ApplicationException(lorvask_codes::kListenerAssertion, "Not a logical connective: " + cls);
  // Only direct children count. In (a AND b) parsed as an And node with two Predicated children,
  // the keyword between them is skipped and two parameters remain. A connective nested directly
  // below is passed as one parameter and not flattened.
  ValueList params;
  for (const Value &child : walk_node(ctx)->children())
    if (is_boolean_expression(get_class_name(child))) params.push_back(display(child));
  register_keyword(*this, ctx, std::string(*function), std::move(params));
}

void register_logical_handlers(HandlerTable &table) {
  for (const auto &row : kConnectives) table.on_exit(std::string(row.first), register_logical);
  table.on_exit("CaseWhen", exitCaseWhen);
  table.on_exit("CaseWhenValue", exitCaseWhenValue);
}

}  // namespace tarnwick::parser
