// Host hooks of a request (`transform_funcs`): stage name to a callable that
// receives the stage's value and returns the value to use instead. A hook
// is a typed C++ function wrapped with local_features_hook(), or any host
// callable (a Python function); its result is checked where it is read.
#pragma once

#include <functional>
#include <string_view>

#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::orchestrator {

// The hook named `stage` in `transform_funcs` (a map or null), or null.
shared::Value find_transform_hook(const shared::Value &transform_funcs, std::string_view stage);

// Calls the hook with one argument. ApplicationException
// "TRANSFORM-FUNC-INVALID" naming the stage when it is not callable.
shared::Value call_transform_hook(const shared::Value &hook, std::string_view stage, shared::Value argument);

// Calls a local-features hook and checks that it returned a LocalFeatures.
datamodel::LocalFeaturesPtr call_local_features_hook(const shared::Value &hook, std::string_view stage,
                                                      const datamodel::LocalFeaturesPtr &input);

// A typed C++ hook from LocalFeatures to LocalFeatures.
shared::Value local_features_hook(std::function<datamodel::LocalFeaturesPtr(datamodel::LocalFeaturesPtr)> fn);

}  // namespace tarnwick::orchestrator
