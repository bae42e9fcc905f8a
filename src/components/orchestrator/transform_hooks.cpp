// Host hooks: lookup, call and result check.
#include "components/orchestrator/transform_hooks.h"

#include "components/orchestrator/error_codes.h"
#include "shared/exceptions.h"

namespace tarnwick::orchestrator {

using shared::Value;

Value find_transform_hook(const Value &transform_funcs, std::string_view stage) {
  if (!transform_funcs.is_map()) return Value();
  const Value *hook = transform_funcs.as_map().find(stage);
  return hook ? *hook : Value();
}

Value call_transform_hook(const Value &hook, std::string_view stage, Value argument) {
  if (!hook.is_object() || !hook.as_object() || !hook.as_object()->is_callable())
    throw shared::ApplicationException(codes::kTransformFuncInvalid,
                                       "transform_funcs['" + std::string(stage) + "'] is not callable");
  shared::CallArgs args;
  args.positional.push_back(std::move(argument));
  return hook.as_object()->call(args);
}

datamodel::LocalFeaturesPtr call_local_features_hook(const Value &hook, std::string_view stage,
                                                      const datamodel::LocalFeaturesPtr &input) {
  Value result = call_transform_hook(hook, stage, Value(input));
  auto lf = result.object_as<datamodel::LocalFeatures>();
  if (!lf) {
    std::string got = result.is_object() && result.as_object() ? result.as_object()->type_name()
                                                                : (result.is_null() ? "None" : "a plain value");
    throw shared::ApplicationException(codes::kTransformFuncInvalid, "transform_funcs['" + std::string(stage) +
                                                                         "'] must return LocalFeatures, not " + got);
  }
  return lf;
}

Value local_features_hook(std::function<datamodel::LocalFeaturesPtr(datamodel::LocalFeaturesPtr)> fn) {
  return Value::callable("local_features_hook", [fn = std::move(fn)](const shared::CallArgs &args) {
    auto lf = args.positional.empty() ? nullptr : args.positional[0].object_as<datamodel::LocalFeatures>();
    return Value(fn(std::move(lf)));
  });
}

}  // namespace tarnwick::orchestrator
