// The constructs whose last operand is a type: CAST/TRY_CAST/UNSAFE_CAST(e
// AS t), the postfix e::t, NULL(t) and INPUT(t). The type operand is the
// key under which the type handlers recorded the parsed type.
#include <array>

#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"

namespace tarnwick::parser::calls {

namespace {

constexpr auto OPERATOR = StylisticFormEnum::OPERATOR;
// CAST_JSON and TRY_CAST_JSON share the grammar of the cast call but are
// not casts of this form.
constexpr std::array<std::string_view, 3> kCastKeywords = {"CAST", "TRY_CAST", "UNSAFE_CAST"};

void exitCast(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const std::string function = text_of(l, n.label("function"));
  if (std::find(kCastKeywords.begin(), kCastKeywords.end(), function) == kCastKeywords.end())
    raise_user_exception(ctx, call_codes::kCastInvalidFunction, "CAST: " + function + " is not a valid cast function");
  const Value expr = ref(l, n.accessor("expression"));
  const Value type = ref(l, n.accessor("standaloneType"));
  register_call(l, ctx, function, {expr, type}, OPERATOR);
}

void exitCastPg(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value operand = ref(l, n.accessor("chainableExpression"));
  const Value type = ref(l, n.accessor("standaloneType"));
  register_call(l, ctx, "CAST_PG", {operand, type}, OPERATOR);
}

void exitNullFunction(Lorvask &l, const Value &ctx) {
  register_call(l, ctx, "NULL", {ref(l, node_of(ctx).accessor("standaloneType"))}, OPERATOR);
}

void exitInputFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  register_call(l, ctx, text_of(l, n.label("function")), {ref(l, n.accessor("standaloneType"))}, OPERATOR);
}

}  // namespace

void register_cast_handlers(HandlerTable &table) {
  table.on_exit("Cast", guarded<exitCast>);
  table.on_exit("CastPg", guarded<exitCastPg>);
  table.on_exit("NullFunction", guarded<exitNullFunction>);
  table.on_exit("InputFunction", guarded<exitInputFunction>);
}

}  // namespace tarnwick::parser::calls
