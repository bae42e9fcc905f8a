// Test hooks of the local feature set's hub, on
// tarnwick._engine.datamodel.expr_and_features.classes: a Python callable
// stands in for one operation, and the previous implementation is put back
// afterwards. The callable receives the set, then the call's positional and
// keyword arguments; its answer is the operation's answer.
#include <map>
#include <vector>

#include "binding_registry.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;

namespace {

// Implementations displaced by _override_local_features_operation, per
// operation, most recent last.
std::map<std::string, std::vector<dm::LocalFeaturesOperation>> &displaced() {
  static auto *stash = new std::map<std::string, std::vector<dm::LocalFeaturesOperation>>();
  return *stash;
}

}  // namespace

TW_PY_BINDING(datamodel_hub_operations, 35) {
  py::module_ mod = submodule(m, "datamodel.expr_and_features.classes");
  mod.def("_override_local_features_operation",
          [](const std::string &operation, py::object fn) {
            if (!PyCallable_Check(fn.ptr())) throw shared::TypeError("the stand-in must be callable");
            shared::Value held = from_python(fn);
            dm::LocalFeaturesOperation previous = dm::registered_local_features_operation(operation);
            dm::register_local_features_operation(operation, [held](dm::LocalFeatures &lf, const shared::CallArgs &args) {
              shared::CallArgs call = args;
              call.positional.insert(call.positional.begin(), shared::Value(lf.shared_from_this()));
              return held.as_object()->call(call);
            });
            displaced()[operation].push_back(std::move(previous));
          },
          py::arg("operation"), py::arg("fn"));
  mod.def("_restore_local_features_operation",
          [](const std::string &operation) {
            auto it = displaced().find(operation);
            if (it == displaced().end() || it->second.empty())
              throw shared::ValueError("no stand-in for " + operation + " to take back");
            dm::LocalFeaturesOperation previous = std::move(it->second.back());
            it->second.pop_back();
            if (previous) dm::register_local_features_operation(operation, std::move(previous));
            else dm::unregister_local_features_operation(operation);
          },
          py::arg("operation"));
}

}  // namespace tarnwick::py_bindings
