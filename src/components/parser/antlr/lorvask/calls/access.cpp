// Brackets after a primary expression (fields, positions, a range) and
// INDEX_UNIQUE/INDEX_MULTI(e BY field). One field or one position gives
// scalar parameters, several give lists; a range is always SLICE_END.
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/error_codes.h"

namespace tarnwick::parser::calls {

namespace {

constexpr auto OPERATOR = StylisticFormEnum::OPERATOR;

// A position or a slice bound is an integer; the grammar reads any number
// there, so a decimal or a double is refused where it was written.
Value position_token(Lorvask &l, const Value &number) {
  if (l.get_class_name(number) != "IntegerLiteral")
    l.raise_user_exception(number, lorvask_codes::kPositionNotAnInteger,
                           "A position in brackets must be an integer, not " + text_of(l, number) + ".");
  return token(l, number, "IntegerLiteral");
}

void exitAccessOperatorFields(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const ValueList elements = as_nodes(node_of(n.label("extractSpec")).label("elements"));
  ValueList fields, as_fields;
  for (const Value &e : elements) fields.push_back(token(l, node_of(e).label("fieldname"), "FieldLiteral"));
  for (const Value &e : elements) {
    const WalkNode &el = node_of(e);
    as_fields.push_back(el.hasattr("as_fieldname") ? token(l, el.label("as_fieldname"), "FieldLiteral") : Value());
  }
  const Value base = ref(l, n.label("base"));
  ValueList params;
  if (fields.size() > 1) {
    params = {base, Value(ValueList(fields.size())), Value(std::move(fields)), Value(std::move(as_fields))};
  } else {
    params = {base, Value(), first(fields), first(as_fields)};
  }
  register_call(l, ctx, "EXTRACT", std::move(params), OPERATOR);
}

void exitAccessOperatorIndexes(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  ValueList positions;
  for (const Value &e : as_nodes(node_of(n.label("extractSpec")).label("elements")))
    positions.push_back(position_token(l, e));
  const Value base = ref(l, n.label("base"));
  if (positions.size() == 1) {
    register_call(l, ctx, "ELEMENT_AT_POS", {base, positions.front()}, OPERATOR);
  } else {
    register_call(l, ctx, "ELEMENTS_AT_POS", {base, Value(std::move(positions))}, OPERATOR);
  }
}

void exitAccessOperatorRange(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value spec_node = n.label("extractSpec");  // keeps the node alive
  const WalkNode &frame = node_of(spec_node);
  ValueList bounds;
  for (std::string_view label : {"begin", "end", "step"})
    bounds.push_back(frame.hasattr(label) ? position_token(l, frame.label(label)) : Value());
  register_call(l, ctx, "SLICE_END", {ref(l, n.label("base")), bounds[0], bounds[1], bounds[2]}, OPERATOR);
}

void exitIndexFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const std::string function = text_of(l, n.label("function"));
  const Value base = ref(l, n.label("base"));
  register_call(l, ctx, function, {base, token(l, n.label("col"), "FieldLiteral")}, OPERATOR);
}

}  // namespace

void register_access_handlers(HandlerTable &table) {
  table.on_exit("AccessOperatorFields", guarded<exitAccessOperatorFields>);
  table.on_exit("AccessOperatorIndexes", guarded<exitAccessOperatorIndexes>);
  table.on_exit("AccessOperatorRange", guarded<exitAccessOperatorRange>);
  table.on_exit("IndexFunction", guarded<exitIndexFunction>);
}

}  // namespace tarnwick::parser::calls
