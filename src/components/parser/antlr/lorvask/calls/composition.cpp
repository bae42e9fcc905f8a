// Feature composition: RELATED(f VIA key), CARRY(v AS n, ... INTO rows) and
// EXTEND(rows WITH f AS n, ... VIA fields BIND TO features). Lists are
// passed as written; their lengths are checked after parsing.
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"

namespace tarnwick::parser::calls {

namespace {

constexpr auto SPECIAL = StylisticFormEnum::SPECIAL;

// The expressions of row value fields, then their AS names (null without).
std::pair<Value, Value> row_value_fields(Lorvask &l, const Value &fields) {
  const ValueList items = as_nodes(fields);
  ValueList exprs, names;
  for (const Value &item : items) exprs.push_back(ref(l, node_of(item).label("expr")));
  for (const Value &item : items) {
    const WalkNode &f = node_of(item);
    names.push_back(f.hasattr("as_fieldname") ? token(l, f.label("as_fieldname"), "FieldLiteral") : Value());
  }
  return {Value(std::move(exprs)), Value(std::move(names))};
}

// Written order is "add VIA base"; the parameters are (base, add).
void exitRelatedFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value base = ref(l, n.label("base"));
  const ValueList add = as_nodes(n.label("add"));
  register_call(l, ctx, "RELATED", {base, add.empty() ? Value() : ref(l, add.front())}, SPECIAL);
}

void exitCarryFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value base = ref(l, n.label("base"));
  auto [add, as_fields] = row_value_fields(l, n.label("add"));
  register_call(l, ctx, "CARRY", {base, add, as_fields}, SPECIAL);
}

void exitExtendFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value base = ref(l, n.label("base"));
  auto [features, as_fields] = row_value_fields(l, n.label("add"));
  ValueList binding_fields;
  for (const Value &f : as_nodes(n.label("binding_fields"))) binding_fields.push_back(token(l, f, "FieldLiteral"));
  const Value binding_features = refs(l, as_nodes(n.label("binding_features")));
  register_call(l, ctx, "EXTEND", {base, features, as_fields, Value(std::move(binding_fields)), binding_features},
                SPECIAL);
}

}  // namespace

void register_composition_handlers(HandlerTable &table) {
  table.on_exit("RelatedFunction", guarded<exitRelatedFunction>);
  table.on_exit("CarryFunction", guarded<exitCarryFunction>);
  table.on_exit("ExtendFunction", guarded<exitExtendFunction>);
}

}  // namespace tarnwick::parser::calls
