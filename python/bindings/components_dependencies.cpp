// Python bindings of dependency analysis
// (tarnwick._engine.components.translator.dependencies) and of the SQL
// feature-reference finder of the translator utilities. Parameter names and
// defaults are interface: callers pass arguments by keyword.
#include <pybind11/stl.h>

#include "binding_registry.h"
#include "components/translator/dependencies.h"
#include "datamodel/translator/sql_utils.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace tr = tarnwick::translator;
namespace dm = tarnwick::datamodel;

namespace {

// Hands back a reference into the object the Python wrapper holds, not a copy, so whatever the
// engine writes to the set shows up in the caller's own object. The isinstance test runs first so
// that a wrong argument gives a TypeError naming its type, where a failed pybind11 cast would
// raise a RuntimeError. None fails the test too and so never reaches the dereference.
dm::LocalFeatures &lf_ref(const py::handle &obj) {
  if (!py::isinstance<dm::LocalFeatures>(obj))
    throw shared::TypeError("local_features must be a LocalFeatures, not " +
                            std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
  return *obj.cast<dm::LocalFeatures *>();
}

// An expression argument: None stays null (refused by the operation), any
// other non-expression is the host's type error.
dm::ExprPtr expr_arg(const py::object &obj) {
  if (obj.is_none()) return nullptr;
  if (!py::isinstance<dm::Expr>(obj))
    throw shared::TypeError("expr must be an Expr, not " + std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
  return obj.cast<dm::ExprPtr>();
}

// Three states: None becomes nullopt, meaning the caller left the choice open, which is not the
// same as False. Any other object goes by Python truthiness, so 0 and an empty list give false
// while the text "no" gives true.
std::optional<bool> flag_arg(const py::object &obj) {
  if (obj.is_none()) return std::nullopt;
  return py::bool_(obj).cast<bool>();
}

// Takes any iterable and keeps its order and duplicates. A member that does not convert to text
// makes the cast throw.
std::vector<std::string> names_of(const py::handle &items) {
  std::vector<std::string> out;
  for (py::handle n : items) out.push_back(n.cast<std::string>());
  return out;
}

// Builds a fresh dict with fresh lists in the order the map iterates, so the host can change the
// result without touching engine data.
py::dict dict_of(const dm::FeatureDependencyList &m) {
  py::dict out;
  for (const auto &[k, v] : m) out[py::str(k)] = py::cast(v);
  return out;
}

// A dependency map from Python. The engine may write into a non-empty map
// it was given (an unregistered function's own entry); those entries are
// written back into the caller's dict, also when the call fails.
class DependencyMapArg {
 public:
  // Keeps a reference to the caller's dict beside the C++ copy, because write_back has to change
  // that same dict and not a new one. With None the map stays empty and ptr() gives null.
  explicit DependencyMapArg(py::object obj) : obj_(std::move(obj)) {
    if (obj_.is_none()) return;
    if (!py::isinstance<py::dict>(obj_)) throw shared::TypeError("additional_dependencies must be a dict or None");
    for (auto [k, v] : obj_.cast<py::dict>()) map_.set(k.cast<std::string>(), names_of(v));
    // Noted before the engine runs, since afterwards map_ may hold entries the engine added. An
    // empty dict {} therefore still reaches the engine as a non-null map, but nothing is copied
    // back into it.
    given_non_empty_ = !map_.empty();
  }
  // Null says that no map was given, while a pointer to an empty map says that one was given with
  // no entries. The pointer is valid only as long as this object lives.
  dm::FeatureDependencyList *ptr() { return obj_.is_none() ? nullptr : &map_; }

  // Calls f with the map pointer and returns its result by value. The result is held in a local so
  // that the caller's dict is brought up to date before control goes back.
  template <class F>
  auto run(F &&f) {
    try {
      auto out = f(ptr());
      write_back();
      return out;
    } catch (...) {
      // Entries written before the failure must still reach the caller, so the copy back comes
      // first and the engine's exception is then rethrown unchanged.
      write_back();
      throw;
    }
  }

 private:
  void write_back() {
    // This also covers None, for which the flag stays false, so the cast to dict below is not
    // reached without a dict.
    if (!given_non_empty_) return;
    py::dict d = obj_.cast<py::dict>();
    for (const auto &[k, v] : map_) {
      py::str key(k);
      // Writes only new or changed entries, so an untouched one keeps its Python object. Given
      // {"a": ("b",)}, the tuple reads back as the same names and stays a tuple, while an added
      // key "f" is stored as a list. Keys the engine dropped from its map are not deleted from the
      // dict.
      if (!d.contains(key) || names_of(d[key]) != v) d[key] = py::cast(v);
    }
  }

  py::object obj_;
  dm::FeatureDependencyList map_;
  bool given_non_empty_ = false;
};

}  // namespace

TW_PY_BINDING(components_dependencies, 65) {
  py::module_ mod = submodule(m, "components.translator.dependencies");

  mod.def("get_upstream_dependencies",
          [](py::object nodes, py::object local_features, py::object additional_dependencies,
             py::object follow_feature_literals) {
            // Only a list is taken; a tuple, a set or a single string is refused before any
            // conversion starts.
            if (!py::isinstance<py::list>(nodes)) throw shared::TypeError("nodes must be a list");
            shared::ValueList values;
            // Nodes go through the general value conversion and not through names_of, so they are
            // not limited to text here.
            for (py::handle n : nodes) values.push_back(from_python(n));
            DependencyMapArg extra(additional_dependencies);
            // The inner m is the dependency map or null, not the Python module of the enclosing
            // binding. local_features is checked inside the call, so additional_dependencies has
            // already been checked and copied by then.
            return extra.run([&](dm::FeatureDependencyList *m) {
              return tr::get_upstream_dependencies(values, lf_ref(local_features), m, flag_arg(follow_feature_literals));
            });
          },
          py::arg("nodes"), py::arg("local_features"), py::arg("additional_dependencies") = py::none(),
          py::arg("follow_feature_literals") = py::none());
  mod.def("compute_direct_dependencies",
          [](const std::string &feature_name, py::object local_features, py::object additional_dependencies,
             py::object follow_feature_literals) {
            // The holder must stay alive for the whole run, because the engine gets a pointer into
            // it and the entries are copied back from it.
            DependencyMapArg extra(additional_dependencies);
            return extra.run([&](dm::FeatureDependencyList *m) {
              return tr::compute_direct_dependencies(feature_name, lf_ref(local_features), m,
                                                     flag_arg(follow_feature_literals));
            });
          },
          py::arg("feature_name"), py::arg("local_features"), py::arg("additional_dependencies") = py::none(),
          py::arg("follow_feature_literals") = py::none());
  mod.def("extract_dependencies_from_expr",
          [](py::object expr, py::object local_features, py::object follow_feature_literals) {
            // No unset state exists for the flag here: py::bool_ turns None into False, whereas
            // flag_arg would pass it on as nullopt. A None expression goes through as null.
            return tr::extract_dependencies_from_expr(expr_arg(expr),
                                                      lf_ref(local_features), py::bool_(follow_feature_literals));
          },
          py::arg("expr"), py::arg("local_features"), py::arg("follow_feature_literals"));
  mod.def("compute_direct_dependencies_generic",
          [](const std::string &feature_name, py::object local_features, py::object additional_dependencies,
             py::object follow_feature_literals) {
            DependencyMapArg extra(additional_dependencies);
            return extra.run([&](dm::FeatureDependencyList *m) {
              return tr::compute_direct_dependencies_generic(feature_name, lf_ref(local_features), m,
                                                             flag_arg(follow_feature_literals));
            });
          },
          py::arg("feature_name"), py::arg("local_features"), py::arg("additional_dependencies") = py::none(),
          py::arg("follow_feature_literals") = py::none());
  mod.def("get_downstream_features",
          [](py::object nodes, py::object local_features, py::object follow_feature_literals) {
            // The names go into a Python set, so callers get no order and a repeated name appears
            // once.
            py::set out;
            for (const auto &n : tr::get_downstream_features(names_of(nodes), lf_ref(local_features),
                                                             py::bool_(follow_feature_literals)))
              out.add(py::str(n));
            return out;
          },
          py::arg("nodes"), py::arg("local_features"), py::arg("follow_feature_literals") = true);
  mod.def("compute_recursive_dependencies",
          [](py::object explicit_nodes, py::object local_features, py::object additional_dependencies,
             py::object follow_feature_literals, py::object precomputed_direct_deps) {
            // Keeps None apart from an empty dict: None leaves the optional unset and the engine
            // gets null, while {} gives it a pointer to an empty map. This map is a plain copy, so
            // unlike additional_dependencies nothing is written back to the caller's dict.
            std::optional<dm::FeatureDependencyList> pre;
            if (!precomputed_direct_deps.is_none()) {
              pre.emplace();
              for (auto [k, v] : precomputed_direct_deps.cast<py::dict>()) pre->set(k.cast<std::string>(), names_of(v));
            }
            DependencyMapArg extra(additional_dependencies);
            auto r = extra.run([&](dm::FeatureDependencyList *m) {
              return tr::compute_recursive_dependencies(names_of(explicit_nodes), lf_ref(local_features), m,
                                                        flag_arg(follow_feature_literals), pre ? &*pre : nullptr);
            });
            // Callers unpack by position: the recursive dependencies come first and the direct
            // ones second.
            return py::make_tuple(dict_of(r.dependencies_recursive), dict_of(r.full_direct_deps));
          },
          py::arg("explicit_nodes"), py::arg("local_features"), py::arg("additional_dependencies") = py::none(),
          py::arg("follow_feature_literals") = py::none(), py::arg("precomputed_direct_deps") = py::none());

  py::module_ utils = submodule(m, "components.translator.utils");
  utils.def("extract_feature_patterns_in_sql",
            [](const std::string &sql) {
              // Positions in the Python string count characters, not bytes.
              py::list out;
              // A cursor shared by all matches: chars is the number of characters that start
              // before byte. It only moves forward, so the text is walked once, and it counts on
              // the matches coming in ascending order of position.
              size_t byte = 0, chars = 0;
              for (const auto &p : dm::extract_feature_patterns_in_sql(sql)) {
                // UTF-8 continuation bytes have 10 as their top two bits and are not counted. For
                // the text "é x" and a match at byte 3, byte 0xC3 counts, 0xA9 does not (0xA9 &
                // 0xC0 is 0x80) and the space counts, so the reported position is 2.
                for (; byte < p.position; ++byte)
                  if ((static_cast<unsigned char>(sql[byte]) & 0xC0) != 0x80) ++chars;
                out.append(py::make_tuple(p.name, chars));
              }
              return out;
            },
            py::arg("sql"));
}

}  // namespace tarnwick::py_bindings
