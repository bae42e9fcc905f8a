// Python bindings of expressions, features and local feature sets:
// tarnwick._engine.datamodel.expr_and_features.classes.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/record.h"
#include "datamodel_common.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;

namespace {

// Reads a type argument in three forms: None gives a null pointer, a Type is shared as it is, and
// a DataTypeEnum member is turned into a type through its name. Anything that is none of these
// raises ValueError from enum_arg.
dm::TypePtr type_arg(const py::handle &obj) {
  if (obj.is_none()) return nullptr;
  if (py::isinstance<dm::Type>(obj)) return obj.cast<dm::TypePtr>();
  auto family = enum_arg<shared::DataTypeEnum>(obj, "DataTypeEnum");
  return dm::type_family_to_type(shared::enum_name(family));
}

// Returns a borrowed pointer, null for None. It stays valid as long as the caller holds the Python
// object, which the lambdas below do for the length of the call.
const dm::LocalFeatures *lf_arg(const py::object &obj) {
  if (obj.is_none()) return nullptr;
  return obj.cast<dm::LocalFeatures *>();
}

// The vector shares the expression nodes with Python instead of cloning them, so setting the type
// of a child later also shows in the parent built from it. Subclasses of Expr are accepted.
std::vector<dm::ExprPtr> expr_list(const py::handle &items) {
  std::vector<dm::ExprPtr> out;
  for (py::handle i : items) out.push_back(i.cast<dm::ExprPtr>());
  return out;
}

// Python guarantees string keys in keyword arguments, so the key cast holds; the values go through
// from_python.
dm::ValueMap kwargs_map(const py::kwargs &kwargs) {
  dm::ValueMap out;
  for (auto [k, v] : kwargs) out.set(k.cast<std::string>(), from_python(v));
  return out;
}

}  // namespace

TW_PY_BINDING(datamodel_exprs, 31) {
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Only dm::AttributeError is caught. Any other exception leaves the translator again, and
      // pybind11 hands it to the next registered one.
      if (p) std::rethrow_exception(p);
    } catch (const dm::AttributeError &e) {
      PyErr_SetString(PyExc_AttributeError, e.what());
    }
  });

  py::module_ mod = submodule(m, "datamodel.expr_and_features.classes");
  // pybind11 needs a base class registered before its subclasses, so HostObject must already be
  // bound when this runs, and Expr has to precede the classes below. Each uses a shared_ptr holder
  // like its base.
  py::class_<dm::Expr, shared::HostObject, std::shared_ptr<dm::Expr>>(mod, "Expr")
      .def("get_type", [](const dm::Expr &e, py::object lf) { return e.get_type(lf_arg(lf)); },
           py::arg("local_features") = py::none())
      .def("set_type", &dm::Expr::set_type)
      .def("get_inner_exprs", [](const dm::Expr &e, py::object lf) { return e.get_inner_exprs(lf_arg(lf)); },
           py::arg("local_features") = py::none())
      .def("__bool__", &dm::Expr::truthy)
      .def("__eq__", [](const dm::Expr &a, py::object b) {
        // The isinstance test makes a comparison with None or a foreign object return False
        // instead of raising. The hash below is taken from the repr text, so expressions that
        // compare equal must also have equal reprs to work as dictionary keys.
        return py::isinstance<dm::Expr>(b) && a.equals(*b.cast<dm::ExprPtr>());
      })
      .def("__hash__", [](const dm::Expr &e) { return py::hash(py::str(e.repr())); })
      .def("__deepcopy__", [](const dm::Expr &e, py::object) { return e.clone(); })
      .def_property(
          "type", [](const dm::Expr &e) { return e.type; }, [](dm::Expr &e, py::object t) { e.type = type_arg(t); })
      .def_property(
          "stylistic_details", [](const dm::Expr &e) { return to_python(e.stylistic_details); },
          [](dm::Expr &e, py::object v) { e.stylistic_details = from_python(v); });
  // The arguments are keyword-only. The type may be None, a Type or a DataTypeEnum member, as
  // type_arg allows; the other expression classes follow the same rule.
  py::class_<dm::LiteralExpr, dm::Expr, std::shared_ptr<dm::LiteralExpr>>(mod, "LiteralExpr")
      .def(py::init([](py::object value, py::object type) {
             return std::make_shared<dm::LiteralExpr>(from_python(value), type_arg(type));
           }),
           py::kw_only(), py::arg("value"), py::arg("type") = py::none());
  py::class_<dm::IdentifierExpr, dm::Expr, std::shared_ptr<dm::IdentifierExpr>>(mod, "IdentifierExpr")
      .def(py::init([](std::string value, py::object type) {
             return std::make_shared<dm::IdentifierExpr>(std::move(value), type_arg(type));
           }),
           py::kw_only(), py::arg("value"), py::arg("type") = py::none());
  // The default list is one object shared by all calls. That does no harm because expr_list reads
  // it and fills a new vector.
  py::class_<dm::ArrayExpr, dm::Expr, std::shared_ptr<dm::ArrayExpr>>(mod, "ArrayExpr")
      .def(py::init([](py::object value, py::object type) {
             return std::make_shared<dm::ArrayExpr>(expr_list(value), type_arg(type));
           }),
           py::kw_only(), py::arg("value") = py::list(), py::arg("type") = py::none());
  // Registered as a subclass of ArrayExpr, so isinstance(row, ArrayExpr) is true in Python and
  // code that must tell them apart has to test for RowExpr first.
  py::class_<dm::RowExpr, dm::ArrayExpr, std::shared_ptr<dm::RowExpr>>(mod, "RowExpr")
      .def(py::init([](py::object value, py::object type) {
             return std::make_shared<dm::RowExpr>(expr_list(value), type_arg(type));
           }),
           py::kw_only(), py::arg("value") = py::list(), py::arg("type") = py::none());
  py::class_<dm::EmptyExpr, dm::Expr, std::shared_ptr<dm::EmptyExpr>>(mod, "EmptyExpr")
      .def(py::init([](py::object type) { return std::make_shared<dm::EmptyExpr>(type_arg(type)); }),
           py::kw_only(), py::arg("type") = py::none());

  // The Expression factory: a namespace of static constructors.
  py::object expression = py::module_::import("types").attr("SimpleNamespace")();
  // The functions are attributes of a namespace instance, not of a class, so Python passes no self
  // and calls such as Expression.Empty() work without binding.
  expression.attr("Empty") = py::cpp_function([] { return dm::Expression::Empty(); });
  expression.attr("Identifier") = py::cpp_function([](std::string name) { return dm::Expression::Identifier(name); }, py::arg("name"));
  expression.attr("IdentifierList") = py::cpp_function([](std::vector<std::string> names) { return dm::Expression::IdentifierList(names); });
  expression.attr("Literal") = py::cpp_function(
      [](py::object value, py::object type_) { return dm::Expression::Literal(from_python(value), type_arg(type_)); },
      py::arg("value"), py::arg("type_"));
  expression.attr("LiteralType") = py::cpp_function([](dm::TypePtr t) { return dm::Expression::LiteralType(t); });
  expression.attr("LiteralVarchar") = py::cpp_function([](std::string s) { return dm::Expression::LiteralVarchar(s); });
  expression.attr("LiteralBigint") = py::cpp_function([](int64_t v) { return dm::Expression::LiteralBigint(v); });
  expression.attr("LiteralField") = py::cpp_function([](std::string s) { return dm::Expression::LiteralField(s); });
  expression.attr("LiteralFieldList") = py::cpp_function([](std::vector<std::string> s) { return dm::Expression::LiteralFieldList(s); });
  expression.attr("LiteralFeature") = py::cpp_function([](py::object v) {
    // Accepts a feature or its name. The Feature test comes first because the fallback casts to a
    // string, which a Feature object cannot satisfy.
    if (py::isinstance<dm::Feature>(v)) return dm::Expression::LiteralFeature(v.cast<dm::FeaturePtr>());
    return dm::Expression::LiteralFeature(v.cast<std::string>());
  });
  mod.attr("Expression") = expression;

  // Construction takes any keywords and passes them to set_fields. Since __setattr__ is replaced
  // too, each attribute assignment from Python goes through set_field with a converted value.
  py::class_<dm::Feature, shared::HostObject, std::shared_ptr<dm::Feature>>(mod, "Feature")
      .def(py::init([](py::kwargs kwargs) {
        auto f = std::make_shared<dm::Feature>();
        f->set_fields(kwargs_map(kwargs));
        return f;
      }))
      .def("__setattr__", [](dm::Feature &f, const std::string &name, py::object v) { f.set_field(name, from_python(v)); })
      .def("model_copy",
           [](const dm::Feature &f, py::object update) {
             // A missing update becomes an empty map, so model_copy() without arguments takes the
             // same path as one with changes.
             return f.model_copy(update.is_none() ? dm::ValueMap{} : from_python(update).as_map());
           },
           py::kw_only(), py::arg("update") = py::none())
      .def("model_dump", [](const dm::Feature &f) { return to_python(dm::Value(f.model_dump())); })
      .def_property_readonly_static("model_fields", [](py::object) { return dm::Feature::model_fields(); })
      .def("__eq__", [](const dm::Feature &a, py::object b) {
        // Features compare by identity: two with the same fields are still unequal. The hash is
        // the object's address, which agrees with this and does not change when a field is
        // assigned.
        return py::isinstance<dm::Feature>(b) && &a == b.cast<dm::Feature *>();
      })
      .def("__hash__", [](const dm::Feature &f) { return reinterpret_cast<intptr_t>(&f); });
  mod.def("create_feature_or_raise", [](py::kwargs kwargs) { return dm::create_feature_or_raise(kwargs_map(kwargs)); });
  mod.def("feature_names_to_expr", &dm::feature_names_to_expr);
  mod.def("expr_to_feature_names", &dm::expr_to_feature_names);
  mod.def("deserialize_interval", [](const std::string &t) { return dm::deserialize_interval(t); });
  mod.def("standardize_identifier", [](const std::string &t) { return dm::standardize_identifier(t); });

  // Behaves like a dictionary from name to feature. The features passed in are shared, not cloned,
  // while the dictionary that carried them is not kept.
  py::class_<dm::LocalFeatures, shared::HostObject, std::shared_ptr<dm::LocalFeatures>>(mod, "LocalFeatures")
      .def(py::init([](py::object features) {
             auto lf = std::make_shared<dm::LocalFeatures>();
             if (!features.is_none())
               for (auto [k, v] : features.cast<py::dict>()) lf->set(k.cast<std::string>(), v.cast<dm::FeaturePtr>());
             return lf;
           }),
           py::arg("features") = py::none())
      .def("__contains__", [](const dm::LocalFeatures &lf, const std::string &n) { return lf.contains(n); })
      .def("__getitem__", [](const dm::LocalFeatures &lf, const std::string &n) {
        auto f = lf.get(n);
        // Indexing an absent name raises KeyError, as a dictionary does; get() below returns its
        // default instead.
        if (!f) throw shared::KeyError(n);
        return f;
      })
      .def("__setitem__", &dm::LocalFeatures::set)
      .def("__len__", &dm::LocalFeatures::size)
      .def("__or__", [](const dm::LocalFeatures &a, const dm::LocalFeatures &b) { return a.union_with(b); })
      .def("items", &dm::LocalFeatures::items)
      .def("all_items", &dm::LocalFeatures::all_items)
      .def("keys", &dm::LocalFeatures::keys)
      .def("pop", [](dm::LocalFeatures &lf, const std::string &n, py::object absent) -> py::object {
             // Unlike dict.pop, a missing name does not raise: without a second argument the
             // result is None.
             auto f = lf.pop(n);
             return f ? py::cast(f) : absent;
           },
           py::arg("name"), py::arg("default") = py::none())
      .def("update", [](dm::LocalFeatures &lf, py::object other) {
        // Another feature set is merged natively in one call. Otherwise the argument must be a
        // dictionary, and its entries are set one at a time in its order.
        if (py::isinstance<dm::LocalFeatures>(other)) return lf.update(*other.cast<dm::LocalFeatures *>());
        for (auto [k, v] : other.cast<py::dict>()) lf.set(k.cast<std::string>(), v.cast<dm::FeaturePtr>());
      })
      .def("get", [](const dm::LocalFeatures &lf, const std::string &n, py::object absent) -> py::object {
             auto f = lf.get(n);
             return f ? py::cast(f) : absent;
           },
           py::arg("name"), py::arg("default") = py::none())
      .def("values", [](const dm::LocalFeatures &lf) {
        std::vector<dm::FeaturePtr> out;
        // Built from items(), so the values come in the same order as the pairs.
        for (const auto &[n, f] : lf.items()) out.push_back(f);
        return out;
      })
      .def("__iter__", [](const dm::LocalFeatures &lf) { return py::iter(py::cast(lf.keys())); })
      .def("__deepcopy__", [](const dm::LocalFeatures &lf, py::object) { return lf.clone(); })
      .def("clone", &dm::LocalFeatures::clone)
      .def("subset", &dm::LocalFeatures::subset)
      .def("set_language", [](dm::LocalFeatures &lf, py::object l) { lf.set_language(enum_arg<shared::LanguageEnum>(l, "LanguageEnum")); })
      .def("set_final_nodes", &dm::LocalFeatures::set_final_nodes)
      .def("set_options", &dm::LocalFeatures::set_options)
      .def("set_const_values", [](dm::LocalFeatures &lf, py::object v) { lf.set_const_values(from_python(v)); })
      .def("get_const_values", [](const dm::LocalFeatures &lf) { return to_python(lf.get_const_values()); })
      .def("available_features_named", &dm::LocalFeatures::available_features_named)
      .def("update_feature_property", [](dm::LocalFeatures &lf, const std::string &f, const std::string &field, py::object v) {
        lf.update_feature_property(f, field, from_python(v));
      })
      .def("load_unnamed_features", &dm::LocalFeatures::load_unnamed_features)
      .def("__getattr__", [](dm::LocalFeatures &lf, const std::string &name) -> py::object {
        // Hub operations of other components, then the reflected attributes.
        const auto &ops = dm::local_features_operation_names();
        // Python calls __getattr__ only after normal lookup has failed, so the methods bound above
        // win over an operation of the same name, and an operation wins over a reflected
        // attribute.
        if (std::find(ops.begin(), ops.end(), name) != ops.end()) {
          // The returned function owns a reference to the feature set, so it can be stored and
          // called after the caller has dropped the set itself.
          auto self = lf.shared_from_this();
          return py::cpp_function([self, name](py::args args, py::kwargs kwargs) {
            // Fetching the attribute runs nothing; the operation runs at this call. Positional
            // arguments keep their order and keywords travel as name and value pairs.
            shared::CallArgs call;
            for (py::handle a : args) call.positional.push_back(from_python(a));
            for (auto [k, v] : kwargs) call.keyword.emplace_back(k.cast<std::string>(), from_python(v));
            return to_python(std::static_pointer_cast<dm::LocalFeatures>(self)->call_operation(name, call));
          });
        }
        // A present attribute is returned even if its value is None. An absent one raises
        // AttributeError, which is what hasattr() and getattr() with a default rely on.
        if (auto v = lf.get_attr(name)) return to_python(*v);
        throw py::attribute_error("'LocalFeatures' object has no attribute '" + name + "'");
      });
  mod.def("local_features_to_readable_format",
          [](const dm::LocalFeatures &lf) { return to_python(dm::Value(dm::local_features_to_readable_format(lf))); });
  mod.def("compare_local_features_readable", [](py::object a, py::object b) {
    // Both arguments are mappings in readable form, not LocalFeatures objects, so a feature set
    // has to be passed through local_features_to_readable_format first.
    return to_python(dm::Value(dm::compare_local_features_readable(from_python(a).as_map(), from_python(b).as_map())));
  });
}

}  // namespace tarnwick::py_bindings
