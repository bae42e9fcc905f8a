// Registration of Python bindings.
//
// Each bindings/*.cpp file adds its part of tarnwick._engine with
// TW_PY_BINDING(name, order) { ... } where `m` is the root module. Lower
// orders run first, so a file can rely on classes bound by an earlier one.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnwick::py_bindings {

namespace py = pybind11;

using BindingFn = void (*)(py::module_ &);

struct BindingEntry {
  const char *name;
  int order;
  BindingFn fn;
};

std::vector<BindingEntry> &binding_entries();

struct BindingRegistrar {
  BindingRegistrar(const char *name, int order, BindingFn fn) {
    binding_entries().push_back({name, order, fn});
  }
};

// Returns the submodule at a dotted path below the root module (creating the
// intermediate ones) and makes it importable under its full name, so that
// `import tarnwick._engine.shared.utils` works.
py::module_ submodule(py::module_ &root, const std::string &dotted_path);

}  // namespace tarnwick::py_bindings

#define TW_PY_BINDING_CAT2(a, b) a##b
#define TW_PY_BINDING_CAT(a, b) TW_PY_BINDING_CAT2(a, b)
#define TW_PY_BINDING(name, order)                                                        \
  static void TW_PY_BINDING_CAT(tw_bind_, name)(pybind11::module_ & m);                  \
  static ::tarnwick::py_bindings::BindingRegistrar TW_PY_BINDING_CAT(tw_registrar_, name)( \
      #name, order, &TW_PY_BINDING_CAT(tw_bind_, name));                                  \
  static void TW_PY_BINDING_CAT(tw_bind_, name)(pybind11::module_ & m)
