// CREATE FEATURE and CREATE FEATURES: the target namespace at entry, the
// single form's name entry, and the common completion that builds the
// CREATE_FEATURE(S) record from everything the statement registered.
#include "components/parser/antlr/lorvask/statements/handler_table.h"
#include "components/parser/antlr/lorvask/statements/statement_errors.h"
#include "shared/enum_base.h"

namespace tarnwick::parser::lorvask {

void register_tables_and_aliases(StatementListener &l, const Value &node);

namespace {

using shared::CorvexActionType;
using shared::ValueMap;

void enter_create(StatementListener &l, const Value &node) {
  const StatementNode &n = *as_node(node);
  // Nothing downstream can honour IF EMPTY, so it is refused rather than
  // silently ignored.
  if (n.has("IF_EMPTY()")) {
    l.raise_user_exception(first_child(n, "IF_EMPTY()"), codes::kCreateIfEmpty, codes::kCreateIfEmptyMessage);
  }
  l.set(K::NAMESPACE_IN, l.text_or_null(first_child(n, "namespace_in")));
}

void exit_create_feature_or_features(StatementListener &l, const Value &node, CorvexActionType type,
                                     ValueMap properties) {
  const StatementNode &n = *as_node(node);
  const bool or_replace = n.has("OR_REPLACE()"), if_not_exists = n.has("IF_NOT_EXISTS()");
  if (or_replace && if_not_exists) l.raise_user_exception(node, codes::kCreateModes, codes::kCreateModesMessage);
  properties.set("mode_overwrite", Value(or_replace ? "OR_REPLACE" : if_not_exists ? "IF_NOT_EXISTS" : "NORMAL"));
  properties.set("mode_temporary", Value(n.has("TEMPORARY()") ? "TEMPORARY" : "PERSISTENT"));
  if (Value ns = l.get(K::NAMESPACE_IN); !ns.is_null()) properties.set("namespace_in", ns);
  if (Value ns = l.get(K::NAMESPACE_USE); !ns.is_null()) properties.set("namespace_used", ns);
  l.append_action(Value::map({{"action_type", shared::enum_value(type)},
                              {"properties", Value::map(std::move(properties))},
                              {"features", l.create_features()}}));
  l.drop(K::NAMESPACE_IN);
}

void exit_create_multi(StatementListener &l, const Value &node) {
  ValueMap props;
  if (Value qs = l.get(K::QUERY_PROPERTIES_QS); !qs.is_null()) props.set("query_properties_qs", qs);
  if (Value qnw = l.get(K::QUERY_PROPERTIES_QNW); !qnw.is_null()) props.set("query_properties_qnw", qnw);
  exit_create_feature_or_features(l, node, CorvexActionType::CREATE_FEATURES, std::move(props));
}

void exit_create_single(StatementListener &l, const Value &node) {
  const StatementNode &n = *as_node(node);
  Value name = first_child(n, "featureName");
  Value expression = first_child(n, "expressionFeature");
  const std::string name_text = l.checked_feature_name(name, l.text(name));
  ValueMap entry{{"function", Value("FEATURE_IDENTIFIER")},
                 {"as_name", Value(true)},
                 {"feature_used", Value(name_text)},
                 {"context", Value("CREATE_SINGLE_FEATURE")},
                 {"expression", Value(l.hash(expression))}};
  const Value pos = StatementListener::position_info(name);
  for (const auto &[k, v] : pos.as_map()) entry.set(k, v);
  l.set(K::REGISTER_TOKEN, Value::map(std::move(entry)), l.hash(name));
  exit_create_feature_or_features(l, node, CorvexActionType::CREATE_FEATURE, ValueMap{});
}

}  // namespace

void add_create_handlers(HandlerTable &t) {
  t["CreateMultiFeaturesStatement"] = {enter_create, exit_create_multi};
  t["CreateSingleFeatureStatement"] = {
      [](StatementListener &l, const Value &node) {
        enter_create(l, node);
        register_tables_and_aliases(l, node);
      },
      exit_create_single};
}

}  // namespace tarnwick::parser::lorvask
