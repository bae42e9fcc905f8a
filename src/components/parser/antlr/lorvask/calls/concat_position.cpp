// String concatenation ("||", CONCAT, CONCAT_WS) and POSITION(search IN
// expr). The infix form is marked in the stylistic details so that the
// formatter writes it back as a "||" chain.
#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"

namespace tarnwick::parser::calls {

namespace {

constexpr auto OPERATOR = StylisticFormEnum::OPERATOR;

void exitConcatenation(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value left = ref(l, n.label("left"));
  const Value right = ref(l, n.label("right"));
  register_call(l, ctx, "CONCAT_FN", {Value::list({left, right})}, OPERATOR,
                Value(shared::ValueMap{{"concat_style", Value("INFIX")}}));
}

void exitConcatsFunction(Lorvask &l, const Value &ctx) {
  ValueList arguments;
  for (auto &[cls, children] : l.get_children_by_classname(ctx))
    if (cls == "Expression") arguments = children;
  const std::string keyword = text_of(l, node_of(ctx).label("function"));
  ValueList operands = refs(l, arguments).as_list();
  if (keyword != "CONCAT_WS") {
    register_call(l, ctx, keyword + "_FN", {Value(std::move(operands))}, OPERATOR);
    return;
  }
  if (operands.empty())
    raise_user_exception(ctx, call_codes::kConcatWsWithoutSeparator,
                         "CONCAT_WS needs a separator as its first argument");
  const Value separator = operands.front();
  operands.erase(operands.begin());
  register_call(l, ctx, "CONCAT_WS_FN", {separator, Value(std::move(operands))}, OPERATOR);
}

// Registered as (expr, search): the reverse of the written order.
void exitPositionIn(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value expr = ref(l, n.label("expr"));
  const Value search = ref(l, n.label("search"));
  register_call(l, ctx, "POSITION", {expr, search}, OPERATOR);
}

}  // namespace

void register_concat_handlers(HandlerTable &table) {
  table.on_exit("Concatenation", guarded<exitConcatenation>);
  table.on_exit("ConcatsFunction", guarded<exitConcatsFunction>);
  table.on_exit("PositionIn", guarded<exitPositionIn>);
}

}  // namespace tarnwick::parser::calls
