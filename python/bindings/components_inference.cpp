// Python bindings of type inference
// (tarnwick._engine.components.translator.inference): the driver over a
// feature set, signature matching and the type error message. Families are
// DataTypeEnum members or their names; signatures are sequences of them,
// the result family last.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/inference/driver.h"
#include "components/translator/inference/messages.h"
#include "components/translator/inference/signatures.h"
#include "shared/exceptions.h"

namespace tarnwick::py_bindings {

namespace inf = tarnwick::translator::inference;
namespace dm = tarnwick::datamodel;

namespace {

// Gives the bare class name for error messages, for instance "int" for 3 and "NoneType" for None.
std::string type_name_of(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

// The reference is not const because the inference driver fills in the caller's own set.
dm::LocalFeatures &lf_ref(py::handle obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " + type_name_of(obj));
  return *obj.cast<dm::LocalFeatures *>();
}

// A family as its name: a member (a str equal to its name) or a plain name.
std::string family_name(py::handle obj) {
  if (!py::isinstance<py::str>(obj))
    throw shared::TypeError("a type family must be a DataTypeEnum, not " + type_name_of(obj));
  return obj.cast<std::string>();
}

// Two steps in a fixed order: family_name first makes sure that the object is text, then the name
// is looked up among the enum members. A number therefore fails with the TypeError above and never
// gets to the lookup.
shared::DataTypeEnum family(py::handle obj) { return shared::enum_lookup<shared::DataTypeEnum>(family_name(obj)); }

std::vector<dm::Signature> signatures_arg(py::handle obj) {
  // A str is itself iterable and would be read as a sequence of single letters, so it is refused
  // by name here, and again for each signature in the loop.
  if (py::isinstance<py::str>(obj) || !py::isinstance<py::iterable>(obj))
    throw shared::TypeError("signatures must be a list of tuples, not " + type_name_of(obj));
  std::vector<dm::Signature> out;
  for (py::handle sig : obj) {
    if (py::isinstance<py::str>(sig) || !py::isinstance<py::iterable>(sig))
      throw shared::TypeError("a signature must be a tuple of DataTypeEnum, not " + type_name_of(sig));
    dm::Signature s;
    // The order of members must be kept, because the last one is the result family: a signature of
    // three members describes two parameters and a result. An empty tuple gives an empty
    // signature.
    for (py::handle member : sig) s.push_back(family(member));
    out.push_back(std::move(s));
  }
  return out;
}

// Returns pairs in a vector and not a map, so the dict's insertion order survives. A search for
// the first mismatch and a message that lists parameters both need that order. Keys and values
// must both be text; the values stay names here and are not yet looked up as families.
std::vector<std::pair<std::string, std::string>> type_dict_arg(py::handle obj) {
  if (!py::isinstance<py::dict>(obj))
    throw shared::TypeError("param_types_dict must be a dict, not " + type_name_of(obj));
  std::vector<std::pair<std::string, std::string>> out;
  for (auto [k, v] : obj.cast<py::dict>()) out.emplace_back(family_name(k), family_name(v));
  return out;
}

}  // namespace

TW_PY_BINDING(components_inference, 70) {
  py::module_ mod = submodule(m, "components.translator.inference");

  mod.def(
      "compute_local_features_with_inferred_attributes",
      [](py::object feature_names, py::object local_features, py::object follow_feature_literals) {
        if (!py::isinstance<py::list>(feature_names))
          throw shared::TypeError("feature_names must be a list, not " + type_name_of(feature_names));
        std::vector<std::string> names;
        for (py::handle n : feature_names) {
          // Tested one by one so that the error names the type of the offending member, as with
          // ["a", 3], which reports int.
          if (!py::isinstance<py::str>(n))
            throw shared::TypeError("feature_names must hold str, not " + type_name_of(n));
          names.push_back(n.cast<std::string>());
        }
        // Truthiness is not enough here: 0, 1 and None are refused, and only True or False get
        // through.
        if (!py::isinstance<py::bool_>(follow_feature_literals))
          throw shared::TypeError("follow_feature_literals must be bool, not " + type_name_of(follow_feature_literals));
        // Changes the given feature set in place. The names, the flag and the set are checked
        // before the engine is entered, so a wrong argument type leaves the set as it was.
        inf::compute_local_features_with_inferred_attributes(names, lf_ref(local_features),
                                                             follow_feature_literals.cast<bool>());
        // Gives back the very object that was passed in, so the result and the argument are one
        // and the same set on the Python side.
        return local_features;
      },
      py::arg("feature_names"), py::arg("local_features"), py::arg("follow_feature_literals"));

  mod.def(
      "match_signature",
      [](const std::string &function, py::object param_types, py::object signatures) -> std::optional<std::string> {
        std::vector<std::string> names;
        // Looser than the signatures: a parameter type that is not text is turned into text with
        // str() instead of being refused, so 3 is compared as "3". No enum lookup is made for
        // these names in the binding.
        for (py::handle t : param_types) names.push_back(py::isinstance<py::str>(t) ? t.cast<std::string>()
                                                                                   : std::string(py::str(t)));
        // No match comes back as an empty optional, which pybind11 turns into None.
        return inf::match_signature(function, names, signatures_arg(signatures));
      },
      py::arg("function"), py::arg("param_types"), py::arg("signatures"));

  mod.def(
      "find_first_mismatching_param",
      [](py::object param_types_dict, py::object signatures) {
        return inf::find_first_mismatching_param(type_dict_arg(param_types_dict), signatures_arg(signatures));
      },
      py::arg("param_types_dict"), py::arg("signatures"));

  mod.def(
      "format_type_error_message",
      [](const std::string &function, const std::string &feature_name, py::object param_types_dict,
         py::object feature, py::object local_features) {
        inf::CallTypeMap call;
        // Only the second member of each pair is a family and is looked up in the enum. The first
        // is the parameter's label and stays text, in the order of the dict.
        for (const auto &[position, name] : type_dict_arg(param_types_dict))
          call.emplace_back(position, shared::enum_lookup<shared::DataTypeEnum>(name));
        // Holds a share in the feature for the length of the call, as the formatter gets only a
        // raw pointer. With None it stays empty and f.get() is null.
        std::shared_ptr<dm::Feature> f;
        if (!feature.is_none()) {
          if (!py::isinstance<dm::Feature>(feature))
            throw shared::TypeError("feature must be a Feature, not " + type_name_of(feature));
          f = feature.cast<std::shared_ptr<dm::Feature>>();
        }
        // None means no feature set and becomes null; any other object must be a LocalFeatures.
        const dm::LocalFeatures *lf = local_features.is_none() ? nullptr : &lf_ref(local_features);
        return inf::format_type_error_message(function, feature_name, call, f.get(), lf);
      },
      py::arg("function"), py::arg("feature_name"), py::arg("param_types_dict"), py::arg("feature") = py::none(),
      py::arg("local_features") = py::none());
}

}  // namespace tarnwick::py_bindings
