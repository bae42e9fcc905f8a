// Python bindings of the VARIANT, macro, UDF and prepared-statement rewrites
// (tarnwick._engine.components.translator.rewrites.rewrite_variants): the
// serialized texts with the scoped expression catalog, node names, array
// rewriting, the four rewrites, and the host-side JSON helpers
// MyJSONEncoder and convert_dict_keys (tuple keys and numpy values exist
// only on the host side).
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "datamodel_common.h"
#include "shared_value.h"
#include "components/translator/rewrites/rewrite_variant_calls.h"
#include "components/translator/rewrites/rewrite_variants.h"
#include "components/translator/rewrites/variant_declutter.h"
#include "components/translator/rewrites/variant_naming.h"
#include "components/translator/rewrites/variant_serialization.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"

namespace tarnwick::py_bindings {

namespace rw = tarnwick::translator::rewrites;
namespace dm = tarnwick::datamodel;

namespace {

// The bare class name without its module, as used in error messages and in the JSON fallback.
std::string type_name_of(py::handle obj) { return py::str(py::type::handle_of(obj).attr("__name__")); }

// Returns the host's own object, not a copy, so that a rewrite is seen from Python afterwards. The
// reference is good while the Python object lives, which the running call ensures by holding it as
// an argument. The type test also stops None, which the pointer cast would turn into a null
// pointer.
dm::LocalFeatures &lf_ref(py::handle obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " + type_name_of(obj));
  return *obj.cast<dm::LocalFeatures *>();
}

// Copies a dict of str to str in the dict's order. A key or value that does not convert to a
// string makes the cast throw.
rw::ContextMap context_arg(py::handle obj) {
  rw::ContextMap out;
  for (auto [k, v] : obj.cast<py::dict>()) out.set(k.cast<std::string>(), v.cast<std::string>());
  return out;
}

// A Python-side catalog: `with expr_catalog():` opens one on this thread.
class CatalogContext {
 public:
  void enter() {
    // One object holds at most one scope. After exit the same object may be entered again.
    if (scope_) throw shared::ValueError("expr_catalog() is already entered");
    scope_ = std::make_unique<rw::ExprCatalogScope>();
  }
  // Does nothing when no scope is open, so a second exit is harmless.
  void exit() { scope_.reset(); }
  // Outside the with block there is no catalog to ask, so the length is 0, also right after
  // leaving it.
  size_t size() const { return scope_ ? scope_->catalog().size() : 0; }

 private:
  // Null means "not entered". If the object is destroyed while entered, the scope closes with it.
  std::unique_ptr<rw::ExprCatalogScope> scope_;
};

// The hook of MyJSONEncoder.default: the first rule that gives a value
// decides; a TypeError on the way gives the class name.
py::object json_default(py::object encoder, py::object o) {
  // Kept for the life of the process: a static py::object would be released
  // after the interpreter has shut down.
  static const py::handle json_encoder = py::object(py::module_::import("json").attr("JSONEncoder")).release();
  static const py::handle datetime = py::module_::import("datetime").release();
  try {
    // A set has no order, so the items come out as Python happens to iterate them; nothing is
    // sorted here.
    if (py::isinstance<py::set>(o) || py::isinstance<py::frozenset>(o)) return py::list(o);
    if (py::hasattr(o, "to_dict")) return o.attr("to_dict")();
    // datetime is a subclass of date, so this one test catches both.
    if (py::isinstance(o, datetime.attr("date"))) {
      const std::string text = py::str(o.attr("strftime")("%Y-%m-%dT%H:%M:%S.%f"));
      // %f writes six digits, of which the last three are cut, not rounded:
      // "2024-05-06T07:08:09.123987" becomes "2024-05-06T07:08:09.123Z". A plain date has no clock
      // time and ends in "T00:00:00.000Z".
      return py::str(text.substr(0, text.size() >= 3 ? text.size() - 3 : 0) + "Z");
    }
    // Must come before the __index__ test: numpy arrays have both attributes, and turning a longer
    // array into an int would fail. Numpy scalars take this branch too.
    if (py::hasattr(o, "tolist")) return o.attr("tolist")();
    if (py::hasattr(o, "__index__") && !py::isinstance<py::bool_>(o)) return py::int_(o);
    // The base method raises TypeError for what it cannot encode, which leads straight to the
    // handler below.
    return json_encoder.attr("default")(encoder, o);
  } catch (py::error_already_set &e) {
    // Just TypeError is turned into the class name, so object() is written as "object". This
    // includes a TypeError raised inside to_dict or tolist; other exceptions go on to the host.
    if (!e.matches(PyExc_TypeError)) throw;
    return py::str(py::type::handle_of(o).attr("__name__"));
  }
}

// Rebuilds dicts and lists at every depth and leaves the input as it was. Other values, tuples and
// sets among them, are returned as the same object and not searched for dicts inside.
py::object convert_dict_keys(py::handle obj) {
  if (py::isinstance<py::dict>(obj)) {
    py::dict out;
    for (auto [k, v] : obj.cast<py::dict>()) {
      py::object key = py::reinterpret_borrow<py::object>(k);
      // JSON has no tuple keys, so (1, 2) becomes "(1, 2)". If the dict also holds that very
      // string as a key, the entry that comes later in the dict wins.
      if (py::isinstance<py::tuple>(key)) key = py::str(key);
      out[key] = convert_dict_keys(v);
    }
    return out;
  }
  if (py::isinstance<py::list>(obj)) {
    py::list out;
    for (py::handle item : obj) out.append(convert_dict_keys(item));
    return out;
  }
  return py::reinterpret_borrow<py::object>(obj);
}

constexpr const char *kEncoderSource = R"py(
import json as _json

class MyJSONEncoder(_json.JSONEncoder):
    """JSON encoder for sets, records with to_dict, dates and numpy values."""

    def default(self, o):
        return _json_default(self, o)
)py";

}  // namespace

TW_PY_BINDING(translator_rewrite_variants, 76) {
  py::module_ mod = submodule(m, "components.translator.rewrites.rewrite_variants");

  // Entering returns the object itself, so in "with expr_catalog() as c" the call len(c) reads the
  // live count. Leaving returns False, so an exception raised in the block is not swallowed.
  py::class_<CatalogContext>(mod, "expr_catalog")
      .def(py::init<>())
      .def("__enter__", [](CatalogContext &c) { c.enter(); return &c; }, py::return_value_policy::reference)
      .def("__exit__", [](CatalogContext &c, py::args) { c.exit(); return false; })
      .def("__len__", &CatalogContext::size);

  mod.def("hash_str", [](const std::string &s) { return shared::hash_str(s); }, py::arg("string"));
  mod.def(
      "serialize_expr",
      [](py::object expr, py::object local_features) {
        // Tested by hand so that a wrong argument raises the engine's own exception, with the
        // value's repr and class, before any cast is tried.
        if (!py::isinstance<dm::Expr>(expr))
          throw shared::ApplicationException("EXPR-NOT-AN-EXPR", "Expected an expression, got " +
                                                                     py::repr(expr).cast<std::string>() + " of type " +
                                                                     type_name_of(expr));
        return rw::serialize_expr(expr.cast<dm::ExprPtr>(), lf_ref(local_features));
      },
      py::arg("expr"), py::arg("local_features"));
  mod.def(
      "deserialize_expr",
      [](const std::string &data, py::object local_features) { return rw::deserialize_expr(data, lf_ref(local_features)); },
      py::arg("data"), py::arg("local_features"));
  mod.def(
      "feature_obj_to_dict",
      [](py::object feature, py::object local_features) {
        return to_python(shared::Value(rw::feature_record_to_value(
            rw::feature_obj_to_dict(*feature.cast<dm::FeaturePtr>(), lf_ref(local_features)))));
      },
      py::arg("feature_obj"), py::arg("local_features"));
  mod.def(
      "deserialize_params",
      [](const std::string &function, const std::vector<std::string> &params, py::object local_features) {
        py::dict out;
        for (const auto &[k, e] : rw::deserialize_params(function, params, lf_ref(local_features))) out[py::str(k)] = e;
        return out;
      },
      py::arg("function"), py::arg("params_list"), py::arg("local_features"));
  mod.def("is_serialized_array", [](const std::string &s) { return rw::is_serialized_array(s); }, py::arg("node"));
  mod.def("extract_string_from_json_list_of_one", &rw::extract_string_from_json_list_of_one, py::arg("input_str"));
  mod.def(
      "extract_ref_type_and_value",
      [](const std::string &s) -> py::tuple {
        auto parts = rw::extract_ref_type_and_value(s);
        // Input that does not parse gives three Nones and not a single None, so a host can always
        // unpack three values.
        if (!parts) return py::make_tuple(py::none(), py::none(), py::none());
        return py::make_tuple(std::get<0>(*parts), std::get<1>(*parts), std::get<2>(*parts));
      },
      py::arg("input_string"));
  mod.def("_generate_formula", [](py::dict info) {
    rw::NodeRecord r;
    r.function = info["function"].cast<std::string>();
    // Read for INPUT nodes alone, so other nodes may leave the key out. A missing "function", or a
    // missing "original_name" on an INPUT node, raises KeyError.
    if (r.function == "INPUT") r.original_name = info["original_name"].cast<std::string>();
    return rw::generate_formula(r);
  });

  mod.def("sanitize_replacement_name", [](const std::string &s) { return rw::sanitize_replacement_name(s); });
  mod.def(
      "create_unique_node_name",
      [](const std::string &base, py::dict replacements) {
        // The engine sees a copy of replacements, so the new name is not entered in the host's
        // dict; a caller that wants the next name to differ must add it.
        return rw::create_unique_node_name(base, context_arg(replacements));
      },
      py::arg("base_name"), py::arg("replacements"));
  mod.def("reverse_mapping", [](py::dict canonical) {
    dm::OrderedMap<std::string> in;
    for (auto [k, v] : canonical) in.set(k.cast<std::string>(), v.cast<std::string>());
    py::dict out;
    for (const auto &[k, ids] : rw::reverse_mapping(in)) out[py::str(k)] = py::cast(ids);
    return out;
  });
  mod.def("filter_out_duplicates", [](py::dict hash_map) {
    dm::OrderedMap<rw::NameSet> in;
    for (auto [k, v] : hash_map) {
      rw::NameSet names;
      for (py::handle n : v) names.insert(n.cast<std::string>());
      in.set(k.cast<std::string>(), std::move(names));
    }
    // The engine's answer serves only to choose keys. The output takes the host's own value
    // objects in the order of hash_map, so the sets are not rebuilt.
    const auto kept = rw::filter_out_duplicates(in);
    py::dict out;
    for (auto [k, v] : hash_map)
      if (kept.contains(k.cast<std::string>())) out[k] = v;
    return out;
  });
  mod.def("get_identifiers_from_array", &rw::get_identifiers_from_array, py::arg("array_str"));
  mod.def(
      "apply_replacements_to_array",
      [](const std::string &array_str, py::dict replacements) {
        return rw::apply_replacements_to_array(array_str, context_arg(replacements));
      },
      py::arg("array_str"), py::arg("replacements"));

  using Rewrite = void (*)(dm::LocalFeatures &);
  // Binds four functions of one signature. Each edits the given LocalFeatures in place and returns
  // None. The function pointer is captured by value, since the lambdas outlive the loop.
  for (auto [name, rewrite] : std::initializer_list<std::pair<const char *, Rewrite>>{
           {"rewrite_prepared_statements", &rw::rewrite_prepared_statements},
           {"rewrite_macros", &rw::rewrite_macros},
           {"rewrite_udfs", &rw::rewrite_udfs},
           {"rewrite_variants", &rw::rewrite_variants}})
    mod.def(name, [rewrite](py::object local_features) { rewrite(lf_ref(local_features)); }, py::arg("local_features"));
  mod.def("_generate_new_feature_name", &rw::generate_new_feature_name, py::arg("feature_name"), py::arg("rewrite_id"));

  mod.def("_json_default", &json_default);
  mod.def("convert_dict_keys", &convert_dict_keys, py::arg("obj"));
  // Runs in the module's own dict, which makes MyJSONEncoder an attribute of the module and lets
  // its default method find _json_default as a global. Under a separate dict that lookup would
  // fail at the first value needing the hook.
  py::exec(kEncoderSource, mod.attr("__dict__"));
}

}  // namespace tarnwick::py_bindings
