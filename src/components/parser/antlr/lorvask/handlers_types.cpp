// Types: a standalone type is built bottom-up on the listener's type stack
// (scalar leaves, then arrays, row fields and rows around them) and
// registered as one TYPE_LITERAL token under the standalone type's id. The
// written form (ARRAY or LIST, angle brackets, parentheses or the [] suffix,
// explicit TIMESTAMP and DECIMAL parameters) is kept in stylistic details;
// non-preferred forms are reported as strict-syntax infringements.
#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/antlr/lorvask/name_tables.h"
#include "datamodel/types/type.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace {

using K = AntlrSetValueEnum;
using datamodel::ArrayType;
using datamodel::RowField;
using datamodel::RowType;
using datamodel::ScalarType;
using datamodel::TypePtr;

// Takes the top entry off the stack and hands it to the caller. An empty stack means that the
// nested type was never pushed, which is reported as an internal assertion and not as a user
// error.
Value pop_top(const Value &ctx, ValueList &stack) {
  if (stack.empty())
    throw shared::ApplicationException(lorvask_codes::kListenerAssertion,
                                       "Type stack is empty at " + node_class(ctx));
  Value top = std::move(stack.back());
  stack.pop_back();
  return top;
}

// Turns a stack entry into a type and throws when the entry holds something else, so callers never
// receive a null pointer.
TypePtr as_type(const Value &ctx, const Value &v) {
  TypePtr type = v.object_as<datamodel::Type>();
  if (!type)
    throw shared::ApplicationException(lorvask_codes::kListenerAssertion, "A type was expected at " + node_class(ctx));
  return type;
}

// The entity after '#', recorded as a feature identifier token.
std::optional<std::string> record_entity(Lorvask &l, const WalkNode &node, bool ask_first) {
  // With ask_first the label is read only after hasattr confirms it. The timestamp and decimal
  // handlers ask first, while the two scalar handlers read the label directly.
  if (ask_first && !node.hasattr("entity")) return std::nullopt;
  std::optional<std::string> entity = l.get_text(node.label("entity"));
  // An empty entity is not logged, yet it is still returned to the caller. The id that the call
  // gives back is not needed here.
  if (entity && !entity->empty()) l.global_state->get_hash_and_log(Value(*entity), "FeatureLiteral");
  return entity;
}

// Starts each standalone type on a fresh, empty stack. Whether the optional holds a stack also
// tells the exit handler that a type was opened.
void enterStandaloneType(Lorvask &l, const Value &ctx) { l.type_stack.emplace(); }

void exitStandaloneType(Lorvask &l, const Value &ctx) {
  // The stack is dereferenced next, so this call has to leave the function by throwing.
  if (!l.type_stack) raise_user_exception(ctx, lorvask_codes::kTypeStackIsNone, "Type stack is None");
  // Nested types are consumed by the types around them, so the bottom entry is the finished outer
  // type. For ARRAY<INT>, INT is pushed, then popped and replaced by the array, which is the one
  // entry left. An empty stack registers nothing.
  if (!l.type_stack->empty()) {
    shared::ValueMap entry{
        {"function", Value("TYPE_LITERAL")}, {"value", l.type_stack->front()}, {"type", Value("TypeLiteral")}};
    l.global_state->set_value(K::REGISTER_TOKEN, Value(std::move(entry)), l.get_hash(ctx));
  }
  // Drops the stack so that no entry leaks into the next standalone type.
  l.type_stack.reset();
}

void exitScalarType(Lorvask &l, const Value &ctx) {
  ValueList &stack = l._get_current_type_stack(ctx);
  const WalkNode &node = *walk_node(ctx);
  // The base name is made canonical without any report. Spellings that should be reported arrive
  // as ScalarTypeAlias nodes instead.
  auto type = std::make_shared<ScalarType>(get_canonical_type(l.get_text(node.label("base")).value_or("")));
  type->entity = record_entity(l, node, false);
  stack.push_back(Value(type));
}

void exitScalarTypeAlias(Lorvask &l, const Value &ctx) {
  ValueList &stack = l._get_current_type_stack(ctx);
  const WalkNode &node = *walk_node(ctx);
  const std::string alias = l.get_text(node.label("base")).value_or("");
  const std::string canonical = get_canonical_type(alias);
  // The texts are compared exactly, so an alias that already equals its canonical name passes
  // without a report.
  if (alias != canonical)
    raise_syntax_infringement(ctx, lorvask_codes::kUseCanonicalType,
                              "Use canonical type " + canonical + " instead of alias " + alias);
  // The type is built from the canonical name. The alias is not kept on the type.
  auto type = std::make_shared<ScalarType>(canonical);
  type->entity = record_entity(l, node, false);
  stack.push_back(Value(type));
}

void exitTimestampType(Lorvask &l, const Value &ctx) {
  ValueList &stack = l._get_current_type_stack(ctx);
  const WalkNode &node = *walk_node(ctx);
  const bool has_precision = node.hasattr("precision");
  // Stays empty when no precision was written, so that ScalarType::timestamp can tell a missing
  // precision from a written one.
  std::optional<int64_t> precision;
  if (has_precision) precision = parse_digits(ctx, l.get_text(node.label("precision")).value_or(""));
  const bool with_time_zone = node.hasattr("WITH_TIME_ZONE()");
  auto type = ScalarType::timestamp(precision, with_time_zone);
  type->entity = record_entity(l, node, true);
  // Either a precision or a time zone makes the parameters explicit: TIMESTAMP(3) and TIMESTAMP
  // WITH TIME ZONE both give true, while a bare TIMESTAMP gives false.
  type->stylistic_details =
      Value(shared::ValueMap{{"has_explicit_params", Value(has_precision ? true : with_time_zone)}});
  stack.push_back(Value(type));
}

void exitDecimalType(Lorvask &l, const Value &ctx) {
  ValueList &stack = l._get_current_type_stack(ctx);
  const WalkNode &node = *walk_node(ctx);
  // The defaults fill in whatever was not written. DECIMAL(10) takes width 10 and the default
  // scale, and a bare DECIMAL takes both defaults.
  const auto [default_width, default_scale] = datamodel::get_decimal_default_width_and_scale();
  const bool has_params = node.hasattr("width");
  const int64_t width = has_params ? parse_digits(ctx, l.get_text(node.label("width")).value_or("")) : default_width;
  const int64_t scale =
      node.hasattr("scale") ? parse_digits(ctx, l.get_text(node.label("scale")).value_or("")) : default_scale;
  auto type = ScalarType::decimal(width, scale);
  type->entity = record_entity(l, node, true);
  // Records whether the width was written, because a DECIMAL with written default values would
  // otherwise look the same as a bare one.
  type->stylistic_details = Value(shared::ValueMap{{"has_explicit_params", Value(has_params)}});
  stack.push_back(Value(type));
}

void exitArrayType(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  const bool used_list = node.hasattr("LIST()");
  const bool used_parens = node.hasattr("LEFT_PAREN()");
  // The suffix form, as in INT[], has a bracket but neither the ARRAY nor the LIST keyword.
  const bool used_suffix = node.hasattr("LEFT_BRACKET()") && !node.hasattr("ARRAY()") && !used_list;
  // The keyword and the brackets are checked separately, so LIST(INT) meets both conditions.
  if (used_list) raise_syntax_infringement(ctx, lorvask_codes::kUseArray, "Use type ARRAY instead of type LIST");
  if (used_parens)
    raise_syntax_infringement(ctx, lorvask_codes::kUseAngleBracketsArray,
                              "Use ARRAY<...> instead of ARRAY(...) for type syntax");
  // Parentheses are tested before the suffix, and ANGLE is what remains when neither was used. For
  // the suffix form the keyword is recorded as ARRAY, although none was written.
  Value details(shared::ValueMap{
      {"type_keyword", Value(used_list ? "LIST" : "ARRAY")},
      {"type_brackets", Value(used_parens ? "PARENS" : used_suffix ? "SUFFIX" : "ANGLE")}});
  ValueList &stack = l._get_current_type_stack(ctx);
  // The element type is popped and the array pushed in its place, so the stack keeps its height.
  // For INT[][], INT becomes an array of INT and then an array of that array.
  auto type = std::make_shared<ArrayType>(as_type(ctx, pop_top(ctx, stack)));
  type->stylistic_details = std::move(details);
  stack.push_back(Value(type));
}

void exitRowField(Lorvask &l, const Value &ctx) {
  ValueList &stack = l._get_current_type_stack(ctx);
  const WalkNode &node = *walk_node(ctx);
  // Tested before pop_top so that an empty stack gives a user error here instead of the internal
  // assertion.
  if (stack.empty())
    raise_user_exception(ctx, lorvask_codes::kPopEmptyList, "Exception before pop from empty list");
  // The name is checked before the pop, so a field without one is refused while its type is still
  // on the stack.
  if (!node.hasattr("fieldIdentifier()"))
    raise_user_exception(ctx, lorvask_codes::kRowFieldError,
                         "ROW fields must be named: ROW(field1 type1, field2 type2, ...)");
  TypePtr field_type = as_type(ctx, pop_top(ctx, stack));
  const std::string name = l.get_text(node.accessor("fieldIdentifier")).value_or("");
  // The named field replaces its type on the stack and waits there until exitRowType collects it.
  stack.push_back(Value(std::make_shared<RowField>(name, std::move(field_type))));
}

void exitRowType(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  const bool used_struct = node.hasattr("STRUCT()");
  const bool used_parens = node.hasattr("LEFT_PAREN()");
  if (used_struct) raise_syntax_infringement(ctx, lorvask_codes::kUseRow, "Use type ROW instead of type STRUCT");
  if (used_parens)
    raise_syntax_infringement(ctx, lorvask_codes::kUseAngleBracketsRow,
                              "Use ROW<...> instead of ROW(...) for type syntax");
  Value details(shared::ValueMap{{"type_keyword", Value(used_struct ? "STRUCT" : "ROW")},
                                 {"type_brackets", Value(used_parens ? "PARENS" : "ANGLE")}});
  ValueList &stack = l._get_current_type_stack(ctx);
  const Value field_nodes = node.accessor("rowField");
  // The tree tells how many entries belong to this row. Entries below them may belong to an
  // enclosing type and must stay. Without a list the count is zero and nothing is popped.
  const size_t n = field_nodes.is_list() ? field_nodes.as_list().size() : 0;
  std::vector<datamodel::RowFieldPtr> fields(n);
  // The last field lies on top, so the slots are filled from the back to restore the written
  // order. For ROW<a INT, b DATE>, b goes to slot 1 and then a to slot 0. The index is unsigned,
  // so it is tested before it is lowered; with n at 0 the body never runs.
  for (size_t i = n; i-- > 0;) {
    fields[i] = pop_top(ctx, stack).object_as<RowField>();
    // The cast gives null for an entry that is not a row field. Throwing here keeps null pointers
    // out of the row type.
    if (!fields[i])
      throw shared::ApplicationException(lorvask_codes::kListenerAssertion, "A row field was expected");
  }
  auto type = std::make_shared<RowType>(std::move(fields));
  type->stylistic_details = std::move(details);
  stack.push_back(Value(type));
}

}  // namespace

// Only the standalone type needs an enter handler, to open the stack before its parts are visited.
// The other handlers run on exit, when the types nested inside a node have already been pushed. A
// new type handler must likewise leave exactly one entry for the type it ends.
void register_type_handlers(HandlerTable &table) {
  table.on_enter("StandaloneType", enterStandaloneType);
  table.on_exit("StandaloneType", exitStandaloneType);
  table.on_exit("ScalarType", exitScalarType);
  table.on_exit("ScalarTypeAlias", exitScalarTypeAlias);
  table.on_exit("TimestampType", exitTimestampType);
  table.on_exit("DecimalType", exitDecimalType);
  table.on_exit("ArrayType", exitArrayType);
  table.on_exit("RowField", exitRowField);
  table.on_exit("RowType", exitRowType);
}

}  // namespace tarnwick::parser
