// tarnwick._engine.shared.enums: the engine's enumerations as Python string
// enumerations (a member is a str equal to its name, prints as
// "LanguageEnum.DUCKDB", reprs as "<LanguageEnum.DUCKDB: 'DUCKDB'>"), built
// from the C++ member tables so that both sides always agree, with the
// operations some enumerations add calling the C++ implementations.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "shared/enums.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

// `_generate_next_value_` makes each value equal its member name when an enumeration is built from
// a list of names. `from_string` passes its own class name to the C++ `_from_string`, so a Python
// class must be named exactly as its C++ descriptor. `has_value` compares with ==, so a plain
// string equal to a value counts.
constexpr const char *kBaseSource = R"PY(
import enum as _enum


class BetterEnum(str, _enum.Enum):
    """String enumeration whose values are the members' names."""

    @staticmethod
    def _generate_next_value_(name, start, count, last_values):
        return name

    @classmethod
    def has_value(cls, value):
        return any(value == m.value for m in cls)

    @classmethod
    def from_string(cls, enum_str):
        return cls[_from_string(cls.__name__, enum_str)]
)PY";

// Maps a Python member to its C++ counterpart through the value, which equals the name:
// LanguageEnum.DUCKDB gives "DUCKDB", and that text is looked up in the C++ table.
template <class E>
E member(py::handle obj) {
  return shared::enum_lookup<E>(py::str(obj.attr("value")).cast<std::string>());
}

// The reverse direction: indexing the registered class by name returns the existing member, so
// identity comparisons in Python hold. The class must be registered before this is called.
template <class E>
py::object to_py(E e) {
  return python_enum_class(shared::EnumTraits<E>::name)[py::str(std::string(shared::enum_name(e)))];
}

// Members are strings too, so the str test alone cannot tell them from plain text; the `_value_`
// attribute that Enum members carry does. Text is looked up as it is, anything else through its
// `value`.
template <class E>
E member_arg(py::handle obj) {
  // Plain name strings stand for members, as members equal their names.
  return shared::enum_lookup<E>(py::isinstance<py::str>(obj) && !py::hasattr(obj, "_value_")
                                    ? obj.cast<std::string>()
                                    : py::str(obj.attr("value")).cast<std::string>());
}

// A function that binds as a method when set on a class.
template <class F, class... Extra>
py::object method(F &&f, const Extra &...extra) {
  // A bare cpp_function is a builtin, which Python does not bind to the instance on attribute
  // access, so `self` would be missing. The instance method wrapper supplies it.
  // PyInstanceMethod_New returns a new reference, hence the steal.
  py::cpp_function fn(std::forward<F>(f), extra...);
  return py::reinterpret_steal<py::object>(PyInstanceMethod_New(fn.ptr()));
}

// Attaches the operations to finished classes, so they are plain attributes and do not become
// enumeration members. The classes are fetched from the module, so they must have been created
// first.
void add_operations(py::module_ &mod) {
  using shared::DataTypeEnum;
  using shared::FeatureStatusEnum;
  using shared::FunctionCategoryEnum;
  using shared::LanguageEnum;
  py::object status = mod.attr("FeatureStatusEnum");
  // `self` is a member by construction and goes through member(), while the other status may also
  // be given as a name string and goes through member_arg().
  py::setattr(status, "is_greater_than", method([](py::handle self, py::handle other) {
                return shared::is_greater_than(member<FeatureStatusEnum>(self), member_arg<FeatureStatusEnum>(other));
              }, py::arg("self"), py::arg("other_status")));
  py::setattr(status, "is_mutable", method([](py::handle self) {
                return shared::is_mutable(member<FeatureStatusEnum>(self));
              }));
  py::setattr(status, "is_transition_allowed", method([](py::handle self, py::handle other) {
                return shared::is_transition_allowed(member<FeatureStatusEnum>(self),
                                                     member_arg<FeatureStatusEnum>(other));
              }, py::arg("self"), py::arg("new_status")));
  py::setattr(status, "required_fields", method([](py::handle self) {
                return shared::required_fields(member<FeatureStatusEnum>(self));
              }));

  py::object language = mod.attr("LanguageEnum");
  py::setattr(language, "get_sqlglot_name", method([](py::handle self) {
                return shared::get_sqlglot_name(member<LanguageEnum>(self));
              }));

  py::object builtins = py::module_::import("builtins");
  // Python's property passes the instance to its getter explicitly, so these functions do not need
  // the method() wrapper.
  py::object property = builtins.attr("property");
  py::object category = mod.attr("FunctionCategoryEnum");
  py::setattr(category, "category_name", property(py::cpp_function([](py::handle self) {
                return shared::category_name(member<FunctionCategoryEnum>(self));
              })));
  py::setattr(category, "subcategory_name", property(py::cpp_function([](py::handle self) {
                return shared::subcategory_name(member<FunctionCategoryEnum>(self));
              })));

  py::object types = mod.attr("DataTypeEnum");
  // Needed for the functions below that take no `self`; they can then be called on the class or on
  // a member alike.
  py::object staticmethod = builtins.attr("staticmethod");
  py::setattr(types, "display_name", property(py::cpp_function([](py::handle self) {
                return shared::display_name(member<DataTypeEnum>(self));
              })));
  py::setattr(types, "subset", staticmethod(py::cpp_function([](const std::string &name) {
                py::list out;
                // Keeps the order in which the C++ side lists the types, and hands out members
                // rather than strings.
                for (DataTypeEnum t : shared::data_type_subset(name)) out.append(to_py(t));
                return out;
              }, py::arg("name"))));
  py::setattr(types, "all_types_to_typelists", staticmethod(py::cpp_function([] {
                py::dict out;
                for (auto [e, l] : shared::all_types_to_typelists()) out[to_py(e)] = to_py(l);
                return out;
              })));
  py::setattr(types, "type_to_typelist", staticmethod(py::cpp_function([](py::handle t) {
                // Accepts a member or its name, and returns a member in both cases.
                return to_py(shared::type_to_typelist(member_arg<DataTypeEnum>(t)));
              }, py::arg("type_"))));
  py::setattr(types, "typelist_to_type", staticmethod(py::cpp_function([](py::handle t) {
                return to_py(shared::typelist_to_type(member_arg<DataTypeEnum>(t)));
              }, py::arg("type_"))));
}

}  // namespace

TW_PY_BINDING(shared_enums, 11) {
  py::module_ mod = submodule(m, "shared.enums");
  // Finds the descriptor by class name, lets it parse the text to an index, and returns the member
  // name at that index, which `from_string` uses to pick the member.
  mod.def("_from_string", [](const std::string &enum_name, const std::string &text) {
    std::string out;
    bool found = false;
    shared::for_each_enum_descriptor([&](const shared::EnumDescriptor &d) {
      // The iteration has no early stop, so the flag makes the remaining descriptors do nothing
      // once one has matched.
      if (found || d.name != enum_name) return;
      out = std::string(d.member(d.index_from_string(text)));
      found = true;
    });
    // Reached for an unknown enumeration name.
    if (!found) throw shared::KeyError(enum_name);
    return out;
  });
  // Run in the module's dict so that `from_string` finds `_from_string` there as a global.
  py::exec(kBaseSource, mod.attr("__dict__"));
  py::object base = mod.attr("BetterEnum");
  // A second reference is created and released without a matching decrement, so the class stays
  // alive for the whole process while `base` keeps its own reference.
  python_classes().better_enum = py::object(base).release();
  std::string module_name = py::cast<std::string>(mod.attr("__name__"));
  shared::for_each_enum_descriptor([&](const shared::EnumDescriptor &d) {
    py::list names;
    // Names are added in table order, so iterating the Python class follows the C++ order.
    for (size_t i = 0; i < d.size; ++i) names.append(std::string(d.member(i)));
    // Calling a memberless Enum class with a name and a list creates a new subclass. The module is
    // passed explicitly because Enum would otherwise infer it from the calling frame, and pickling
    // relies on it.
    py::object cls = base(std::string(d.name), names, py::arg("module") = module_name);
    mod.attr(std::string(d.name).c_str()) = cls;
    // Makes the class available to python_enum_class(), which to_py() and other bindings use.
    register_python_enum_class(std::string(d.name), cls);
  });
  add_operations(mod);
}

}  // namespace tarnwick::py_bindings
