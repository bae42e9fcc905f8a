// Python bindings of the documentation records, examples and display order:
// tarnwick._engine.datamodel.functions.metadata, .example and .ordering.
// Records are read-only from Python (assigning a field raises
// AttributeError) and check their field kinds when built (TypeError).
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/functions/ordering.h"
#include "datamodel_common.h"
#include "datamodel_docs.h"

namespace tarnwick::py_bindings {

namespace dm = tarnwick::datamodel;

namespace {

// Python source run inside the metadata module to create real enum classes there. The converters
// below match members by name, so each name must equal what tag_name or family_name returns in
// C++. The __str__ override makes str() of a family give its value, "numeric", in place of the
// qualified member name.
const char *kEnumsSource = R"(
import enum
class Tag(enum.Enum):
    SKIP_SLT_GENERATION = enum.auto()
    SKIP_DOC_GENERATION = enum.auto()
    SKIP_HOMEPAGE = enum.auto()

class DocGenericTypeFamily(str, enum.Enum):
    NUMERIC = "numeric"
    COMPARABLE = "comparable"
    ANY = "any"
    CUSTOM = "custom"

    def __str__(self):
        return self.value

GenericVar = str
TypeExpr = object
)";

// A borrowed handle: the module lives in sys.modules for the life of the
// interpreter, and a static owner would release it after finalization.
py::handle &metadata_module() {
  // Null until the binding function assigns it through the returned reference, so the tag and
  // family converters can run only after that assignment.
  static py::handle mod;
  return mod;
}

// Maps a Python Tag member to the native tag by its name. The isinstance test comes first because
// the name attribute is read next, and other objects may have one too.
dm::Tag tag_from(py::handle obj) {
  py::object cls = metadata_module().attr("Tag");
  if (!py::isinstance(obj, cls)) throw shared::TypeError("tags must hold Tag members, got " + std::string(py::str(py::type::of(obj).attr("__name__"))));
  std::string name = py::str(obj.attr("name"));
  // The numbers from enum.auto() play no part in the match, so the Python members and the native
  // tags may be declared in different orders.
  for (dm::Tag t : dm::all_tags())
    if (dm::tag_name(t) == name) return t;
  // Reached when the Python class has a member whose name matches none of the native tags, which
  // means the two lists have drifted apart.
  throw shared::TypeError("unknown tag " + name);
}

// Maps a family member by name, not by value: DocGenericTypeFamily.ANY is matched through "ANY",
// although its value is "any". The plain string "any" compares equal to that member but fails the
// isinstance test and raises TypeError.
dm::DocGenericTypeFamily family_from(py::handle obj) {
  py::object cls = metadata_module().attr("DocGenericTypeFamily");
  if (!py::isinstance(obj, cls)) throw shared::TypeError("family must be a DocGenericTypeFamily");
  std::string name = py::str(obj.attr("name"));
  // The families are listed by hand, so a new one has to be added here as well as in the Python
  // source above, or it ends in the unknown family error.
  for (auto f : {dm::DocGenericTypeFamily::NUMERIC, dm::DocGenericTypeFamily::COMPARABLE, dm::DocGenericTypeFamily::ANY,
                 dm::DocGenericTypeFamily::CUSTOM})
    if (dm::family_name(f) == name) return f;
  throw shared::TypeError("unknown family " + name);
}

// The inverse of family_from. It fetches the member from the Python class, so callers get the enum
// singleton and can compare it with "is". A name missing from that class raises AttributeError.
py::object family_to_python(dm::DocGenericTypeFamily f) {
  return metadata_module().attr("DocGenericTypeFamily").attr(py::str(dm::family_name(f)));
}

// Reads a list or tuple of strings and names the field when the container is of another kind. An
// element that cannot convert to a string fails in the cast below, with pybind11's cast_error
// instead of this TypeError.
std::vector<std::string> text_list(py::handle obj, const char *field) {
  if (!py::isinstance<py::list>(obj) && !py::isinstance<py::tuple>(obj))
    throw shared::TypeError(std::string(field) + " must be a list, got " + std::string(py::str(py::type::of(obj).attr("__name__"))));
  return obj.cast<std::vector<std::string>>();
}

// Reads a list or tuple of bound records into a vector. T must be a class registered with
// pybind11, since both the isinstance test and the cast depend on that registration.
template <class T>
std::vector<T> record_list(py::handle obj, const char *field) {
  if (!py::isinstance<py::list>(obj) && !py::isinstance<py::tuple>(obj))
    throw shared::TypeError(std::string(field) + " must be a list, got " + std::string(py::str(py::type::of(obj).attr("__name__"))));
  std::vector<T> out;
  for (py::handle i : obj) {
    // Testing before the cast turns a wrong element, None included, into a TypeError that names
    // the field. The cast then copies the record, so the vector does not depend on the Python
    // object staying alive.
    if (!py::isinstance<T>(i)) throw shared::TypeError(std::string(field) + " holds a value of the wrong kind");
    out.push_back(i.cast<T>());
  }
  return out;
}

// Keeps unset and empty apart: an unset optional becomes None, while a set but empty string stays
// an empty str.
py::object opt_text(const std::optional<std::string> &s) { return s ? py::object(py::str(*s)) : py::none(); }

}  // namespace

// Takes any iterable, not just a list, and keeps its order. The two record kinds may be mixed;
// anything else raises TypeError at the first such element, and the items gathered so far are
// dropped.
std::vector<dm::ExampleItem> example_items_from_python(py::handle obj) {
  std::vector<dm::ExampleItem> out;
  for (py::handle i : obj) {
    if (py::isinstance<dm::Example>(i)) out.emplace_back(i.cast<dm::Example>());
    else if (py::isinstance<dm::ExamplesLabel>(i)) out.emplace_back(i.cast<dm::ExamplesLabel>());
    else throw shared::TypeError("examples must hold Example and ExamplesLabel records");
  }
  return out;
}

py::list example_items_to_python(const std::vector<dm::ExampleItem> &items) {
  py::list out;
  for (const auto &i : items) {
    // The variant is tested for Example first, and std::get on the other branch relies on
    // ExamplesLabel being the sole alternative left. A third alternative would throw
    // bad_variant_access here.
    if (const auto *e = std::get_if<dm::Example>(&i)) out.append(py::cast(*e));
    else out.append(py::cast(std::get<dm::ExamplesLabel>(i)));
  }
  return out;
}

// Order matters inside this function: the metadata module handle is set, then the enum source is
// executed, then the family descriptions are built from the resulting classes.
TW_PY_BINDING(datamodel_docs, 32) {
  py::module_ ex = submodule(m, "datamodel.functions.example");
  // No constructor is bound, so Python code obtains an Example through the example() function
  // below. Defining __eq__ without __hash__ makes pybind11 set the hash to None, so these records
  // cannot be set members or dictionary keys.
  py::class_<dm::Example>(ex, "Example")
      .def_property_readonly("call", [](const dm::Example &e) { return e.call; })
      .def_property_readonly("cvx", [](const dm::Example &e) { return e.cvx; })
      .def_property_readonly("out", [](const dm::Example &e) {
        // The output is a tuple of three: text, type and precision, with None for a missing type
        // or precision. Presence is what is tested, so a precision of 0 comes out as 0 and not as
        // None.
        return py::make_tuple(e.out.text, e.out.type ? to_python(shared::enum_value(*e.out.type)) : py::none(),
                              e.out.precision ? py::object(py::int_(*e.out.precision)) : py::none());
      })
      .def_property_readonly("note", [](const dm::Example &e) { return e.note; })
      .def_property_readonly("restrictions", [](const dm::Example &e) {
        py::list out;
        for (auto r : e.restrictions) out.append(to_python(shared::enum_value(r)));
        return out;
      })
      .def("__eq__", [](const dm::Example &a, py::object b) { return py::isinstance<dm::Example>(b) && a == b.cast<dm::Example>(); });
  py::class_<dm::ExamplesLabel>(ex, "ExamplesLabel")
      .def(py::init([](std::string name) { return dm::ExamplesLabel{std::move(name)}; }), py::arg("name"))
      .def_property_readonly("name", [](const dm::ExamplesLabel &l) { return l.name; })
      .def("__eq__", [](const dm::ExamplesLabel &a, py::object b) {
        return py::isinstance<dm::ExamplesLabel>(b) && a == b.cast<dm::ExamplesLabel>();
      });
  ex.def(
      "example",
      [](std::string call, std::string cvx, py::object out, std::string note, py::object restrictions) {
        // Checked before conversion because from_python yields a general value, whereas the output
        // is taken as either bare text or a tuple.
        if (!py::isinstance<py::str>(out) && !py::isinstance<py::tuple>(out))
          throw shared::TypeError("out must be a str or a tuple");
        // The optional separates two cases: None leaves it unset, while an empty list gives a set
        // optional holding no restrictions. Both reach dm::example as different arguments.
        std::optional<std::vector<shared::RestrictionEnum>> r;
        if (!restrictions.is_none()) {
          if (!py::isinstance<py::list>(restrictions)) throw shared::TypeError("restrictions must be a list");
          r.emplace();
          // Each element goes through enum_arg, so one that does not convert raises ValueError
          // with its repr and no example is built.
          for (py::handle i : restrictions) r->push_back(enum_arg<shared::RestrictionEnum>(i, "RestrictionEnum"));
        }
        return dm::example(call, cvx, from_python(out), note, r);
      },
      py::arg("call"), py::arg("cvx"), py::arg("out"), py::arg("note"), py::arg("restrictions") = py::none());
  ex.def("examples_label", [](std::string name) { return dm::examples_label(name); }, py::arg("name") = "");

  py::module_ md = submodule(m, "datamodel.functions.metadata");
  // Must come before the family descriptions are filled in, because family_to_python reads the
  // enum class through this handle.
  metadata_module() = md.ptr();
  // Using the module's own dictionary as globals makes the classes and aliases attributes of the
  // module, which is where the converters look them up.
  py::exec(kEnumsSource, md.attr("__dict__"));
  py::dict descriptions;
  // Keys are the enum members just created, not their names, so Python code can index the
  // dictionary with a family.
  for (const auto &[f, text] : dm::family_descriptions()) descriptions[family_to_python(f)] = py::str(text);
  md.attr("_FAMILY_DESCRIPTIONS") = descriptions;

  // Strings and flags are checked by pybind11's argument conversion, so name=1 raises TypeError
  // before the lambda runs. The C++ parameter is called def because default is a keyword; Python
  // still sees "default".
  py::class_<dm::DocParam>(md, "DocParam")
      .def(py::init([](std::string name, std::string type, std::string description, bool optional, std::optional<std::string> def) {
             return dm::DocParam{std::move(name), std::move(type), std::move(description), optional, std::move(def)};
           }),
           py::arg("name"), py::arg("type"), py::arg("description"), py::arg("optional") = false, py::arg("default") = py::none())
      .def_property_readonly("name", [](const dm::DocParam &p) { return p.name; })
      .def_property_readonly("type", [](const dm::DocParam &p) { return p.type; })
      .def_property_readonly("description", [](const dm::DocParam &p) { return p.description; })
      .def_property_readonly("optional", [](const dm::DocParam &p) { return p.optional; })
      .def_property_readonly("default", [](const dm::DocParam &p) { return opt_text(p.default_value); })
      .def("__eq__", [](const dm::DocParam &a, py::object b) { return py::isinstance<dm::DocParam>(b) && a == b.cast<dm::DocParam>(); });
  py::class_<dm::DocReturn>(md, "DocReturn")
      .def(py::init([](std::string type, std::string description) { return dm::DocReturn{std::move(type), std::move(description)}; }),
           py::arg("type"), py::arg("description"))
      .def_property_readonly("type", [](const dm::DocReturn &r) { return r.type; })
      .def_property_readonly("description", [](const dm::DocReturn &r) { return r.description; })
      .def("__eq__", [](const dm::DocReturn &a, py::object b) { return py::isinstance<dm::DocReturn>(b) && a == b.cast<dm::DocReturn>(); });
  // The family and the custom types arrive as plain objects and are converted by hand, since
  // neither is a type pybind11 converts here by itself.
  py::class_<dm::DocGenericType>(md, "DocGenericType")
      .def(py::init([](std::string name, py::object family, py::object custom_types, std::optional<std::string> description) {
             std::vector<shared::DataTypeEnum> custom;
             // Runs for each family, not just CUSTOM. With the default empty tuple the loop does
             // nothing and the vector stays empty.
             for (py::handle c : custom_types) custom.push_back(enum_arg<shared::DataTypeEnum>(c, "DataTypeEnum"));
             return dm::DocGenericType{std::move(name), family_from(family), std::move(custom), std::move(description)};
           }),
           py::arg("name"), py::arg("family"), py::arg("custom_types") = py::tuple(), py::arg("description") = py::none())
      .def_property_readonly("name", [](const dm::DocGenericType &g) { return g.name; })
      .def_property_readonly("family", [](const dm::DocGenericType &g) { return family_to_python(g.family); })
      .def_property_readonly("custom_types", [](const dm::DocGenericType &g) {
        // A list is filled and then frozen into a tuple, so a caller cannot change the record
        // through the value it reads.
        py::list out;
        for (auto t : g.custom_types) out.append(to_python(shared::enum_value(t)));
        return py::tuple(out);
      })
      .def_property_readonly("description", [](const dm::DocGenericType &g) { return opt_text(g.description); })
      .def("display", &dm::DocGenericType::display);
  // Each field is keyword-only and may be left out. The arguments come in as plain objects so that
  // None can mean "not given" and leave the default of the record in place.
  py::class_<dm::DocSignature>(md, "DocSignature")
      .def(py::init([](py::object label, py::object parameters, py::object return_type, py::object generics_types,
                       py::object sig_notes, py::object category, py::object description, py::object display_order,
                       py::object notes, py::object see_also, py::object examples) {
             dm::DocSignature s;
             s.label = opt_str(label);
             // Goes through record_list, so a dictionary, a generator or a list holding something
             // other than DocParam raises a TypeError that names "parameters".
             if (!parameters.is_none()) s.parameters = record_list<dm::DocParam>(parameters, "parameters");
             // A single record has no wrapper check like the lists have; a value of another type
             // fails in the cast.
             if (!return_type.is_none()) s.return_type = return_type.cast<dm::DocReturn>();
             if (!generics_types.is_none()) s.generics_types = record_list<dm::DocGenericType>(generics_types, "generics_types");
             s.sig_notes = opt_str(sig_notes);
             s.category = opt_enum_arg<shared::FunctionCategoryEnum>(category, "FunctionCategoryEnum");
             s.description = opt_str(description);
             s.display_order = opt_int(display_order);
             s.notes = opt_str(notes);
             // An empty list is different from None: see_also=[] stores a set but empty vector and
             // reads back as (), while see_also=None reads back as None.
             if (!see_also.is_none()) s.see_also = text_list(see_also, "see_also");
             if (!examples.is_none()) s.examples = example_items_from_python(examples);
             return s;
           }),
           py::kw_only(), py::arg("label") = py::none(), py::arg("parameters") = py::none(), py::arg("return_type") = py::none(),
           py::arg("generics_types") = py::none(), py::arg("sig_notes") = py::none(), py::arg("category") = py::none(),
           py::arg("description") = py::none(), py::arg("display_order") = py::none(), py::arg("notes") = py::none(),
           py::arg("see_also") = py::none(), py::arg("examples") = py::none())
      .def_property_readonly("label", [](const dm::DocSignature &s) { return opt_text(s.label); })
      .def_property_readonly("parameters", [](const dm::DocSignature &s) { return s.parameters; })
      .def_property_readonly("return_type", [](const dm::DocSignature &s) { return s.return_type; })
      .def_property_readonly("generics_types", [](const dm::DocSignature &s) { return s.generics_types; })
      .def_property_readonly("sig_notes", [](const dm::DocSignature &s) { return opt_text(s.sig_notes); })
      .def_property_readonly("category", [](const dm::DocSignature &s) {
        return s.category ? to_python(shared::enum_value(*s.category)) : py::none();
      })
      .def_property_readonly("description", [](const dm::DocSignature &s) { return opt_text(s.description); })
      .def_property_readonly("display_order", [](const dm::DocSignature &s) { return s.display_order; })
      .def_property_readonly("notes", [](const dm::DocSignature &s) { return opt_text(s.notes); })
      .def_property_readonly("see_also", [](const dm::DocSignature &s) -> py::object {
        // The vector first becomes a list and then a tuple. The py::object wrapper gives both
        // branches of the conditional a common type.
        return s.see_also ? py::object(py::tuple(py::cast(*s.see_also))) : py::none();
      })
      .def_property_readonly("examples", [](const dm::DocSignature &s) -> py::object {
        // Builds a new list on each read, so appending to it does not alter the signature.
        return s.examples ? py::object(example_items_to_python(*s.examples)) : py::none();
      })
      .def("__eq__", [](const dm::DocSignature &a, py::object b) { return py::isinstance<dm::DocSignature>(b) && a == b.cast<dm::DocSignature>(); });

  // Fills the fields that function and operator documents have in common. The args parameter is
  // generic so that one lambda serves both Args types, and the create lambdas capture it by value
  // because this local is gone when Python calls them.
  auto common_doc_args = [](auto &args, py::object description, py::object display_order, py::object signatures,
                            py::object notes, py::object see_also) {
    args.description = opt_str(description);
    if (!display_order.is_none()) {
      // In Python bool is a subclass of int, so True would pass the first test and be stored as 1;
      // the second test refuses it. A float such as 1.0 fails the first test.
      if (!py::isinstance<py::int_>(display_order) || py::isinstance<py::bool_>(display_order))
        throw shared::TypeError("display_order must be int");
      args.display_order = display_order.cast<int64_t>();
    }
    if (!signatures.is_none()) args.signatures = record_list<dm::DocSignature>(signatures, "signatures");
    args.notes = opt_str(notes);
    if (!see_also.is_none()) args.see_also = text_list(see_also, "see_also");
  };
  // Instances come from create(), as no constructor is bound. The shared_ptr holder lets Python
  // and C++ own the same document.
  py::class_<dm::FunctionDoc, std::shared_ptr<dm::FunctionDoc>>(md, "FunctionDoc")
      .def_static(
          "create",
          [common_doc_args](py::object description, py::object display_order, py::object tags, py::object signatures,
                            py::object notes, py::object see_also) {
            dm::FunctionDoc::Args args;
            common_doc_args(args, description, display_order, signatures, notes, see_also);
            if (!tags.is_none()) {
              // Lists and tuples are refused. Each member is then converted by tag_from, so a
              // single foreign element raises TypeError and no document is made.
              if (!py::isinstance<py::set>(tags) && !py::isinstance<py::frozenset>(tags))
                throw shared::TypeError("tags must be union[set, frozenset], got " + std::string(py::str(py::type::of(tags).attr("__name__"))));
              for (py::handle t : tags) args.tags.insert(tag_from(t));
            }
            // create returns a pointer to const, but the class is registered with a non-const
            // holder. Casting const away keeps the document unchanged because every property bound
            // here is read-only.
            return std::const_pointer_cast<dm::FunctionDoc>(dm::FunctionDoc::create(std::move(args)));
          },
          py::kw_only(), py::arg("description") = py::none(), py::arg("display_order") = py::none(), py::arg("tags") = py::none(),
          py::arg("signatures") = py::none(), py::arg("notes") = py::none(), py::arg("see_also") = py::none())
      .def_property_readonly("description", [](const dm::FunctionDoc &d) { return opt_text(d.description); })
      .def_property_readonly("display_order", [](const dm::FunctionDoc &d) { return d.display_order; })
      .def_property_readonly("tags", [](const dm::FunctionDoc &d) {
        // Native tags are turned back into Tag members by name, gathered in a mutable set and
        // frozen at the end, since a frozenset cannot be filled step by step.
        py::set out;
        for (auto t : d.tags) out.add(metadata_module().attr("Tag").attr(py::str(dm::tag_name(t))));
        return py::frozenset(out);
      })
      .def_property_readonly("signatures", [](const dm::FunctionDoc &d) { return py::tuple(py::cast(d.signatures)); })
      .def_property_readonly("notes", [](const dm::FunctionDoc &d) { return opt_text(d.notes); })
      .def_property_readonly("see_also", [](const dm::FunctionDoc &d) { return py::tuple(py::cast(d.see_also)); })
      .def("__eq__", [](const dm::FunctionDoc &a, py::object b) { return py::isinstance<dm::FunctionDoc>(b) && a == *b.cast<dm::FunctionDoc *>(); });
  // Has a railroad diagram where FunctionDoc has tags. No __eq__ is bound, so two operator
  // documents with the same content still compare unequal in Python.
  py::class_<dm::OperatorDoc, std::shared_ptr<dm::OperatorDoc>>(md, "OperatorDoc")
      .def_static(
          "create",
          [common_doc_args](py::object description, py::object display_order, py::object railroad_diagram,
                            py::object signatures, py::object notes, py::object see_also) {
            dm::OperatorDoc::Args args;
            common_doc_args(args, description, display_order, signatures, notes, see_also);
            args.railroad_diagram = opt_str(railroad_diagram);
            return std::const_pointer_cast<dm::OperatorDoc>(dm::OperatorDoc::create(std::move(args)));
          },
          py::kw_only(), py::arg("description") = py::none(), py::arg("display_order") = py::none(),
          py::arg("railroad_diagram") = py::none(), py::arg("signatures") = py::none(), py::arg("notes") = py::none(),
          py::arg("see_also") = py::none())
      .def_property_readonly("description", [](const dm::OperatorDoc &d) { return opt_text(d.description); })
      .def_property_readonly("display_order", [](const dm::OperatorDoc &d) { return d.display_order; })
      .def_property_readonly("railroad_diagram", [](const dm::OperatorDoc &d) { return opt_text(d.railroad_diagram); })
      .def_property_readonly("signatures", [](const dm::OperatorDoc &d) { return py::tuple(py::cast(d.signatures)); })
      .def_property_readonly("notes", [](const dm::OperatorDoc &d) { return opt_text(d.notes); })
      .def_property_readonly("see_also", [](const dm::OperatorDoc &d) { return py::tuple(py::cast(d.see_also)); });

  // The element takes one of three forms: another ArrayType, a DataTypeEnum member or a string.
  // Nesting goes through a shared pointer, so an array of arrays is a chain of these records.
  py::class_<dm::DocArrayType>(md, "ArrayType")
      .def(py::init([](py::object element) {
        if (py::isinstance<dm::DocArrayType>(element))
          return dm::DocArrayType{std::make_shared<const dm::DocArrayType>(element.cast<dm::DocArrayType>())};
        // Has to come before the string cast, or a member that is also a str would be stored as
        // plain text.
        if (py::type::of(element).attr("__name__").cast<std::string>() == "DataTypeEnum")
          return dm::DocArrayType{enum_arg<shared::DataTypeEnum>(element, "DataTypeEnum")};
        return dm::DocArrayType{element.cast<std::string>()};
      }), py::arg("element"))
      .def("__str__", &dm::DocArrayType::str);
  // Stricter than the ArrayType constructor, which accepts text. For array("x") the type name is
  // "str", so it raises TypeError; a DataTypeEnum member passes even if it is a str as well.
  md.def("array", [md](py::object element) {
    py::object cls = md.attr("ArrayType");
    bool is_member = py::type::of(element).attr("__name__").cast<std::string>() == "DataTypeEnum";
    if (py::isinstance<py::str>(element) && !is_member)
      throw shared::TypeError("Cannot create ArrayType with plain str element: " + std::string(py::str(py::repr(element))));
    // Calls the Python class, so the element is sorted into its form by the constructor above and
    // not a second time here.
    return cls(element);
  });
  py::class_<dm::FunctionArgument>(md, "FunctionArgument")
      .def_property_readonly("name", [](const dm::FunctionArgument &a) { return a.name; })
      .def_property_readonly("description", [](const dm::FunctionArgument &a) { return a.description; })
      .def_property_readonly("optional", [](const dm::FunctionArgument &a) { return a.optional; })
      .def_property_readonly("default", [](const dm::FunctionArgument &a) { return opt_text(a.default_value); })
      .def_property_readonly("type", [](const dm::FunctionArgument &a) { return opt_text(a.type); });
  // The argument must be a real tuple, or pybind11 raises TypeError; it is then read as a list of
  // values.
  md.def("_parse_argument", [](py::tuple t) { return dm::parse_argument(from_python(t).as_list()); });

  py::module_ ord = submodule(m, "datamodel.functions.ordering");
  // Checks the type name first, so a bare value or a member of another enumeration is refused
  // before enum_arg tries to convert it. The ordering functions below share this check.
  auto category = [](py::handle obj) {
    if (py::type::of(obj).attr("__name__").cast<std::string>() != "FunctionCategoryEnum")
      throw shared::TypeError("expected a FunctionCategoryEnum member");
    return enum_arg<shared::FunctionCategoryEnum>(obj, "FunctionCategoryEnum");
  };
  ord.def("get_display_order", [] {
    py::list out;
    for (auto c : dm::get_display_order()) out.append(to_python(shared::enum_value(c)));
    return out;
  });
  ord.def("get_member_display_order", [category](py::object c) { return dm::get_member_display_order(category(c)); });
  ord.def("get_category_display_order", [category](py::object c) { return dm::get_category_display_order(category(c)); });
  ord.def("get_subcategory_display_order", [category](py::object c, py::object sub) {
    // None for the subcategory becomes an empty optional. Unlike the category, the subcategory is
    // converted by enum_arg alone, which raises ValueError on failure.
    return dm::get_subcategory_display_order(category(c), opt_enum_arg<shared::FunctionSubcategoryEnum>(sub, "FunctionSubcategoryEnum"));
  });
}

}  // namespace tarnwick::py_bindings
