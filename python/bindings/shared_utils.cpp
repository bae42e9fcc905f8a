// tarnwick._engine.shared.utils and tarnwick._engine.shared.cache: short
// hashes, the JSON writer and its encoder class, the debug-dump serializer,
// the name/list/text helpers and the time-limited cache decorator.
#include <pybind11/eval.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <iostream>

#include "binding_registry.h"
#include "shared/alphanum_hash.h"
#include "shared/cache.h"
#include "shared/json_writer.h"
#include "shared/list_helpers.h"
#include "shared/log_serialize.h"
#include "shared/pyrepr.h"
#include "shared/text_helpers.h"
#include "shared/error_codes.h"
#include "shared_value.h"

namespace tarnwick::py_bindings {

namespace {

using shared::Value;

// The host's json.dumps(..., cls=MyJSONEncoder) path: values JSON cannot
// carry are converted by these rules, in this order.
constexpr const char *kEncoderSource = R"PY(
import datetime as _datetime
import json as _json
import uuid as _uuid

from tarnwick._engine.shared.bravik import Bravik


class MyJSONEncoder(_json.JSONEncoder):
    def default(self, o):
        try:
            if isinstance(o, set):
                return list(o)
            if isinstance(o, _uuid.UUID):
                return str(o)
            if hasattr(o, "to_dict"):
                return o.to_dict()
            if isinstance(o, _datetime.date) or type(o).__name__ == "Timestamp":
                if not isinstance(o, _datetime.datetime) and isinstance(o, _datetime.date):
                    o = _datetime.datetime(o.year, o.month, o.day)
                return o.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"
            if type(o).__module__ == "numpy" and type(o).__name__ == "ndarray":
                return o.tolist()
            if hasattr(o, "model_dump"):
                return o.model_dump()
            if isinstance(o, Bravik):
                return o.to_json()
            return super().default(o)
        except TypeError:
            return type(o).__name__
)PY";

// A decorated call passes through wrapper and _cached_function_wrapper_impl to _cached_call, the
// C++ function registered in bind_cache. Only that last step touches the table; the Python layers
// keep the function's metadata and carry ttl_seconds along.
constexpr const char *kCacheSource = R"PY(
import functools as _functools


def cached_function(ttl_seconds=300):
    """Memoises a function for ttl_seconds in the process-wide table.

    Only for results that are the same for every user: the key is the
    function's name and arguments, never the identity of the caller.
    Results are handed out as fresh copies.
    """
    def decorator(func):
        return _cached_function_decorator(func, ttl_seconds)
    return decorator


def _cached_function_decorator(func, ttl_seconds):
    @_functools.wraps(func)
    def wrapper(*args, **kwargs):
        return _cached_function_wrapper_impl(func, ttl_seconds, *args, **kwargs)
    return wrapper


def _cached_function_wrapper_impl(func, ttl_seconds, *args, **kwargs):
    return _cached_call(func.__name__, ttl_seconds, func, args, kwargs)
)PY";

// Gives the big-endian bytes of a non-negative Python int of any size, with exactly one zero byte
// in front. For 255, bit_length is 8, so (8 + 7) / 8 + 1 = 2 bytes, 00 FF; 256 gives 00 01 00, and
// 0 gives the single byte 00.
std::vector<uint8_t> int_to_bytes(py::handle num) {
  py::int_ n = py::reinterpret_borrow<py::int_>(num);
  // Tested up front so that the caller gets a ValueError with a clear text; to_bytes would refuse
  // a negative number with an OverflowError.
  if (PyObject_RichCompareBool(n.ptr(), py::int_(0).ptr(), Py_LT) == 1)
    throw shared::ValueError("num must not be negative");
  int64_t bits = n.attr("bit_length")().cast<int64_t>();
  py::bytes b = n.attr("to_bytes")((bits + 7) / 8 + 1, "big");
  std::string s = b;
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Copies a list of str into C++ strings; what is the argument's name for the error text.
std::vector<std::string> texts(py::handle list, const char *what) {
  std::vector<std::string> out;
  for (py::handle item : list) {
    // The explicit check is needed because pybind11's cast to std::string also accepts bytes,
    // which would otherwise pass as text.
    if (!py::isinstance<py::str>(item)) throw shared::TypeError(std::string(what) + " must hold only texts");
    out.push_back(item.cast<std::string>());
  }
  return out;
}

// Only lists are opened; tuples and other containers stay whole, and empty lists vanish. [1, [2,
// [3]], (4, 5)] becomes [1, 2, 3, (4, 5)]. The outer list counts as depth 0, and the limit also
// ends the recursion for a list that contains itself.
py::list flatten(py::handle arr, int depth) {
  if (depth > shared::kMaxFlattenDepth)
    throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "List nesting exceeds " +
                                                             std::to_string(shared::kMaxFlattenDepth) + " levels");
  py::list out;
  for (py::handle item : arr) {
    if (py::isinstance<py::list>(item)) {
      // The temporary list lives until the loop ends, and append takes its own reference to each
      // item, so the items outlive it.
      for (py::handle sub : flatten(item, depth + 1)) out.append(sub);
    } else {
      out.append(item);
    }
  }
  return out;
}

void bind_json_and_hashes(py::module_ &mod) {
  mod.def("alphanum_hash", [](py::handle input, int64_t length, bool case_sensitive) {
    if (input.is_none()) return shared::alphanum_hash_value(Value(), length, case_sensitive);
    if (py::isinstance<py::tuple>(input)) return shared::alphanum_hash_value(from_python(input), length, case_sensitive);
    // A list is refused here on purpose of type: from_python would turn it into the same value as
    // a tuple with the same items.
    if (!py::isinstance<py::str>(input)) throw shared::TypeError("alphanum_hash() expects a str or a tuple");
    // The text is cast directly instead of going through from_python, so a str-based enum member
    // is hashed as its plain text and not as an engine enum member.
    return shared::alphanum_hash_value(Value(input.cast<std::string>()), length, case_sensitive);
  }, py::arg("input_string"), py::arg("length") = 8, py::arg("case_sensitive") = false);
  mod.def("custom_base_encode", [](py::handle num, const std::string &alphabet) {
    return shared::custom_base_encode(int_to_bytes(num), alphabet);
  }, py::arg("num"), py::arg("alphabet"));
  mod.def("pprint", [](py::handle stuff, bool as_string) -> py::object {
    std::string text = shared::pprint(from_python(stuff));
    if (as_string) return py::str(text);
    // py::print writes to Python's sys.stdout, so output that the host redirects or captures
    // includes this text.
    py::print(text);
    return py::none();
  }, py::arg("stuff"), py::arg("as_string") = false);
  mod.def("_to_json", [](py::handle value, bool standard) {
    // The writer sees the converted value: tuples and sets have become lists and dict keys have
    // become texts, so {1: True, None: 2} is written with the keys "1" and "null". A container
    // that holds itself raises ValueError during the conversion.
    return shared::to_json(from_python(value), standard ? shared::JsonStyle::Standard : shared::JsonStyle::Compact);
  }, py::arg("value"), py::arg("standard") = true, "The engine's JSON writer (standard or one-line layout).");
  mod.def("_py_repr", [](py::handle value) { return shared::py_repr(from_python(value)); });
  mod.def("_py_str", [](py::handle value) { return shared::py_str(from_python(value)); });
  // The second argument is accepted but ignored. Cycles are found by from_python_marking_cycles,
  // which puts a marker where a container is reached again inside itself; a list that merely
  // occurs twice side by side is converted both times.
  mod.def("serialize_object_for_logging", [](py::handle obj, py::handle) {
    return to_python(shared::serialize_object_for_logging(from_python_marking_cycles(obj)));
  }, py::arg("obj"), py::arg("_memo") = py::none());
}

// Helpers that only move items around work on the Python objects themselves, so members keep their
// identity and type. Those that work on text convert to C++ strings and return new ones.
void bind_helpers(py::module_ &mod) {
  mod.def("is_valid_name", [](const std::string &v) { return shared::is_valid_name(v); }, py::arg("value"));
  mod.def("empty_dict_if_none", [](py::handle key, py::handle value) {
    py::dict out;
    // Only None leaves the dict empty: ("a", 0) gives {"a": 0}, and ("a", None) gives {}.
    if (!value.is_none()) out[key] = value;
    return out;
  }, py::arg("key"), py::arg("value"));
  mod.def("is_like", [](const std::string &p, const std::string &c) { return shared::is_like(p, c); },
          py::arg("pattern"), py::arg("content"));
  mod.def("get_item_at_idx", [](py::list arr, int64_t idx, py::object dflt) -> py::object {
    // A negative index doesn't count from the end as it does in Python. With three items, index 2
    // gives the last one, while 3 and -1 give the default. A None stored at a valid index is
    // returned as it is.
    if (idx >= 0 && idx < static_cast<int64_t>(arr.size())) return arr[static_cast<size_t>(idx)];
    return dflt;
  }, py::arg("arr"), py::arg("idx"), py::arg("default") = py::none());
  // Items are compared by Python hash and equality and the first one is kept, so [1, True, 1.0, 2]
  // becomes [1, 2].
  mod.def("deduplicate_preserve_order", [](py::iterable arr) {
    py::set seen;
    py::list out;
    for (py::handle item : arr) {
      if (seen.contains(item)) continue;
      seen.add(item);
      out.append(item);
    }
    return out;
  }, py::arg("arr"));
  mod.def("deduplicate_identifier_expr_preserve_order", [](py::list arr) {
    shared::ValueList values;
    for (py::handle item : arr) {
      // Members are kept as the host's own objects so that they come back unchanged.
      values.push_back(Value(std::make_shared<PyObjectHolder>(py::reinterpret_borrow<py::object>(item))));
    }
    return to_python(Value(shared::deduplicate_identifier_expr_preserve_order(values)));
  }, py::arg("arr"));
  // Drops None alone; 0, False and empty texts stay.
  mod.def("remove_nones", [](py::iterable arr) {
    py::list out;
    for (py::handle item : arr)
      if (!item.is_none()) out.append(item);
    return out;
  }, py::arg("arr"));
  mod.def("replace_at_start", [](const std::string &o, const std::string &s, const std::string &r) {
    return shared::replace_at_start(o, s, r);
  }, py::arg("original_str"), py::arg("string_to_replace"), py::arg("replacement"));
  mod.def("replace_multiple", [](const std::string &o, py::list s, const std::string &r) {
    return shared::replace_multiple(o, texts(s, "strings_to_replace"), r);
  }, py::arg("original_str"), py::arg("strings_to_replace"), py::arg("replace_by"));
  mod.def("replace_multiple_at_start", [](const std::string &o, py::list s, const std::string &r) {
    return shared::replace_multiple_at_start(o, texts(s, "strings_to_replace"), r);
  }, py::arg("original_str"), py::arg("strings_to_replace"), py::arg("replace_by"));
  mod.def("get_namespace", [](const std::string &name) {
    auto [ns, n] = shared::get_namespace(name);
    // A name without a namespace gives None in the first place of the pair. Both branches are cast
    // to py::object because the conditional needs one common type.
    return py::make_tuple(ns ? py::object(py::str(*ns)) : py::object(py::none()), n);
  }, py::arg("feature_name"));
  mod.def("flatten_nested_array", [](py::list arr) { return flatten(arr, 0); }, py::arg("arr"));
  mod.def("flatten_dicts", [](py::list dicts) {
    py::dict out;
    for (py::handle d : dicts) {
      if (!py::isinstance<py::dict>(d)) throw shared::TypeError("flatten_dicts() expects a list of dictionaries");
      // A later dictionary overwrites the value of a repeated key, but the key keeps its first
      // position: [{"a": 1, "b": 2}, {"a": 3}] gives {"a": 3, "b": 2}.
      for (auto [k, v] : d.cast<py::dict>()) out[k] = v;
    }
    return out;
  }, py::arg("dict_list"));
  mod.def("transform_outside_quotes", [](const std::string &text, py::function fn) {
    return shared::transform_outside_quotes(text, [&](std::string_view ch) {
      py::object r = fn(py::str(std::string(ch)));
      // Without this check a callback that returns bytes would be accepted by the cast below.
      if (!py::isinstance<py::str>(r)) throw shared::TypeError("transform_function must return a str");
      return r.cast<std::string>();
    });
  }, py::arg("text"), py::arg("transform_function"));
  mod.def("parse_duration", [](const std::string &s) { return shared::parse_duration(s); }, py::arg("s"));
  // Each match is replaced by the whole replacement list, and inserted items aren't searched
  // again. ["a", "b", "a"] with "a" and ["x", "y"] gives ["x", "y", "b", "x", "y"]; an empty
  // replacement list deletes the matches.
  mod.def("replace_item_by_items", [](py::list lst, const std::string &item, py::list replacements) {
    py::list out;
    for (py::handle m : lst) {
      if (!py::isinstance<py::str>(m)) throw shared::TypeError("lst must hold only texts");
      if (m.cast<std::string>() == item) {
        for (py::handle r : replacements) out.append(r);
      } else {
        out.append(m);
      }
    }
    return out;
  }, py::arg("lst"), py::arg("item_to_replace"), py::arg("replacements"));
  mod.def("subtract_arrays_ordered", [](py::list main, py::list to_remove) {
    return shared::subtract_arrays_ordered(texts(main, "main"), texts(to_remove, "to_remove"));
  }, py::arg("main"), py::arg("to_remove"));
  mod.def("subtract_arrays_all", [](py::list main, py::list to_remove) {
    std::vector<std::string> removal;
    // Entries that aren't str are skipped instead of refused, since they could never equal a
    // member of main, which must hold only texts. subtract_arrays_ordered is stricter and raises
    // TypeError for them.
    for (py::handle r : to_remove)
      if (py::isinstance<py::str>(r)) removal.push_back(r.cast<std::string>());
    return shared::subtract_arrays_all(texts(main, "main"), removal);
  }, py::arg("main"), py::arg("to_remove"));
}

void bind_cache(py::module_ &mod) {
  mod.def("_cached_call", [](const std::string &name, int64_t ttl, py::function func, py::tuple args, py::dict kwargs) {
    // These converted arguments serve the table lookup. A dict argument with a key that has no
    // text form, such as a tuple, raises TypeError here before func is called.
    shared::CallArgs call;
    for (py::handle a : args) call.positional.push_back(from_python(a));
    for (auto [k, v] : kwargs) call.keyword.emplace_back(k.cast<std::string>(), from_python(v));
    // func receives the original Python objects, not the converted ones. Its result is held as an
    // engine value and rebuilt by to_python, so a returned tuple reaches the caller as a list. An
    // object that from_python can only wrap comes back as the same object, not as a copy.
    Value result = shared::TtlCache::instance().call(name, call, ttl, [&] { return from_python(func(*args, **kwargs)); });
    return to_python(result);
  });
  mod.def("_clear", [] { shared::TtlCache::instance().clear(); }, "Empties the table (tests).");
  mod.def("_size", [] { return shared::TtlCache::instance().size(); });
  mod.def("_set_clock", [](py::object clock) {
    if (clock.is_none()) {
      shared::TtlCache::instance().set_clock(nullptr);
      return;
    }
    // The lambda captures clock by value and so holds a reference that keeps the callable alive
    // while it is installed. It takes the interpreter lock itself, so the cache may ask for the
    // time from a thread that doesn't hold it.
    shared::TtlCache::instance().set_clock([clock] {
      py::gil_scoped_acquire gil;
      return clock().cast<double>();
    });
  }, "Replaces the wall clock of the cache (tests); None restores it.");
  // The source shares this module's dictionary, so its wrapper finds _cached_call as a global name
  // when a decorated function is called.
  py::exec(kCacheSource, mod.attr("__dict__"));
}

}  // namespace

TW_PY_BINDING(shared_utils, 13) {
  py::module_ mod = submodule(m, "shared.utils");
  bind_json_and_hashes(mod);
  bind_helpers(mod);
  // This source runs at once and imports Bravik from tarnwick._engine.shared.bravik, so that
  // module must already be importable when this binding runs.
  py::exec(kEncoderSource, mod.attr("__dict__"));
  py::module_ cache = submodule(m, "shared.cache");
  bind_cache(cache);
}

}  // namespace tarnwick::py_bindings
