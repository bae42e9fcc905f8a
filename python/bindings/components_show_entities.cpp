// Python bindings of the SHOW catalogue:
//   tarnwick._engine.components.actions.utils: query_duckdb,
//     query_duckdb_local, query_dict_with_duckdb, to_plain_value,
//     get_registry_db_prefix, drop_request_duckdb_connection
//   tarnwick._engine.components.actions.show_entities: show_entities, the
//     five query-text builders, generate_sql_filter_for_namespaces, the four
//     row builders (cached for 300 seconds) and their helpers,
//     iter_catalogue_examples, set_jdbc_catalog
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/actions/duckdb_queries.h"
#include "components/actions/show_entities.h"
#include "components/actions/show_rows.h"
#include "datamodel/functions/function.h"
#include "shared/enum_base.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using shared::Value;
using shared::ValueList;

// Accepts only a member of LanguageEnum itself. The descriptor address identifies the enum class,
// so a member of another enum is refused even if its index would fit. The final cast relies on the
// C++ enumerators being numbered in the same order as the descriptor's members.
shared::LanguageEnum language_of(const py::handle &v) {
  auto member = from_python(v).object_as<shared::EnumMember>();
  if (!member || &member->descriptor() != &shared::enum_descriptor<shared::LanguageEnum>())
    throw py::type_error("language must be a LanguageEnum member");
  return static_cast<shared::LanguageEnum>(member->index());
}

// Makes the same identity test as language_of. Without the descriptor comparison, a member of some
// other enum would be taken for the category that has the same index.
shared::FunctionCategoryEnum category_of(const py::handle &v) {
  auto member = from_python(v).object_as<shared::EnumMember>();
  if (!member || &member->descriptor() != &shared::enum_descriptor<shared::FunctionCategoryEnum>())
    throw py::type_error("category must be a FunctionCategoryEnum member");
  return static_cast<shared::FunctionCategoryEnum>(member->index());
}

// Turns a builder's result into a two-element tuple: the text as str, and the second part through
// to_python because it is an engine value.
py::tuple pair_of(const std::pair<std::string, Value> &p) { return py::make_tuple(p.first, to_python(p.second)); }

// Converts first and tests afterwards, so the query-text builders can rely on receiving a map.
Value action_arg(const py::handle &obj) {
  Value v = from_python(obj);
  if (!v.is_map()) throw py::type_error("action must be a dict");
  return v;
}

// A JDBC view written in Python: an object with get_schemas,
// get_tables_by_schema, get_columns_by_table and, optionally,
// entities_to_entities_dict.
class PyJdbcCatalog : public actions::JdbcCatalog {
 public:
  // Keeps a reference to the Python object but does not look for its methods. A missing method
  // shows up as an attribute error when it is first called, not when the catalogue is set.
  explicit PyJdbcCatalog(py::object obj) : obj_(std::move(obj)) {}
  ~PyJdbcCatalog() override {
    // The view may outlive the interpreter (it is process-wide): then the
    // reference is dropped without touching Python.
    if (!Py_IsInitialized()) {
      // release() gives up the pointer without lowering the reference count. It also leaves the
      // member empty, so the member's own destructor has nothing left to do.
      obj_.release();
      return;
    }
    py::gil_scoped_acquire gil;
    // The reference is dropped here, while the lock is held. Left to the member's own destructor
    // it would be dropped after this body has ended and the guard has already given the lock back.
    obj_ = py::object();
  }
  Value get_schemas(shared::LanguageEnum language, const std::string &project) override {
    // The engine may call in from a thread that does not hold the interpreter lock. The guard is
    // declared first so that the temporary Python objects of the return expression are destroyed
    // before it is released. The other overrides depend on the same order.
    py::gil_scoped_acquire gil;
    // The language crosses as the enum's value, not as the member, so the Python view must compare
    // it with plain values.
    return from_python(obj_.attr("get_schemas")(to_python(shared::enum_value(language)), project));
  }
  Value get_tables_by_schema(shared::LanguageEnum language, const std::string &project,
                             const std::string &schema) override {
    py::gil_scoped_acquire gil;
    return from_python(obj_.attr("get_tables_by_schema")(to_python(shared::enum_value(language)), project, schema));
  }
  Value get_columns_by_table(shared::LanguageEnum language, const std::string &project, const std::string &schema,
                             const std::string &table) override {
    py::gil_scoped_acquire gil;
    return from_python(
        obj_.attr("get_columns_by_table")(to_python(shared::enum_value(language)), project, schema, table));
  }
  Value entities_to_entities_dict(const Value &rows, const Value &columns) override {
    {
      // The lock is confined to the inner block, so the base class fallback runs after this guard
      // is gone. The optional method is looked up again on each call.
      py::gil_scoped_acquire gil;
      if (py::hasattr(obj_, "entities_to_entities_dict"))
        return from_python(obj_.attr("entities_to_entities_dict")(to_python(rows), to_python(columns)));
    }
    return JdbcCatalog::entities_to_entities_dict(rows, columns);
  }

 private:
  py::object obj_;
};

py::list to_list(const ValueList &rows) {
  py::list out;
  for (const Value &r : rows) out.append(to_python(r));
  return out;
}

}  // namespace

TW_PY_BINDING(components_show_entities, 90) {
  py::module_ utils = submodule(m, "components.actions.utils");
  utils.def("query_duckdb", [](const std::string &sql) { return to_python(actions::query_duckdb(sql)); },
            py::arg("sql_query"));
  utils.def("query_duckdb_local", [](const std::string &sql) { return to_python(actions::query_duckdb_local(sql)); },
            py::arg("sql_query"));
  utils.def(
      "query_dict_with_duckdb",
      [](py::object data, const std::string &sql) {
        // The data is converted to an engine value before the query and the result is converted
        // back after it, so the query code itself never handles Python objects.
        return to_python(actions::query_dict_with_duckdb(from_python(data), sql));
      },
      py::arg("data_dict"), py::arg("sql_query"));
  utils.def("to_plain_value", [](py::object v) { return to_python(actions::to_plain_value(from_python(v))); },
            py::arg("obj"));
  utils.def("get_registry_db_prefix", &actions::get_registry_db_prefix);
  utils.def("drop_request_duckdb_connection", &actions::drop_request_duckdb_connection);

  py::module_ mod = submodule(m, "components.actions.show_entities");
  mod.def(
      "show_entities",
      [](py::object antlr_actions, bool is_explain_only, py::object language) {
        // The records' dicts are read, and "where" written back, as the
        // action leaves it.
        py::list hosts;
        std::vector<parser::AntlrAction> records;
        for (py::handle a : antlr_actions.attr("actions")) {
          py::object data = a.attr("data");
          // hosts and records are filled in step, so index i names the same action in both. hosts
          // holds the caller's own dict, which is what lets the write-back below reach it.
          hosts.append(data);
          records.emplace_back(from_python(data));
        }
        orchestrator::StatementActionArgs args;
        // records is passed on but also read again after the call. The write-back therefore
        // depends on the entries kept here showing what show_entities sets on the actions it was
        // given; keep that link if either side changes how it stores its data.
        args.actions = std::make_shared<parser::AntlrActions>(records);
        args.is_explain_only = is_explain_only;
        args.language = language_of(language);
        actions::show_entities(args);
        // Runs only when show_entities returns normally; an exception leaves the caller's dicts as
        // they were. find gives null for an action without "where", and its dict then gains no
        // such key.
        for (size_t i = 0; i < records.size(); ++i)
          if (const Value *w = records[i].data().as_map().find("where"))
            hosts[i]["where"] = to_python(*w);
      },
      py::arg("actions"), py::arg("is_explain_only"), py::arg("language"));
  // The five builders are registered without argument names, so the action can be passed by
  // position only. Each refuses a value that is not a dict before any text is built, and returns
  // the pair made by pair_of.
  mod.def("generate_sql_for_show_features",
          [](py::object a) { return pair_of(actions::generate_sql_for_show_features(action_arg(a))); });
  mod.def("generate_sql_for_show_functions",
          [](py::object a) { return pair_of(actions::generate_sql_for_show_functions(action_arg(a))); });
  mod.def("generate_sql_for_show_function_signatures",
          [](py::object a) { return pair_of(actions::generate_sql_for_show_function_signatures(action_arg(a))); });
  mod.def("generate_sql_for_show_function_tests",
          [](py::object a) { return pair_of(actions::generate_sql_for_show_function_tests(action_arg(a))); });
  mod.def("generate_sql_for_show_docs",
          [](py::object a) { return pair_of(actions::generate_sql_for_show_docs(action_arg(a))); });
  mod.def("generate_sql_filter_for_namespaces", &actions::generate_sql_filter_for_namespaces, py::arg("namespaces"),
          py::arg("level"));

  // This and the next three go through the cached functions, so a test that changes what the rows
  // are built from cannot count on the next call showing it.
  mod.def("generate_dict_for_show_functions", [] { return to_python(actions::cached_show_functions()); });
  mod.def("generate_dict_for_show_function_signatures",
          [] { return to_python(actions::cached_show_function_signatures()); });
  mod.def("generate_dict_for_show_function_tests", [] { return to_python(actions::cached_show_function_tests()); });
  mod.def("generate_dict_for_show_docs", [] { return to_python(actions::cached_show_docs()); });

  mod.def(
      "_sequentialize_display_order",
      [](py::list rows) {
        ValueList values;
        // Works on converted values, so the caller's list stays untouched while the rows are being
        // renumbered and sorted.
        for (py::handle r : rows) values.push_back(from_python(r));
        actions::sequentialize_display_order(values);
        // Reorder the host's list in place with the renumbered rows.
        py::list sorted = to_list(values);
        // The new rows are fully converted before the list is cleared, so a failing conversion
        // cannot leave it half filled. Clearing and appending, instead of building another list,
        // keeps its identity: other holders of the list see the new order too.
        rows.attr("clear")();
        for (py::handle r : sorted) rows.append(r);
        return rows;
      },
      py::arg("rows"));
  mod.def("_format_category", [](py::object c) { return to_python(actions::format_category(category_of(c))); },
          py::arg("category"));
  mod.def("_clean_operator", &actions::clean_operator, py::arg("operator"));
  mod.def(
      "_count_examples",
      [](py::object config) -> int64_t {
        Value v = from_python(config);
        // object_as gives null when the value holds another type, so the tests act as a type
        // switch. A value that is neither kind, such as a plain dict, falls through to the type
        // error.
        if (auto f = v.object_as<datamodel::FunctionConfig>()) return actions::count_examples(*f);
        if (auto o = v.object_as<datamodel::OperatorConfig>()) return actions::count_examples(*o);
        throw py::type_error("config must be a FunctionConfig or an OperatorConfig");
      },
      py::arg("config"));
  mod.def(
      "iter_catalogue_examples",
      [] {
        // (name, category, display order, source, call, cvx, out text, note)
        py::list out;
        // The callback appends to a local list by reference, which works because the walk is
        // finished before the list is returned. Values are turned into Python objects inside the
        // callback, so the list holds no reference to the visited example.
        actions::walk_catalogue_examples([&out](const actions::CatalogueExample &e) {
          // Callers unpack this tuple by position, so its order is part of the interface. The
          // display order is a pair, which Python compares by first element and then by second.
          out.append(py::make_tuple(
              e.name, to_python(shared::enum_value(e.category)), py::make_tuple(e.display_order[0], e.display_order[1]),
              e.source == actions::CatalogueExample::Source::Declaration ? "declaration" : "signature", e.example->call,
              e.example->cvx, e.example->out.text, e.example->note));
        });
        return out;
      });
  mod.def(
      "set_jdbc_catalog",
      [](py::object catalog) {
        // None is passed on as a null pointer. Wrapping it would give a catalogue object whose
        // first lookup fails, because None has none of the expected methods.
        actions::set_jdbc_catalog(catalog.is_none() ? nullptr : std::make_shared<PyJdbcCatalog>(catalog));
      },
      py::arg("catalog"));
}

}  // namespace tarnwick::py_bindings
