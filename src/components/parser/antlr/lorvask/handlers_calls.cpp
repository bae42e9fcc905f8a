// Calls by name: NAME(args) and the chained forms base.NAME(args),
// base->NAME(args) and base|>NAME(args), which pass the base as the first
// argument. Names that have a syntax of their own are refused here.
#include <algorithm>
#include <array>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/antlr/lorvask/name_tables.h"

namespace tarnwick::parser {

namespace {

// The comparison is exact, case included, so a name is found only in the spelling the table holds.
bool contains(const std::vector<std::string> &names, const std::string &name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Returns normally for any other name, so callers simply go on to register the call.
void refuse_bind_function(const Value &ctx, const std::string &function) {
  if (contains(get_bind_functions(), function))
    raise_user_exception(ctx, lorvask_codes::kBindConstructInvalid,
                         "Bind functions like " + function +
                             " are not supported as regular function. Follow their syntax as operators and use "
                             "them in the FOR block.");
}

// Both refusals come before registration, so a refused name never reaches _register_operands.
void exitGenericFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  const std::string function = l.get_text(node.label("function")).value_or("");
  if (contains(get_operators_that_look_like_functions(), function))
    raise_user_exception(ctx, lorvask_codes::kFunctionNotSupportedAsGeneric,
                         "Function " + function + " is not supported as a generic function. Try the " + function +
                             "_FN function instead.");
  refuse_bind_function(ctx, function);
  // Stays empty when no child group is called "Expression", so NAME() is registered with no
  // operands.
  ValueList arguments;
  for (auto &[cls, children] : l.get_children_by_classname(ctx))
    if (cls == "Expression") arguments = children;
  l._register_operands(ctx, function, arguments, Lorvask::special_form(StylisticFormEnum::FUNCTION));
}

// Makes the same two refusals as exitGenericFunction, with a code of its own for the first, and
// adds one for TRANSFORM between them.
void exitChainableFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  const std::string function = l.get_text(node.label("function")).value_or("");
  if (contains(get_operators_that_look_like_functions(), function))
    raise_user_exception(ctx, lorvask_codes::kFunctionNotSupportedAsGenericChainable,
                         "Function " + function + " is not supported as a generic chainable function. Try the " +
                             function + "_FN function instead.");
  if (function == "TRANSFORM")
    raise_user_exception(ctx, lorvask_codes::kSyntaxErrorInTransformChainable,
                         "When chained, TRANSFORM expects a single query as parameter: .TRANSFORM(query)");
  refuse_bind_function(ctx, function);
  // The base takes the first place and the written arguments follow in order: a.f(b, c) is
  // registered as f over a, b, c.
  const Value base = node.accessor("chainableExpression");
  ValueList contexts{base};
  if (node.hasattr("expression()")) {
    const Value arguments = node.accessor("expression");
    if (arguments.is_list())
      for (const Value &a : arguments.as_list()) contexts.push_back(a);
  }
  // The form and the operator are recorded with the call, because a->f(b) and a.f(b) have the same
  // function and operands and differ only here.
  Lorvask::FeatureOptions options;
  options.stylistic_form = StylisticFormEnum::CHAINED_FUNCTION;
  options.chaining_operator = l._detect_chaining_operator(ctx);
  l._register_operands(ctx, function, contexts, std::move(options));
}

// Texts are compared whole, so the order of the entries has no effect.
constexpr std::array<std::pair<std::string_view, ChainingOperatorEnum>, 3> kChainingOperators = {{
    {"->", ChainingOperatorEnum::ARROW},
    {"|>", ChainingOperatorEnum::PIPE},
    {".", ChainingOperatorEnum::DOT},
}};

}  // namespace

// Looks at direct children from left to right and returns at the first whose entire text is an
// operator. In a->f(b) the child "a" matches nothing and "->" gives ARROW; an operator nested
// inside the base is part of a longer text and is not mistaken for this one. A child without text
// equals no entry, and DOT is the fallback.
ChainingOperatorEnum Lorvask::_detect_chaining_operator(const Value &ctx) const {
  const WalkNode *node = walk_node(ctx);
  if (!node) return ChainingOperatorEnum::DOT;
  for (const Value &child : node->children()) {
    const WalkNode *c = walk_node(child);
    const std::optional<std::string> text = c ? get_text(child) : std::nullopt;
    for (const auto &[op, member] : kChainingOperators)
      if (text == op) return member;
  }
  return ChainingOperatorEnum::DOT;
}

// Both run on exit, when the walk has already left the operands below the call.
void register_generic_call_handlers(HandlerTable &table) {
  table.on_exit("GenericFunction", exitGenericFunction);
  table.on_exit("ChainableFunction", exitChainableFunction);
}

}  // namespace tarnwick::parser
