// Python bindings of tarnwick._engine.components.translator.namespaces: the
// records FeatureSpec and NamespaceContext, NamespaceResolver and the two
// factories. Lists cross the boundary as copies; namespace entries of two
// items come back as tuples.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/namespaces.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace tr = tarnwick::translator;
using shared::Value;

namespace {

// Goes by length alone: ["a", "b"] becomes ("a", "b"), while a list of one or three items stays a
// list. Python never finds a tuple equal to a list, so a host that compares entries depends on
// this rule.
py::object entry_to_python(const Value &entry) {
  if (entry.is_list() && entry.as_list().size() == 2)
    return py::make_tuple(to_python(entry.as_list()[0]), to_python(entry.as_list()[1]));
  return to_python(entry);
}

// A list of namespace entries, pairs as tuples; anything else as it is.
py::object entries_to_python(const Value &entries) {
  // Lets a field that holds something other than a list, such as an unset value, be read without
  // an error.
  if (!entries.is_list()) return to_python(entries);
  py::list out;
  // Only the entries of the outer list are turned into tuples. A list nested inside an entry goes
  // through plain to_python.
  for (const Value &e : entries.as_list()) out.append(entry_to_python(e));
  return out;
}

// Takes any Python iterable and walks it once, so a generator works but is used up. No items gives
// an empty vector. The records are copied, so the resolver works on a snapshot and the host's
// FeatureSpec objects are not touched.
std::vector<tr::FeatureSpec> specs_arg(const py::handle &features) {
  std::vector<tr::FeatureSpec> specs;
  for (py::handle item : features) {
    // Checked ahead of the cast so that a wrong item, None included, gives a TypeError naming its
    // class and not pybind11's general cast error.
    if (!py::isinstance<tr::FeatureSpec>(item))
      throw shared::TypeError("features must hold FeatureSpec records, not " +
                              py::type::handle_of(item).attr("__name__").cast<std::string>());
    specs.push_back(item.cast<const tr::FeatureSpec &>());
  }
  return specs;
}

// The reference points into v, so v must outlive its use. The callers here read it while the
// converted map is still held in a local.
const std::string &text_arg(const Value &v, const char *what) {
  if (const std::string *s = v.string_like()) return *s;
  throw shared::TypeError(std::string(what) + " must be str");
}

// Converts a dict of names to absolute names and throws at the first value that is not a string.
// The result is built in a local, so a setter that assigns it changes nothing when the input is
// bad.
tr::NamespaceResolver::Resolved resolved_arg(const py::handle &mapping) {
  // Held in a local because the loop below reads keys and values by reference out of this Value.
  Value v = from_python(mapping);
  if (!v.is_map()) throw shared::TypeError("resolved names must be a dict");
  tr::NamespaceResolver::Resolved out;
  for (const auto &[k, value] : v.as_map()) out.set(k, text_arg(value, "an absolute name"));
  return out;
}

// Gives the host a separate dict; later changes to it do not reach the resolver.
py::dict resolved_to_python(const tr::NamespaceResolver::Resolved &resolved) {
  py::dict out;
  for (const auto &[name, absolute] : resolved) out[py::str(name)] = py::str(absolute);
  return out;
}

// Binds one Value member as a read and write property. The member pointer is captured by value
// because the lambdas live on after this function returns. The getter converts at each read, so a
// host changes a field by assigning it, not by editing what it read.
template <class R, class Field>
void value_field(py::class_<R, std::shared_ptr<R>> &cls, const char *name, Field R::*field) {
  cls.def_property(
      name, [field](const R &r) { return to_python(r.*field); },
      [field](R &r, py::object v) { r.*field = from_python(v); });
}

// Like value_field, but the getter hands out pairs as tuples. The setter needs no counterpart: it
// stores what from_python makes of the value.
void entries_field(py::class_<tr::NamespaceContext, std::shared_ptr<tr::NamespaceContext>> &cls, const char *name,
                   Value tr::NamespaceContext::*field) {
  cls.def_property(
      name, [field](const tr::NamespaceContext &c) { return entries_to_python(c.*field); },
      [field](tr::NamespaceContext &c, py::object v) { c.*field = from_python(v); });
}

}  // namespace

TW_PY_BINDING(translator_namespaces, 80) {
  py::module_ mod = submodule(m, "components.translator.namespaces");
  // The logger takes its name from the submodule's own __name__, so the usual logging
  // configuration by module path applies to it.
  mod.attr("logger") = py::module_::import("logging").attr("getLogger")(mod.attr("__name__"));

  py::class_<tr::FeatureSpec, std::shared_ptr<tr::FeatureSpec>> spec(mod, "FeatureSpec");
  // The five values are stored as from_python gives them, with no type check at this point. The
  // factory returns a shared_ptr because that is the holder type the class is registered with; the
  // two must agree.
  spec.def(py::init([](py::object name, py::object is_returned, py::object statement_id, py::object multistatement_id,
                       py::object is_with_feature) {
             return std::make_shared<tr::FeatureSpec>(tr::FeatureSpec{from_python(name), from_python(is_returned),
                                                                      from_python(statement_id),
                                                                      from_python(multistatement_id),
                                                                      from_python(is_with_feature)});
           }),
           py::arg("name"), py::arg("is_returned"), py::arg("statement_id"), py::arg("multistatement_id"),
           py::arg("is_with_feature") = false);
  value_field(spec, "name", &tr::FeatureSpec::name);
  value_field(spec, "is_returned", &tr::FeatureSpec::is_returned);
  value_field(spec, "statement_id", &tr::FeatureSpec::statement_id);
  value_field(spec, "multistatement_id", &tr::FeatureSpec::multistatement_id);
  value_field(spec, "is_with_feature", &tr::FeatureSpec::is_with_feature);
  spec.def("__eq__", [](const tr::FeatureSpec &a, py::object b) -> py::object {
        // NotImplemented lets Python try the other operand and then fall back to identity, so
        // comparing a spec with a string gives False and no error.
        if (!py::isinstance<tr::FeatureSpec>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(a == b.cast<const tr::FeatureSpec &>());
      })
      .def("__repr__", [](py::object self) {
        // Reads the fields back through the Python attributes, so the text shows what a host would
        // see. The separator is empty for i = 0, which gives "FeatureSpec(name=...,
        // is_returned=...". A new field must be bound as a property and added to this array, and
        // the loop bound raised with it.
        std::string out = "FeatureSpec(";
        const char *fields[] = {"name", "is_returned", "statement_id", "multistatement_id", "is_with_feature"};
        for (size_t i = 0; i < 5; ++i)
          out += std::string(i ? ", " : "") + fields[i] + "=" + py::repr(self.attr(fields[i])).cast<std::string>();
        return out + ")";
      });
  // Equality depends on fields that can be assigned later, so a hash could go stale inside a set
  // or dict. With None here, hashing a spec raises TypeError.
  spec.attr("__hash__") = py::none();

  py::class_<tr::NamespaceContext, std::shared_ptr<tr::NamespaceContext>> context(mod, "NamespaceContext");
  // Unlike FeatureSpec, no argument has a default: a host must name all three, and pass None
  // itself where there is nothing to give.
  context.def(py::init([](py::object ns_use, py::object ns_create_in, py::object ns_from) {
                return std::make_shared<tr::NamespaceContext>(
                    tr::NamespaceContext{from_python(ns_use), from_python(ns_create_in), from_python(ns_from)});
              }),
              py::arg("ns_use"), py::arg("ns_create_in"), py::arg("ns_from"));
  entries_field(context, "ns_use", &tr::NamespaceContext::ns_use);
  entries_field(context, "ns_from", &tr::NamespaceContext::ns_from);
  // Bound apart from the other two because it is not read as a list of entries: a two-item value
  // here is not turned into a tuple.
  context.def_property(
      "ns_create_in", [](const tr::NamespaceContext &c) { return to_python(c.ns_create_in); },
      [](tr::NamespaceContext &c, py::object v) { c.ns_create_in = from_python(v); });
  context
      .def("get_all_namespaces", [](const tr::NamespaceContext &c) { return entries_to_python(c.get_all_namespaces()); })
      .def("validate_single_unnamed", &tr::NamespaceContext::validate_single_unnamed)
      .def("validate_namespace_names", &tr::NamespaceContext::validate_namespace_names)
      .def("get_unnamed_namespace", [](const tr::NamespaceContext &c) { return to_python(c.get_unnamed_namespace()); })
      .def("get_alias_mapping", [](const tr::NamespaceContext &c) { return to_python(Value(c.get_alias_mapping())); })
      .def("__eq__",
           [](const tr::NamespaceContext &a, py::object b) -> py::object {
             // Same rule as for FeatureSpec: a foreign type leaves the decision to Python.
             if (!py::isinstance<tr::NamespaceContext>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(a == b.cast<const tr::NamespaceContext &>());
           })
      .def("__repr__", [](py::object self) {
        std::string out = "NamespaceContext(";
        const char *fields[] = {"ns_use", "ns_create_in", "ns_from"};
        for (size_t i = 0; i < 3; ++i)
          out += std::string(i ? ", " : "") + fields[i] + "=" + py::repr(self.attr(fields[i])).cast<std::string>();
        return out + ")";
      });
  // A context is mutable and compared by value, so it is kept out of sets and dict keys as well.
  context.attr("__hash__") = py::none();

  // The resolver carries state between calls in the three properties below. Each read builds new
  // dicts and each write replaces the whole member, so r.absolute_feature_mapping["a"] = "b"
  // changes just a temporary; a host has to read the dict, edit it and assign it back.
  py::class_<tr::NamespaceResolver, std::shared_ptr<tr::NamespaceResolver>> resolver(mod, "NamespaceResolver");
  resolver.def(py::init([] { return std::make_shared<tr::NamespaceResolver>(); }))
      .def_property(
          "multistatement_use",
          [](const tr::NamespaceResolver &r) {
            py::dict out;
            for (const auto &[id, entries] : r.multistatement_use) out[py::str(id)] = entries_to_python(entries);
            return out;
          },
          [](tr::NamespaceResolver &r, py::dict v) {
            // The signature admits only a dict, so the map is used without a test. The local keeps
            // the converted value alive while as_map is read.
            Value map = from_python(v);
            r.multistatement_use = map.as_map();
          })
      .def_property(
          "absolute_feature_mapping",
          [](const tr::NamespaceResolver &r) { return resolved_to_python(r.absolute_feature_mapping); },
          [](tr::NamespaceResolver &r, py::dict v) { r.absolute_feature_mapping = resolved_arg(v); })
      .def_property(
          "defined_features",
          [](const tr::NamespaceResolver &r) {
            py::dict out;
            // Every block becomes one dict entry from its id to a set of names, so the order of
            // names within a block is not visible to Python. The converted id serves as a dict key
            // and must therefore be hashable.
            for (const auto &block : r.defined_features.blocks()) {
              py::set names;
              for (const auto &name : block.names) names.add(py::str(name));
              out[to_python(block.id)] = names;
            }
            return out;
          },
          [](tr::NamespaceResolver &r, py::dict v) {
            // Filled on the side and moved in at the end, so a name that is not a string raises
            // while the resolver still has its old blocks.
            tr::DefinedFeatures defined;
            for (auto [id, names] : v) {
              Value block = from_python(id);
              // Runs once per name, so a block given with an empty set makes no call and leaves no
              // entry.
              for (py::handle name : names) defined.add(block, name.cast<std::string>());
            }
            r.defined_features = std::move(defined);
          })
      .def("add_absolute_feature", &tr::NamespaceResolver::add_absolute_feature, py::arg("feature_name"),
           py::arg("absolute_name"))
      .def(
          "resolve_features",
          [](tr::NamespaceResolver &r, py::object features, const tr::NamespaceContext &ctx) {
            // The specs are converted before the resolver is entered, so a bad item in features
            // leaves its state alone. The resolver is taken non-const here, so a call may change
            // what later calls see.
            return resolved_to_python(r.resolve_features(specs_arg(features), ctx));
          },
          py::arg("features"), py::arg("context"))
      .def(
          "_all_returned_features_local",
          [](const tr::NamespaceResolver &r, py::object features, py::object resolved) {
            return r._all_returned_features_local(specs_arg(features), resolved_arg(resolved));
          },
          py::arg("features"), py::arg("resolved"))
      .def(
          "_validate_input",
          [](tr::NamespaceResolver &r, py::object features, const tr::NamespaceContext &ctx) {
            r._validate_input(specs_arg(features), ctx);
          },
          py::arg("features"), py::arg("context"))
      .def("_is_already_qualified",
           [](const tr::NamespaceResolver &, const std::string &name) { return tr::NamespaceResolver::_is_already_qualified(name); },
           py::arg("feature_name"))
      .def("_is_aliased_reference",
           [](const tr::NamespaceResolver &, const std::string &name) { return tr::NamespaceResolver::_is_aliased_reference(name); },
           py::arg("feature_name"))
      .def(
          "_resolve_alias",
          [](const tr::NamespaceResolver &, const std::string &name, py::object alias_mapping) {
            // Kept in a local because as_map below is read from it during the call.
            Value mapping = from_python(alias_mapping);
            if (!mapping.is_map()) throw shared::TypeError("alias_mapping must be a dict");
            // Calls a static function. The binding still takes a resolver and ignores it, so that
            // Python can call it as an ordinary method; the other helpers whose first parameter
            // has no name work the same way.
            return tr::NamespaceResolver::_resolve_alias(name, mapping.as_map());
          },
          py::arg("feature_name"), py::arg("alias_mapping"))
      .def(
          "_resolve_remaining_feature",
          [](const tr::NamespaceResolver &r, const std::string &name, py::object unnamed_namespace,
             py::object already_resolved) {
            // The resolver is const here: the names settled so far come in as an argument and are
            // not taken from the caller's dict by reference.
            return r._resolve_remaining_feature(name, from_python(unnamed_namespace), resolved_arg(already_resolved));
          },
          py::arg("feature_name"), py::arg("unnamed_namespace"), py::arg("already_resolved"))
      .def(
          "set_multistatement_use",
          [](tr::NamespaceResolver &r, const std::string &id, py::object use_mappings) {
            r.set_multistatement_use(id, from_python(use_mappings));
          },
          py::arg("multistatement_id"), py::arg("use_mappings"))
      .def(
          "flatten_multistatement",
          [](const tr::NamespaceResolver &r, py::object statements) {
            // Works on a const resolver, so flattening cannot assign its members. The host gets a
            // converted result and not the objects it passed in.
            return to_python(r.flatten_multistatement(from_python(statements)));
          },
          py::arg("statements"))
      .def("_is_start_transaction",
           [](const tr::NamespaceResolver &, py::object s) { return tr::NamespaceResolver::_is_start_transaction(from_python(s)); },
           py::arg("statement"))
      .def("_is_commit_transaction",
           [](const tr::NamespaceResolver &, py::object s) { return tr::NamespaceResolver::_is_commit_transaction(from_python(s)); },
           py::arg("statement"))
      .def("_merge_transaction_statements",
           [](const tr::NamespaceResolver &, py::object s) {
             return to_python(tr::NamespaceResolver::_merge_transaction_statements(from_python(s)));
           },
           py::arg("statements"))
      .def("_extract_all_features_from_statements",
           [](const tr::NamespaceResolver &, py::object s) {
             return to_python(tr::NamespaceResolver::_extract_all_features_from_statements(from_python(s)));
           },
           py::arg("statements"));

  mod.def(
      "create_namespace_context_from_antlr",
      [](py::object use_mappings, py::object create_in_namespace, py::object from_mappings) {
        // Wraps the result in the shared_ptr holder the class was registered with, like the
        // constructor does.
        return std::make_shared<tr::NamespaceContext>(tr::create_namespace_context_from_antlr(
            from_python(use_mappings), from_python(create_in_namespace), from_python(from_mappings)));
      },
      py::arg("use_mappings"), py::arg("create_in_namespace"), py::arg("from_mappings"));
  mod.def(
      "create_feature_specs_from_antlr",
      [](py::object antlr_features) {
        // Each record gets its own shared_ptr, so a host can keep one spec after the returned list
        // is gone. The list itself comes from pybind11's conversion of the vector.
        std::vector<std::shared_ptr<tr::FeatureSpec>> out;
        for (auto &spec : tr::create_feature_specs_from_antlr(from_python(antlr_features)))
          out.push_back(std::make_shared<tr::FeatureSpec>(std::move(spec)));
        return out;
      },
      py::arg("antlr_features"));
}

}  // namespace tarnwick::py_bindings
