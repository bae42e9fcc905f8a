// TRANSFORM over a nested query, called (TRANSFORM(e USING (query) KEY ...
// METHOD ... IMPORT ...)) or chained (e.TRANSFORM(query)), and the relation
// of a FROM list. The nested query is carried as its source text; the
// stages after parsing work from that text.
//
// The chained form registers under the key of the enclosing chain node
// (base, operator and TRANSFORM): that node, or a wrapper spanning the same
// text, is what an enclosing expression or SELECT item reads.
#include <array>

#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"

namespace tarnwick::parser::calls {

namespace {

constexpr std::array<std::string_view, 4> kMethods = {"UNNEST", "LAMBDA", "CORRELATED", "ARRAY"};

Value nested_query(const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value query = n.hasattr("query()") ? n.accessor("query") : Value();
  if (query.is_null())
    raise_user_exception(ctx, call_codes::kTransformQueryNotFound, "TRANSFORM_CUA: query() not found");
  return query;
}

Value query_token(Lorvask &l, const Value &query) { return token(l, Value(node_of(query).source_text()), "QueryLiteral"); }

void exitTransformCUAFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const Value query = nested_query(ctx);
  std::optional<std::string> method;
  if (n.hasattr("method")) {
    const ValueList methods = as_nodes(n.label("method"));
    if (methods.size() > 1)
      raise_user_exception(ctx, call_codes::kTransformMethodNotSingle,
                           "TRANSFORM_CUA: METHOD must be a single transform method among UNNEST, LAMBDA, "
                           "CORRELATED, ARRAY");
    method = text_of(l, first(methods));
    if (std::find(kMethods.begin(), kMethods.end(), *method) == kMethods.end())
      raise_user_exception(ctx, call_codes::kTransformMethodNotFound, "TRANSFORM_CUA: method " + *method + " not found");
  }
  std::optional<std::string> key;
  if (n.hasattr("by")) {
    const ValueList keys = as_nodes(n.label("by"));
    if (keys.size() > 1)
      raise_user_exception(ctx, call_codes::kTransformByNotSingle, "TRANSFORM_CUA: KEY must be a single feature identifier");
    key = text_of(l, first(keys));
  }
  const Value from = ref(l, n.label("expr"));
  const Value raw_query = query_token(l, query);
  const Value by = key ? token(l, Value(*key), "FeatureLiteral") : Value();
  ValueList imports;
  for (const Value &i : as_nodes(n.label("imports"))) imports.push_back(token(l, Value(text_of(l, i)), "FeatureLiteral"));
  const Value method_token = method ? token(l, Value(*method), "CustomStringLiteral") : Value();
  register_call(l, ctx, "TRANSFORM", {from, raw_query, by, Value(std::move(imports)), method_token},
                StylisticFormEnum::OPERATOR);
}

void exitChainedTransformCUAFunction(Lorvask &l, const Value &ctx) {
  const Value parent = node_of(ctx).parent();
  if (parent.is_null())
    raise_user_exception(ctx, call_codes::kTransformQueryNotFound, "TRANSFORM_CUA: missing parent context");
  const Value base = node_of(parent).accessor("chainableExpression");
  if (base.is_null())
    raise_user_exception(ctx, call_codes::kTransformQueryNotFound, "TRANSFORM_CUA: missing chainable expression");
  const Value query = nested_query(ctx);
  register_call(l, ctx, "TRANSFORM", {ref(l, base), query_token(l, query), Value(), Value::list(), Value()},
                StylisticFormEnum::CHAINED_OPERATOR, Value(), l.get_hash(parent));
}

void exitRelationDefault(Lorvask &l, const Value &ctx) {
  const auto text = l.get_text(ctx);
  if (!text) return;
  l.global_state->set_value(AntlrSetValueEnum::RELATION_DEFAULT,
                            Value(shared::ValueMap{{"value", Value(*text)}}), l.get_hash(ctx));
}

}  // namespace

void register_transform_handlers(HandlerTable &table) {
  table.on_exit("TransformCUAFunction", guarded<exitTransformCUAFunction>);
  table.on_exit("ChainedTransformCUAFunction", guarded<exitChainedTransformCUAFunction>);
  table.on_exit("RelationDefault", guarded<exitRelationDefault>);
}

}  // namespace tarnwick::parser::calls
