// Python bindings of the documentation registry
// (tarnwick._engine.components.registry.docs) and of the shared Unicode
// module (tarnwick._engine.shared.unicode). Lookups return new dicts and
// lists built from the registry's immutable contents.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "binding_registry.h"
#include "components/registry/docs/display_order.h"
#include "components/registry/docs/doc_entry.h"
#include "components/registry/docs/markdown.h"
#include "components/registry/docs/registry.h"
#include "components/registry/docs/slt.h"
#include "components/registry/docs/text_rules.h"
#include "shared/exceptions.h"
#include "shared/unicode_tables.h"

namespace tarnwick::py_bindings {

namespace docs = tarnwick::registry::docs;
namespace uc = tarnwick::shared::unicode;

namespace {

// Used where the order has to be immutable or hashable, as in the display_order property and
// __hash__. An empty order gives an empty tuple.
py::tuple order_tuple(const docs::DisplayOrder &order) {
  py::tuple t(order.size());
  for (size_t k = 0; k < order.size(); ++k) t[k] = py::int_(order[k]);
  return t;
}

// Accepts any Python iterable and keeps its order: (3, 1) becomes {3, 1}. An object that can't be
// iterated raises Python's own TypeError from the loop.
docs::DisplayOrder order_from(py::handle seq) {
  docs::DisplayOrder order;
  for (py::handle item : seq) {
    // bool is a subclass of int in Python, so it needs its own test; without it, True would be
    // stored as 1.
    if (!py::isinstance<py::int_>(item) || py::isinstance<py::bool_>(item))
      throw shared::TypeError("display_order must hold integers");
    // The cast throws for an integer outside the 64-bit range, so a value is never cut down to
    // fit.
    order.push_back(item.cast<int64_t>());
  }
  return order;
}

// Gives the order as a list, where the DocEntry property gives a tuple. The dict and its list are
// built anew on each call, so a caller may change them without touching the registry.
py::dict mapping_dict(const docs::DocMapping &m) {
  py::dict d;
  d["NAME"] = m.name;
  d["CATEGORY"] = m.category;
  d["CONTENT"] = m.content;
  py::list order;
  for (int64_t n : m.display_order) order.append(n);
  d["DISPLAY_ORDER"] = order;
  return d;
}

// Copies the patterns into C++ strings so that the load can go on without Python objects. No value
// gives an empty list, and an item that can't be cast to a string throws.
std::vector<std::string> skip_list(const std::optional<py::iterable> &skip) {
  std::vector<std::string> out;
  if (skip)
    for (py::handle item : *skip) out.push_back(item.cast<std::string>());
  return out;
}

}  // namespace

TW_PY_BINDING(registry_docs, 80) {
  py::module_ mod = submodule(m, "components.registry.docs");
  mod.doc() = "Documentation pages and SQL code samples of the Corvex language.";

  py::class_<docs::DocEntry>(mod, "DocEntry")
      .def(py::init([](std::string name, std::string category, std::string content, py::object display_order) {
             // None and the default empty tuple both give an empty order, so callers may pass
             // either.
             return docs::DocEntry(std::move(name), std::move(category), std::move(content),
                                   display_order.is_none() ? docs::DisplayOrder{} : order_from(display_order));
           }),
           py::arg("name"), py::arg("category"), py::arg("content"), py::arg("display_order") = py::tuple())
      .def_property_readonly("name", &docs::DocEntry::name)
      .def_property_readonly("category", &docs::DocEntry::category)
      .def_property_readonly("content", &docs::DocEntry::content)
      .def_property_readonly("display_order", [](const docs::DocEntry &e) { return order_tuple(e.display_order()); })
      .def("to_dict", [](const docs::DocEntry &e) { return mapping_dict(e.to_dict()); })
      .def("__eq__", [](const docs::DocEntry &a, py::object b) {
        // Tests the type before the cast, which would throw for another class. An unrelated object
        // compares as False.
        return py::isinstance<docs::DocEntry>(b) && a == b.cast<const docs::DocEntry &>();
      })
      .def("__hash__", [](const docs::DocEntry &e) {
        // Needed beside __eq__, because pybind11 makes a class that defines equality alone
        // unhashable. The order goes in as a tuple since a list has no hash; a property that
        // starts to count in equality may be left out here, but one that equality ignores must not
        // be added.
        return py::hash(py::make_tuple(e.name(), e.category(), e.content(), order_tuple(e.display_order())));
      })
      .def("__repr__", [](const docs::DocEntry &e) {
        return "DocEntry(name=" + py::repr(py::str(e.name())).cast<std::string>() +
               ", category=" + py::repr(py::str(e.category())).cast<std::string>() +
               ", content=" + py::repr(py::str(e.content())).cast<std::string>() +
               ", display_order=" + py::repr(order_tuple(e.display_order())).cast<std::string>() + ")";
      });

  mod.def("get_docs_dict", [] {
    py::dict out;
    // Each call walks the whole registry and builds a dict per page, so callers that look up many
    // ids do better to keep the result.
    for (const auto &[id, mapping] : docs::get_docs_dict()) out[py::str(id)] = mapping_dict(*mapping);
    return out;
  });
  mod.def("get_docs_as_list", [] {
    py::list out;
    for (const auto &mapping : docs::get_docs_as_list()) out.append(mapping_dict(*mapping));
    return out;
  });
  // Runs without the interpreter lock so that other Python threads can go on during the load. The
  // function must touch no Python object; pybind11 converts its result after the lock is taken
  // back.
  mod.def("initialize_docs_dict", &docs::initialize_docs_dict, py::call_guard<py::gil_scoped_release>());
  mod.def(
      "load_documentation_to_dict",
      [](const std::filesystem::path &root_dir, std::optional<py::iterable> skip) {
        // Has to come before the release below, because walking the iterable and casting its items
        // needs the interpreter lock.
        auto patterns = skip_list(skip);
        // Held until the lambda returns, so the lock is back before pybind11 turns the result into
        // Python objects.
        py::gil_scoped_release release;
        return docs::load_documentation_to_dict(root_dir, patterns);
      },
      py::arg("root_dir"), py::arg("skip") = py::none());
  mod.def("_load_bundled_docs", &docs::load_bundled_docs, py::call_guard<py::gil_scoped_release>());
  mod.def("_resolve_display_order_for_all_functions",
          [](const std::string &clean_path, py::object display_order) {
            return order_tuple(docs::resolve_display_order_for_all_functions(clean_path, order_from(display_order)));
          },
          py::arg("clean_path"), py::arg("display_order"));
  mod.def("_get_registry_display_order", [](const std::string &name_lower) -> py::object {
    // An empty optional means that no order was found for the name and becomes None; otherwise
    // Python gets the pair as a two-element tuple.
    auto order = docs::get_registry_display_order(name_lower);
    if (!order) return py::none();
    return py::make_tuple(order->first, order->second);
  });
  mod.def("extract_id_from_name", [](const std::string &name, py::dict mapping) {
    // Reads only the CATEGORY entry, so a partial dict will do, but one without that key raises
    // KeyError.
    return docs::extract_id_from_name(name, mapping["CATEGORY"].cast<std::string>());
  });

  // The text rules, for the differential tests against Python's `re`.
  mod.def("_strip_source_prefix", &docs::strip_source_prefix);
  mod.def("_extract_category", &docs::extract_category);
  mod.def("_remove_script_tags", &docs::remove_script_tags);
  mod.def("_clean_content", &docs::clean_content);
  mod.def("_extract_display_order", [](const std::string &rel) { return order_tuple(docs::extract_display_order(rel)); });
  // The two paths may be str or os.PathLike objects through pybind11's filesystem support, while
  // patterns must convert to a set of strings.
  mod.def("_should_skip_path", [](const std::filesystem::path &path, const std::filesystem::path &root,
                                   const std::set<std::string> &patterns) {
    return docs::should_skip_path(path, root, patterns);
  });
  mod.def("_parse_slt_file", [](const std::string &content) {
    py::dict out;
    // Keyed by sample name, so if a name came up twice the later text would replace the earlier
    // one.
    for (const auto &[name, text] : docs::parse_slt_file(content)) out[py::str(name)] = text;
    return out;
  });
  mod.def("_process_markdown_file", &docs::process_markdown_file, py::arg("path"), py::arg("root"));
  mod.attr("_GENERATED_KEEP_SUBTREE") = std::string(docs::kGeneratedKeepSubtree);
  mod.attr("DOCS_CACHE_SETTING") = std::string(docs::kDocsCacheSetting);

  py::module_ uni = submodule(m, "shared.unicode");
  uni.doc() = "Python's str rules as the engine applies them to UTF-8 text.";
  uni.def("tables_version", [] { return std::string(uc::tables_version()); });
  uni.def("lower", &uc::lower);
  uni.def("upper", &uc::upper);
  uni.def("title", &uc::title);
  uni.def("capitalize", &uc::capitalize);
  // Copies the result into its own string while s is still alive, so nothing returned to Python
  // depends on the argument's storage.
  uni.def("strip", [](const std::string &s) { return std::string(uc::strip(s)); });
  // Takes a code point as an integer, as do the functions below, so Python callers pass ord(c). A
  // negative number or one beyond 32 bits is refused by pybind11 before the call.
  uni.def("is_space", [](uint32_t c) { return uc::is_space(c); });
  uni.def("is_alnum", [](uint32_t c) { return uc::is_alnum(c); });
  uni.def("is_word", [](uint32_t c) { return uc::is_word(c); });
  uni.def("decimal_value", [](uint32_t c) { return uc::decimal_value(c); });
  uni.def("is_printable", [](uint32_t c) { return uc::is_printable(c); });
  uni.def("ignore_case_ascii", [](uint32_t c) {
    // A zero character means no match and becomes an empty str, which is false in Python; a result
    // of 'k' becomes the one-letter str "k".
    const char letter = uc::ignore_case_ascii(c);
    return letter ? std::string(1, letter) : std::string();
  });
}

}  // namespace tarnwick::py_bindings
