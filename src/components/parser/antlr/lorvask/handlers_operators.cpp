// Operator and grouping handlers: binary arithmetic and bitwise operators,
// right shift, bitwise not, parentheses and @LITERAL register as calls of
// their function over the display values of their operands; a unary sign
// is refused.
#include <array>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"

namespace tarnwick::parser {

namespace {

// Left comes before right in the operand list, which matters for functions that are not symmetric,
// such as the shifts. The operator form is recorded with the call.
void register_binary(Lorvask &l, const Value &ctx, const std::string &function) {
  const WalkNode *node = walk_node(ctx);
  const Value operands[] = {node->label("left"), node->label("right")};
  l._register_operands(ctx, function, operands, Lorvask::special_form(StylisticFormEnum::OPERATOR));
}

// The lookup returns a pair, of which only the function name is needed here.
void exitArithmeticBinary(Lorvask &l, const Value &ctx) {
  register_binary(l, ctx, l.get_corresponding_function_new(ctx).first);
}

// The first column is the accessor of the operator token, tested with hasattr, not the text of the
// operator. Rows are tried in order and the first one present decides the function.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kBitwiseOperators = {{
    {"AMPERSAND()", "BIT_AND"},
    {"PIPE()", "BIT_OR"},
    {"DOUBLE_LT()", "BIT_SHIFT_LEFT"},
}};

void exitBitwiseBinary(Lorvask &l, const Value &ctx) {
  const WalkNode *node = walk_node(ctx);
  for (const auto &[accessor, function] : kBitwiseOperators) {
    if (node->hasattr(accessor)) {
      register_binary(l, ctx, std::string(function));
      return;
    }
  }
  // Reached only when the node has none of the tokens in the table, since a match returns from
  // inside the loop.
  raise_user_exception(ctx, lorvask_codes::kUnknownBitwiseOperator, "Unknown bitwise operator in: " + node->getText());
}

// The node class alone settles the function here, so no token has to be examined.
void exitBitwiseShiftRight(Lorvask &l, const Value &ctx) { register_binary(l, ctx, "BIT_SHIFT_RIGHT"); }

// One-operand constructs: node class -> (operand accessor, function, form).
struct UnaryConstruct {
  // Matched exactly against the class of the node being left.
  std::string_view class_name;
  // Name of the accessor that yields the single operand. It differs between constructs, which is
  // why it is kept in the row.
  std::string_view accessor;
  std::string_view function;
  // Tells an operator such as bitwise not from the special syntax of parentheses and @LITERAL.
  StylisticFormEnum form;
};
// Feeds both the registration and the lookup in exit_unary_construct, so a construct added here
// needs no handler of its own.
constexpr std::array<UnaryConstruct, 3> kUnaryConstructs = {{
    {"BitwiseNot", "valueExpression", "BIT_NOT", StylisticFormEnum::OPERATOR},
    {"ParenthesizedExpression", "expression", "PARENTHESIZED", StylisticFormEnum::SPECIAL},
    {"AtLiteralExpression", "expression", "AT_LITERAL", StylisticFormEnum::SPECIAL},
}};

// One handler serves the three classes and finds its row again from the class of the node. For a
// parenthesized expression it reads the accessor "expression" and registers PARENTHESIZED over
// that one operand, so the parentheses survive as a call.
void exit_unary_construct(Lorvask &l, const Value &ctx) {
  const std::string cls = node_class(ctx);
  for (const auto &row : kUnaryConstructs) {
    if (row.class_name != cls) continue;
    // Held in a local because the span below only points at it. The value must live until
    // _register_operands returns.
    const Value operand = walk_node(ctx)->accessor(row.accessor);
    l._register_operands(ctx, std::string(row.function), std::span<const Value>(&operand, 1),
                         Lorvask::special_form(row.form));
    return;
  }
}

// A signed expression such as -x registers nothing and ends in a user error that quotes the text
// of the node. Signs inside typed literals do not come here, as exitTypeConstructor handles them.
void exitArithmeticUnary(Lorvask &l, const Value &ctx) {
  raise_user_exception(ctx, lorvask_codes::kUnaryOperatorNotSupported,
                       "Unary operator not supported for \"" + walk_node(ctx)->getText() + "\" ");
}

}  // namespace

void register_operator_handlers(HandlerTable &table) {
  table.on_exit("ArithmeticBinary", exitArithmeticBinary);
  table.on_exit("BitwiseBinary", exitBitwiseBinary);
  table.on_exit("BitwiseShiftRight", exitBitwiseShiftRight);
  table.on_exit("ArithmeticUnary", exitArithmeticUnary);
  // Hooking the classes from the table guarantees that the handler finds a matching row when it is
  // called through this registration.
  for (const auto &row : kUnaryConstructs) table.on_exit(std::string(row.class_name), exit_unary_construct);
}

}  // namespace tarnwick::parser
