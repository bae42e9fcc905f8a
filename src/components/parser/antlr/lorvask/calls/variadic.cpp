// Calls over an open operand list (ALL/ANY/NONE, LEAST/GREATEST, COALESCE,
// FLATTEN, MERGE, ARRAY_MERGE, ARRAY_CONCAT, ZIP): registered as the array
// form of the construct, "<NAME>_FN", the operands packed in written order
// into one list parameter. Nested calls are not flattened.
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"

namespace tarnwick::parser::calls {

namespace {

constexpr auto OPERATOR = StylisticFormEnum::OPERATOR;

ValueList field_tokens(Lorvask &l, const Value &fields, bool can_be_none = false) {
  ValueList out;
  for (const Value &f : as_nodes(fields)) out.push_back(token(l, f, "FieldLiteral", can_be_none));
  return out;
}

// The keyword itself names the function: ALL_FN, LEAST_FN, ...
void exit_keyword_list(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const std::string function = text_of(l, n.label("function")) + "_FN";
  register_call(l, ctx, function, {refs(l, as_nodes(n.label("expr")))}, OPERATOR);
}

template <const char *Function>
void exit_fixed_list(Lorvask &l, const Value &ctx) {
  register_call(l, ctx, Function, {refs(l, as_nodes(node_of(ctx).label("expr")))}, OPERATOR);
}

constexpr char kCoalesce[] = "COALESCE_FN";
constexpr char kFlatten[] = "FLATTEN_FN";
constexpr char kMerge[] = "MERGE_FN";

void exitArrayMergeFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  // The JOIN ON fields are recorded before the operands are read.
  const bool joined = n.hasattr("joined");
  const ValueList joined_on = joined ? field_tokens(l, n.label("joined")) : ValueList{};
  const Value operands = refs(l, as_nodes(n.label("expr")));
  if (!joined) {
    register_call(l, ctx, "ARRAY_MERGE_FN", {operands}, OPERATOR);
  } else {
    register_call(l, ctx, "ARRAY_MERGE_JOIN_FN", {operands, Value(joined_on)}, OPERATOR);
  }
}

void exitArrayConcatFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  ValueList arrays;
  for (auto &[cls, children] : l.get_children_by_classname(ctx))
    if (cls == "Expression") arrays = children;
  const Value operands = refs(l, arrays);
  const Value dedup = n.hasattr("dedups") ? Value(field_tokens(l, n.label("dedups"))) : Value();
  register_call(l, ctx, "ARRAY_CONCAT_FN", {operands, dedup}, OPERATOR);
}

void exitZipFunction(Lorvask &l, const Value &ctx) {
  const ValueList items = as_nodes(node_of(ctx).label("array"));
  ValueList operands;
  for (const Value &item : items) operands.push_back(ref(l, node_of(item).label("expr")));
  // An item without AS gives the key of a missing name.
  ValueList names;
  for (const Value &item : items) names.push_back(token(l, node_of(item).label("as_fieldname"), "FieldLiteral", true));
  register_call(l, ctx, "ZIP_FN", {Value(operands), Value(names)}, OPERATOR);
}

}  // namespace

void register_variadic_handlers(HandlerTable &table) {
  table.on_exit("MultiBooleanFunction", guarded<exit_keyword_list>);
  table.on_exit("LeastGreatestFunction", guarded<exit_keyword_list>);
  table.on_exit("CoalesceFunction", guarded<exit_fixed_list<kCoalesce>>);
  table.on_exit("FlattenFunction", guarded<exit_fixed_list<kFlatten>>);
  table.on_exit("MergeFunction", guarded<exit_fixed_list<kMerge>>);
  table.on_exit("ArrayMergeFunction", guarded<exitArrayMergeFunction>);
  table.on_exit("ArrayConcatFunction", guarded<exitArrayConcatFunction>);
  table.on_exit("ZipFunction", guarded<exitZipFunction>);
}

}  // namespace tarnwick::parser::calls
