// Hub operations of the feature-graph rewrites.
#include "components/translator/rewrites/register.h"

#include "components/translator/rewrites/rewrite_eval_const.h"
#include "components/translator/rewrites/rewrite_external_table.h"
#include "components/translator/rewrites/rewrite_function_external.h"
#include "components/translator/rewrites/rewrite_misc.h"
#include "components/translator/rewrites/rewrite_transform_method.h"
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

}  // namespace

void register_feature_rewrites_component() {
  register_plain("rewrite_transform_method", &rewrite_transform_method);
  register_plain("rewrite_eval_const", &rewrite_eval_const);
  register_plain("rewrite_element_at_key_or_keys", &rewrite_element_at_key_or_keys);
  register_plain("rewrite_bind_value", &rewrite_bind_value);
  register_plain("rewrite_external_table", &rewrite_external_table);
  register_plain("rewrite_bind_columns", &rewrite_bind_columns);
  register_plain("rewrite_function_external", &rewrite_function_external);
  datamodel::register_local_features_operation(
      "rewrite_bound_feature_definitions", [](LocalFeatures &set, const CallArgs &args) -> Value {
        rewrite_bound_feature_definitions(set, strict_mode_argument(args.get("strict_mode", 0)));
        return Value();
      });
}

}  // namespace tarnwick::translator::rewrites
