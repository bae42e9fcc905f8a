// CREATE FEATURE and CREATE FEATURES: the target namespace at entry, the
// single form's name entry, and the common completion that builds the
// CREATE_FEATURE(S) record from everything the statement registered.
#include "components/parser/antlr/lorvask/statements/statement_handlers.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "shared/enum_base.h"

namespace tarnwick::parser::lorvask {

namespace {

using shared::CorvexActionType;
using shared::ValueMap;

// Runs before the statement's children are walked, so NAMESPACE_IN is already set while the body
// is handled; without the clause the exit finds it null and leaves the key out.
void enter_create(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  // Nothing downstream can honour IF EMPTY, so it is refused rather than
  // silently ignored.
  if (n.hasattr("IF_EMPTY()")) {
    l.raise_user_exception(first_child(n, "IF_EMPTY()"), codes::kCreateIfEmpty, codes::kCreateIfEmptyMessage);
  }
  l.set(K::NAMESPACE_IN, l.text_or_null(first_child(n, "namespace_in")));
}

// Shared end of both forms. It has to run at exit, once the nested handlers have registered their
// features, because create_features() is read here. The caller's own properties come in by value
// and the common ones are added to them.
void exit_create_feature_or_features(Lorvask &l, const Value &node, CorvexActionType type,
                                     ValueMap properties) {
  const WalkNode &n = node_ref(node);
  const bool or_replace = n.hasattr("OR_REPLACE()"), if_not_exists = n.hasattr("IF_NOT_EXISTS()");
  // The two modes exclude each other, so the choice below never has to rank them: OR REPLACE alone
  // gives "OR_REPLACE", neither clause gives "NORMAL".
  if (or_replace && if_not_exists) l.raise_user_exception(node, codes::kCreateModes, codes::kCreateModesMessage);
  properties.set("mode_overwrite", Value(or_replace ? "OR_REPLACE" : if_not_exists ? "IF_NOT_EXISTS" : "NORMAL"));
  properties.set("mode_temporary", Value(n.hasattr("TEMPORARY()") ? "TEMPORARY" : "PERSISTENT"));
  // Both namespace keys are optional in the record: a null value leaves the key out instead of
  // storing a null.
  if (Value ns = l.get(K::NAMESPACE_IN); !ns.is_null()) properties.set("namespace_in", ns);
  if (Value ns = l.get(K::NAMESPACE_USE); !ns.is_null()) properties.set("namespace_used", ns);
  l.append_action(Value::map({{"action_type", shared::enum_value(type)},
                              {"properties", Value::map(std::move(properties))},
                              {"features", l.create_features()}}));
  // Dropped only after the record has taken it, so a later statement does not inherit this target.
  l.drop(K::NAMESPACE_IN);
}

void exit_create_multi(Lorvask &l, const Value &node) {
  ValueMap props;
  if (Value qs = l.get(K::QUERY_PROPERTIES_QS); !qs.is_null()) props.set("query_properties_qs", qs);
  // An empty ordering is the walk's shared map: the record gets one of its own.
  if (Value qnw = l.get(K::QUERY_PROPERTIES_QNW); !qnw.is_null())
    props.set("query_properties_qnw", qnw.is_map() && qnw.as_map().empty() ? Value::map() : std::move(qnw));
  exit_create_feature_or_features(l, node, CorvexActionType::CREATE_FEATURES, std::move(props));
}

// The name entry must be registered before the shared completion runs, since that call collects
// the features. The empty map means this form's record carries no query properties.
void exit_create_single(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  Value name = first_child(n, "featureName");
  Value expression = first_child(n, "expressionFeature");
  const std::string name_text = l.checked_feature_name(name, l.text(name));
  ValueMap entry{{"function", Value("FEATURE_IDENTIFIER")},
                 {"as_name", Value(true)},
                 {"feature_used", Value(name_text)},
                 {"context", Value("CREATE_SINGLE_FEATURE")},
                 {"expression", Value(l.get_hash(expression))}};
  // The position keys are merged flat into the entry, beside "function" and "expression", not
  // nested under a key of their own.
  const Value pos = get_position_info(name);
  for (const auto &[k, v] : pos.as_map()) entry.set(k, v);
  l.set(K::REGISTER_TOKEN, Value::map(std::move(entry)), l.get_hash(name));
  exit_create_feature_or_features(l, node, CorvexActionType::CREATE_FEATURE, ValueMap{});
}

// The FROM tables are registered here, before the expression is walked; in the multi form
// enter_query_specification does this for the query body.
void enter_create_single(Lorvask &l, const Value &node) {
  enter_create(l, node);
  register_tables_and_aliases(l, node);
}

}  // namespace

}  // namespace tarnwick::parser::lorvask

namespace tarnwick::parser {

void register_create_handlers(HandlerTable &t) {
  using namespace lorvask;  // NOLINT
  t.on_enter("CreateMultiFeaturesStatement", enter_create);
  t.on_exit("CreateMultiFeaturesStatement", exit_create_multi);
  t.on_enter("CreateSingleFeatureStatement", enter_create_single);
  t.on_exit("CreateSingleFeatureStatement", exit_create_single);
}

}  // namespace tarnwick::parser
