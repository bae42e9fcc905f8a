// Constructs that reuse a definition under other inputs: PREPARED_STATEMENT,
// MACRO and VARIANT. Named inputs and origins enter by the key of their
// name's text (a feature-identifier token), the base and replacements by
// reference.
#include <array>

#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"

namespace tarnwick::parser::calls {

namespace {

constexpr auto SPECIAL = StylisticFormEnum::SPECIAL;
constexpr std::array<std::string_view, 1> kPreparedStatementProperties = {"LOGGING_LEVEL"};

Value name_entry(Lorvask &l, const Value &identifier) {
  return token(l, Value(text_of(l, identifier)), "FeatureLiteral");
}

ValueList name_entries(Lorvask &l, const Value &identifiers) {
  ValueList out;
  for (const Value &i : as_nodes(identifiers)) out.push_back(name_entry(l, i));
  return out;
}

void exitPreparedStatementFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  ValueList inputs, positions;
  int64_t position = 0;
  // A parenthesised tuple shares one position among its identifiers.
  for (const Value &item : as_nodes(n.label("input"))) {
    ++position;
    for (const Value &identifier : as_nodes(node_of(item).accessor("featureIdentifier"))) {
      inputs.push_back(name_entry(l, identifier));
      positions.push_back(token(l, Value(position), "CustomIntegerLiteral"));
    }
  }
  ValueList properties = properties_as_params(l, ctx, kPreparedStatementProperties);
  ValueList params{ref(l, n.label("base")), Value(std::move(inputs)), Value(std::move(positions))};
  for (Value &p : properties) params.push_back(std::move(p));
  register_call(l, ctx, "PREPARED_STATEMENT", std::move(params), SPECIAL);
}

void exitMacroFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value base = ref(l, n.label("base"));
  register_call(l, ctx, "MACRO", {base, Value(name_entries(l, n.label("input")))}, SPECIAL);
}

void exitVariantFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value base = ref(l, n.label("base"));
  const Value origin(name_entries(l, n.label("origin")));
  const Value replacement = refs(l, as_nodes(n.label("replacement")));
  register_call(l, ctx, "VARIANT", {base, origin, replacement}, SPECIAL);
}

}  // namespace

void register_reuse_handlers(HandlerTable &table) {
  table.on_exit("PreparedStatementFunction", guarded<exitPreparedStatementFunction>);
  table.on_exit("MacroFunction", guarded<exitMacroFunction>);
  table.on_exit("VariantFunction", guarded<exitVariantFunction>);
}

}  // namespace tarnwick::parser::calls
