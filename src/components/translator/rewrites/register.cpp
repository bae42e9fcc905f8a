// Hub operations of the feature-graph rewrites.
#include "components/translator/rewrites/register.h"

#include "components/translator/rewrites/rewrite_external_table.h"
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"
#include "components/translator/rewrites/rewrite_features_agg_transform.h"
#include "components/translator/rewrites/rewrite_features_array_merge_join.h"
#include "components/translator/rewrites/rewrite_features_extend.h"
#include "components/translator/rewrites/rewrite_features_tables.h"
#include "components/translator/rewrites/rewrite_features_transform_u.h"
#include "components/translator/rewrites/rewrite_function_external.h"
#include "components/translator/rewrites/rewrite_misc.h"
#include "components/translator/rewrites/rewrite_related.h"
#include "components/translator/rewrites/rewrite_transform_method.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::rewrites {

namespace {

using datamodel::LocalFeatures;
using shared::CallArgs;
using shared::Value;

using Rewrite = void (*)(LocalFeatures &);

void register_plain(const char *operation, Rewrite rewrite) {
  datamodel::register_local_features_operation(operation, [rewrite](LocalFeatures &set, const CallArgs &) -> Value {
    rewrite(set);
    return Value();
  });
}

bool strict_mode_argument(const Value *v) {
  if (!v || v->is_null()) return false;
  if (!v->is_bool()) throw shared::TypeError("strict_mode must be True or False");
  return v->as_bool();
}

// The query attributes of a call: a QueryAttributes object, or nullptr when
// none was given.
const datamodel::QueryAttributes *query_attributes_argument(const Value *v) {
  if (!v || v->is_null()) return nullptr;
  auto q = v->object_as<datamodel::QueryAttributes>();
  if (!q) throw shared::TypeError("query_attributes must be a QueryAttributes");
  return q.get();
}

shared::LanguageEnum language_argument(const Value *v) {
  if (v) {
    if (const std::string *text = v->string_like()) return shared::enum_from_value<shared::LanguageEnum>(*text);
  }
  throw shared::TypeError("language must be a LanguageEnum");
}

}  // namespace

void register_feature_rewrites_component() {
  register_plain("rewrite_transform_method", &rewrite_transform_method);
  register_plain("rewrite_element_at_key_or_keys", &rewrite_element_at_key_or_keys);
  register_plain("rewrite_bind_value", &rewrite_bind_value);
  register_plain("rewrite_external_table", &rewrite_external_table);
  register_plain("rewrite_bind_columns", &rewrite_bind_columns);
  register_plain("rewrite_function_external", &rewrite_function_external);
  register_plain("rewrite_related", &rewrite_related);
  register_plain("rewrite_features_agg_full_table", &rewrite_features_agg_full_table);
  datamodel::register_local_features_operation(
      "rewrite_features_agg_transform", [](LocalFeatures &set, const CallArgs &args) -> Value {
        shared::ValueList nodes;
        for (auto &n : rewrite_features_agg_transform(set, query_attributes_argument(args.get("query_attributes", 0))))
          nodes.push_back(Value(std::move(n)));
        return Value(std::move(nodes));
      });
  register_plain("rewrite_features_extend", &rewrite_features_extend);
  register_plain("rewrite_features_transform_u", &rewrite_features_transform_u);
  register_plain("rewrite_features_array_merge_join", &rewrite_features_array_merge_join);
  datamodel::register_local_features_operation(
      "rewrite_features_tables", [](LocalFeatures &set, const CallArgs &args) -> Value {
        rewrite_features_tables(set, language_argument(args.get("language", 0)));
        return Value();
      });
  datamodel::register_local_features_operation(
      "rewrite_bound_feature_definitions", [](LocalFeatures &set, const CallArgs &args) -> Value {
        rewrite_bound_feature_definitions(set, strict_mode_argument(args.get("strict_mode", 0)));
        return Value();
      });
}

}  // namespace tarnwick::translator::rewrites
