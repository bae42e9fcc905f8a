// Python bindings of the plain records and the registry-row converters:
// datamodel.misc.models (Location), datamodel.misc.QueryAttributes,
// datamodel.permissions.Permission, datamodel.features.models and
// datamodel.features.converters.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "datamodel/features/converters.h"
#include "datamodel/misc/models.h"
#include "datamodel/permissions/permission.h"
#include "datamodel_common.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;

namespace {

// Exposes plain record classes to Python with one common protocol, along with the functions that
// convert features and expressions to and from their stored rows. Keyword arguments become a
// ValueMap of engine values, which fills a record through its create() or set_fields().
// record_protocol then gives each class field assignment, dumping and copying by field name, so
// the bindings do not list the fields. The converters at the end work on these same row classes.
dm::ValueMap kwargs_map(const py::kwargs &kwargs) {
  dm::ValueMap out;
  for (auto [k, v] : kwargs) out.set(k.cast<std::string>(), from_python(v));
  return out;
}

// Keyword construction, field assignment, copies and dumps for a record class.
template <class R, class Cls>
void record_protocol(Cls &cls) {
  // Every attribute assignment on an instance goes to set_field, so the record class decides which
  // names and values are accepted and nothing is stored on the Python side alone.
  cls.def("__setattr__", [](R &r, const std::string &name, py::object v) { r.set_field(name, from_python(v)); })
      .def("model_dump", [](const R &r) { return to_python(dm::Value(r.model_dump())); })
      .def("model_copy",
           [](const R &r, py::object update) {
             auto copy = std::make_shared<R>(r);
             if (!update.is_none()) copy->set_fields(from_python(update).as_map());
             return copy;
           },
           py::kw_only(), py::arg("update") = py::none())
      .def_property_readonly_static("model_fields", [](py::object) { return R::model_fields(); });
}

}  // namespace

TW_PY_BINDING(datamodel_records, 34) {
  py::module_ misc = submodule(m, "datamodel.misc.models");
  py::class_<dm::Location, shared::HostObject, std::shared_ptr<dm::Location>> location(misc, "Location");
  // Both arguments are taken as plain objects and passed through opt_int, so None, which is also
  // the default, means that the coordinate is not set.
  location.def(py::init([](py::object line, py::object column) { return std::make_shared<dm::Location>(opt_int(line), opt_int(column)); }),
               py::kw_only(), py::arg("line") = py::none(), py::arg("column") = py::none())
      .def("__eq__", [](const dm::Location &a, py::object b) { return py::isinstance<dm::Location>(b) && a == *b.cast<dm::Location *>(); });
  // The record type is named explicitly because it cannot be deduced from the pybind11 class
  // object, whose own type is deduced.
  record_protocol<dm::Location>(location);
  misc.def("position_info_to_locations", [](py::tuple p) {
    std::array<std::optional<int64_t>, 4> arr;
    // Missing positions stay empty and items after the fourth are ignored. For example, (3, 7)
    // gives 3, 7, empty, empty.
    for (size_t i = 0; i < 4 && i < p.size(); ++i) arr[i] = opt_int(p[i]);
    return dm::position_info_to_locations(arr);
  });
  misc.def("feature_name_to_location", &dm::feature_name_to_location);
  misc.def("param_name_to_location", &dm::param_name_to_location);

  py::module_ qa = submodule(m, "datamodel.misc.QueryAttributes");
  py::class_<dm::QueryAttributes, shared::HostObject, std::shared_ptr<dm::QueryAttributes>> query_attributes(qa, "QueryAttributes");
  // QueryAttributes and Permission are built by their own create(), which receives the whole map
  // at once, so any handling of missing or unknown names rests with it.
  query_attributes.def(py::init([](py::kwargs kw) { return dm::QueryAttributes::create(kwargs_map(kw)); }));
  record_protocol<dm::QueryAttributes>(query_attributes);

  py::module_ perm = submodule(m, "datamodel.permissions.Permission");
  py::class_<dm::Permission, shared::HostObject, std::shared_ptr<dm::Permission>> permission(perm, "Permission");
  permission.def(py::init([](py::kwargs kw) { return dm::Permission::create(kwargs_map(kw)); }));
  record_protocol<dm::Permission>(permission);

  py::module_ models = submodule(m, "datamodel.features.models");
  py::class_<dm::SQLMFeature, shared::HostObject, std::shared_ptr<dm::SQLMFeature>> row(models, "SQLMFeature");
  row.def(py::init([](py::kwargs kw) {
    auto r = std::make_shared<dm::SQLMFeature>();
    // Rows start from a default-constructed object and take only the fields that were passed, so
    // the others keep their C++ defaults.
    r->set_fields(kwargs_map(kw));
    return r;
  }));
  record_protocol<dm::SQLMFeature>(row);
  // Set on the class object, not on an instance, so it does not pass through the __setattr__
  // defined by record_protocol.
  row.attr("__tablename__") = dm::SQLMFeature::kTableName;
  py::class_<dm::SQLMFeatureComputed, shared::HostObject, std::shared_ptr<dm::SQLMFeatureComputed>> computed(models, "SQLMFeatureComputed");
  computed.def(py::init([](py::kwargs kw) {
    auto r = std::make_shared<dm::SQLMFeatureComputed>();
    r->set_fields(kwargs_map(kw));
    return r;
  }));
  record_protocol<dm::SQLMFeatureComputed>(computed);
  computed.attr("__tablename__") = dm::SQLMFeatureComputed::kTableName;

  py::module_ conv = submodule(m, "datamodel.features.converters");
  conv.def("expr_to_dict", [](py::object e) { return to_python(dm::Value(dm::expr_to_dict(from_python(e)))); }, py::arg("expr"));
  conv.def("dict_to_expr", [](py::object d) { return dm::dict_to_expr(from_python(d)); }, py::arg("expr_as_dict"));
  conv.def("params_expr_to_params_dict", [](py::object params) {
    // None is answered with an empty dict before the cast to a dict, which would reject it.
    if (params.is_none()) return py::dict();
    dm::ExprMap m;
    // The values must already be expression objects, since nothing is parsed here and any other
    // type fails the cast.
    for (auto [k, v] : params.cast<py::dict>()) m.set(k.cast<std::string>(), v.cast<dm::ExprPtr>());
    // The map is passed by address and lives only for this call. The final cast gives both returns
    // the same type, which the lambda's deduced return type requires.
    return to_python(dm::Value(dm::params_expr_to_params_dict(&m))).cast<py::dict>();
  }, py::arg("params"));
  conv.def("params_dict_to_params_expr", [](py::object params) {
    py::dict out;
    // The reverse direction takes plain data through from_python and returns a new dict of
    // expression objects under the same keys.
    for (const auto &[k, e] : dm::params_dict_to_params_expr(from_python(params))) out[py::str(k)] = py::cast(e);
    return out;
  }, py::arg("params"));
  // A feature is split over two rows, and both are needed to rebuild it.
  conv.def("SQLMFeature_to_Feature", [](const dm::SQLMFeature &r, const dm::SQLMFeatureComputed &c) { return dm::SQLMFeature_to_Feature(r, c); },
           py::arg("sqlm_feature"), py::arg("sqlm_feature_computed"));
  conv.def("Feature_to_SQLMFeature", [](const dm::Feature &f) { return dm::Feature_to_SQLMFeature(f); }, py::arg("feature"));
  // The computed row needs the local feature set as well as the feature, while the row from
  // Feature_to_SQLMFeature is built from the feature alone.
  conv.def("Feature_to_SQLMFeatureComputed",
           [](const dm::Feature &f, const dm::LocalFeatures &lf) { return dm::Feature_to_SQLMFeatureComputed(f, lf); },
           py::arg("feature"), py::arg("local_features"));
  conv.def("_is_input_feature", &dm::is_input_feature, py::arg("dep_name"), py::arg("local_features"));
}

}  // namespace tarnwick::py_bindings
