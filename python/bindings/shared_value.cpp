// Host Values <-> Python objects, and engine errors <-> Python exceptions.
#include "shared_value.h"

#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "shared/deferred_text.h"
#include "shared/enum_base.h"
#include "shared/error_codes.h"
#include "shared/enums.h"
#include "shared/log_serialize.h"
#include "shared/temporal.h"

namespace tarnwick::py_bindings {

using shared::Value;

namespace {

// Modules looked up once and kept for the life of the process (never
// released: their release would run after the interpreter is gone).
py::handle module_attr(const char *module, const char *attr) {
  return py::object(py::module_::import(module).attr(attr)).release();
}

struct PyTypes {
  py::handle uuid_cls = module_attr("uuid", "UUID");
  py::handle date_cls = module_attr("datetime", "date");
  py::handle datetime_cls = module_attr("datetime", "datetime");
  py::handle time_cls = module_attr("datetime", "time");
  py::handle timedelta_cls = module_attr("datetime", "timedelta");
  py::handle timezone_utc = py::object(module_attr("datetime", "timezone").attr("utc")).release();
  py::handle decimal_cls = module_attr("decimal", "Decimal");
};

const PyTypes &types() {
  static const PyTypes *t = new PyTypes();
  return *t;
}

std::map<std::string, py::handle, std::less<>> &enum_classes() {
  static auto *m = new std::map<std::string, py::handle, std::less<>>();
  return *m;
}

const shared::EnumDescriptor *descriptor_by_name(std::string_view name) {
  static const auto *table = [] {
    auto *t = new std::map<std::string_view, const shared::EnumDescriptor *>();
    shared::for_each_enum_descriptor([&](const shared::EnumDescriptor &d) { (*t)[d.name] = &d; });
    return t;
  }();
  auto it = table->find(name);
  return it == table->end() ? nullptr : it->second;
}

constexpr int64_t kMicrosPerDay = 86'400'000'000LL;

std::string dict_key(py::handle k) {
  if (py::isinstance<py::str>(k)) {
    if (python_classes().better_enum && py::isinstance(k, python_classes().better_enum))
      return k.attr("value").cast<std::string>();
    return k.cast<std::string>();
  }
  if (k.is_none()) return "null";
  if (py::isinstance<py::bool_>(k)) return k.cast<bool>() ? "true" : "false";
  if (py::isinstance<py::int_>(k)) return py::str(k).cast<std::string>();
  if (py::isinstance<py::float_>(k)) return py::repr(k).cast<std::string>();
  throw shared::TypeError("keys must be str, int, float, bool or None, not " +
                          py::type::handle_of(k).attr("__name__").cast<std::string>());
}

shared::Value from_python_depth(py::handle obj, int depth);

// Whether `obj` is a response's value not read yet, and the value it stands
// for: the record's, or what was made of it once read (the host may have
// changed that).
bool is_deferred(py::handle obj);
Value deferred_to_value(py::handle obj, int depth);

// Containers on the current conversion path: reaching one again is a cycle.
thread_local std::vector<PyObject *> t_path;
thread_local bool t_mark_cycles = false;

struct PathEntry {
  explicit PathEntry(py::handle obj) { t_path.push_back(obj.ptr()); }
  ~PathEntry() { t_path.pop_back(); }
};

bool on_path(py::handle obj) { return std::find(t_path.begin(), t_path.end(), obj.ptr()) != t_path.end(); }

shared::ValueList sequence(py::handle obj, int depth) {
  shared::ValueList out;
  for (py::handle item : obj) out.push_back(from_python_depth(item, depth + 1));
  return out;
}

shared::Value from_python_depth(py::handle obj, int depth) {
  if (depth > 500) throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Value nesting exceeds 500 levels");
  if (obj.is_none()) return Value();
  if (py::isinstance<py::bool_>(obj)) return Value(obj.cast<bool>());
  if (py::isinstance<py::str>(obj)) {
    if (python_classes().better_enum && py::isinstance(obj, python_classes().better_enum)) {
      std::string cls = py::type::handle_of(obj).attr("__name__").cast<std::string>();
      if (const auto *d = descriptor_by_name(cls))
        if (auto idx = d->index_of(obj.attr("name").cast<std::string>())) return shared::enum_member_value(*d, *idx);
    }
    return Value(obj.cast<std::string>());
  }
  if (py::isinstance<py::int_>(obj)) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
    if (overflow) return Value(shared::BigInt{py::str(obj).cast<std::string>()});
    return Value(static_cast<int64_t>(v));
  }
  if (py::isinstance<py::float_>(obj)) return Value(obj.cast<double>());
  if (is_deferred(obj)) return deferred_to_value(obj, depth);
  bool container = py::isinstance<py::list>(obj) || py::isinstance<py::tuple>(obj) || py::isinstance<py::dict>(obj) ||
                   py::isinstance<py::set>(obj) || py::isinstance<py::frozenset>(obj);
  if (container && on_path(obj)) {
    if (t_mark_cycles) return Value(std::make_shared<shared::CircularRef>());
    throw shared::ValueError("Circular reference detected");
  }
  std::optional<PathEntry> entry;
  if (container) entry.emplace(obj);
  if (py::isinstance<py::list>(obj) || py::isinstance<py::tuple>(obj)) return Value(sequence(obj, depth));
  if (py::isinstance<py::dict>(obj)) {
    shared::ValueMap map;
    for (auto [k, v] : obj.cast<py::dict>()) map.set(dict_key(k), from_python_depth(v, depth + 1));
    return Value(std::move(map));
  }
  if (py::isinstance<shared::HostObject>(obj)) return Value(obj.cast<std::shared_ptr<shared::HostObject>>());
  if (py::isinstance<py::set>(obj) || py::isinstance<py::frozenset>(obj)) return Value(sequence(obj, depth));
  const PyTypes &t = types();
  if (py::isinstance(obj, t.uuid_cls)) {
    shared::Uuid u;
    std::string bytes = obj.attr("bytes").cast<std::string>();
    std::copy(bytes.begin(), bytes.end(), u.bytes.begin());
    return Value(u);
  }
  if (py::isinstance(obj, t.datetime_cls)) {
    int64_t days = shared::days_from_civil(obj.attr("year").cast<int64_t>(), obj.attr("month").cast<int>(),
                                           obj.attr("day").cast<int>());
    int64_t micros = ((obj.attr("hour").cast<int64_t>() * 60 + obj.attr("minute").cast<int64_t>()) * 60 +
                      obj.attr("second").cast<int64_t>()) * 1'000'000 + obj.attr("microsecond").cast<int64_t>();
    return Value(shared::Timestamp{days * kMicrosPerDay + micros, !obj.attr("tzinfo").is_none()});
  }
  if (py::isinstance(obj, t.date_cls))
    return Value(shared::Date{static_cast<int32_t>(shared::days_from_civil(
        obj.attr("year").cast<int64_t>(), obj.attr("month").cast<int>(), obj.attr("day").cast<int>()))});
  if (py::isinstance(obj, t.time_cls))
    return Value(shared::Time{((obj.attr("hour").cast<int64_t>() * 60 + obj.attr("minute").cast<int64_t>()) * 60 +
                               obj.attr("second").cast<int64_t>()) * 1'000'000 + obj.attr("microsecond").cast<int64_t>()});
  if (py::isinstance(obj, t.timedelta_cls))
    return Value(shared::Interval{0, obj.attr("days").cast<int32_t>(),
                                  obj.attr("seconds").cast<int64_t>() * 1'000'000 +
                                      obj.attr("microseconds").cast<int64_t>()});
  if (py::isinstance(obj, t.decimal_cls)) return Value(shared::Decimal{py::str(obj).cast<std::string>()});
  if (py::isinstance<py::bytes>(obj)) return Value(shared::Bytes{obj.cast<std::string>()});
  return Value(std::make_shared<PyObjectHolder>(py::reinterpret_borrow<py::object>(obj)));
}

struct Conversion;
py::object to_python_depth(const Value &v, int depth, Conversion &c);

}  // namespace

PythonClasses &python_classes() {
  static auto *c = new PythonClasses();
  return *c;
}

py::handle python_enum_class(std::string_view name) {
  auto it = enum_classes().find(name);
  return it == enum_classes().end() ? py::handle() : it->second;
}

void register_python_enum_class(std::string name, py::handle cls) { enum_classes()[std::move(name)] = cls.inc_ref(); }

shared::Value from_python(py::handle obj) { return from_python_depth(obj, 0); }

shared::Value from_python_marking_cycles(py::handle obj) {
  bool previous = t_mark_cycles;
  t_mark_cycles = true;
  struct Restore {
    bool previous;
    ~Restore() { t_mark_cycles = previous; }
  } restore{previous};
  return from_python_depth(obj, 0);
}

namespace {

// Texts up to this length (keys and names, mostly) are made once per
// conversion and shared by every place they occur: a record repeats the same
// few keys and names many thousand times, and a shared str costs neither an
// allocation nor a hash.
constexpr size_t kSharedTextMax = 48;

struct TextHash {
  size_t operator()(std::string_view s) const { return static_cast<size_t>(shared::key_hash(s)); }
};

// What one conversion has made so far. A list or map that several holders
// share becomes one Python object that they all hold, as a Python value
// would be shared, so that a record holding the same list under many keys (a
// dependency map whose features share one dependency list, say) costs its
// size once. Only containers with more than one holder are remembered, and
// only for the conversion under way: a later conversion builds new objects.
// The texts' views point into the converted value, which outlives the
// conversion.
struct Conversion {
  std::unordered_map<const void *, py::object> containers;
  std::unordered_map<std::string_view, PyObject *, TextHash> texts;
  Conversion() = default;
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
  ~Conversion() {
    for (auto &entry : texts) Py_XDECREF(entry.second);
  }
};

// The conversion under way on this thread, which a conversion started from
// inside it (an engine object's attribute, say) joins.
thread_local Conversion *t_conversion = nullptr;

py::object *converted_before(Conversion &c, const void *container, long holders) {
  if (holders < 2) return nullptr;
  auto it = c.containers.find(container);
  return it == c.containers.end() ? nullptr : &it->second;
}

void remember_converted(Conversion &c, const void *container, long holders, const py::object &out) {
  if (holders >= 2) c.containers.emplace(container, out);
}

PyObject *new_text(std::string_view s) {
  PyObject *out = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
  if (!out) throw py::error_already_set();
  return out;
}

// A new reference to the str of `s`.
PyObject *text_ref(Conversion &c, const std::string &s) {
  if (s.size() > kSharedTextMax) return new_text(s);
  auto [it, added] = c.texts.try_emplace(std::string_view(s), nullptr);
  if (added) {
    try {
      it->second = new_text(s);
    } catch (...) {
      c.texts.erase(it);
      throw;
    }
  }
  Py_INCREF(it->second);
  return it->second;
}

py::object to_python_depth(const Value &v, int depth, Conversion &c) {
  if (depth > 500) throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Value nesting exceeds 500 levels");
  const PyTypes &t = types();
  switch (v.kind()) {
    case Value::Kind::Null: return py::none();
    case Value::Kind::Bool: return py::bool_(v.as_bool());
    case Value::Kind::Int: return py::int_(v.as_int());
    case Value::Kind::Float: return py::float_(v.as_float());
    case Value::Kind::String: return py::reinterpret_steal<py::object>(text_ref(c, v.as_string()));
    case Value::Kind::BigInt:
      return py::reinterpret_steal<py::object>(PyLong_FromString(v.get<shared::BigInt>().text.c_str(), nullptr, 10));
    case Value::Kind::List: {
      const Value::ListPtr &list = v.list_ptr();
      if (py::object *seen = converted_before(c, list.get(), list.use_count())) return *seen;
      const size_t n = list->size();
      auto out = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(n)));
      if (!out) throw py::error_already_set();
      // Slots not yet set are NULL, which the list's release skips.
      for (size_t i = 0; i < n; ++i)
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), to_python_depth((*list)[i], depth + 1, c).release().ptr());
      remember_converted(c, list.get(), list.use_count(), out);
      return out;
    }
    case Value::Kind::Map: {
      const Value::MapPtr &map = v.map_ptr();
      if (py::object *seen = converted_before(c, map.get(), map.use_count())) return *seen;
      py::dict out;
      for (const auto &[k, item] : *map) {
        auto key = py::reinterpret_steal<py::object>(text_ref(c, k));
        py::object value = to_python_depth(item, depth + 1, c);
        if (PyDict_SetItem(out.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
      }
      remember_converted(c, map.get(), map.use_count(), out);
      return out;
    }
    case Value::Kind::Object: {
      const auto &obj = v.as_object();
      if (!obj) return py::none();
      const shared::HostObject *raw = obj.get();
      if (auto *holder = dynamic_cast<const PyObjectHolder *>(raw)) return holder->object();
      // A record text made on first read is the host's str.
      if (auto *text = dynamic_cast<const shared::DeferredText *>(raw)) return py::str(text->text());
      if (auto *member = dynamic_cast<const shared::EnumMember *>(raw)) {
        py::handle cls = python_enum_class(member->descriptor().name);
        if (cls) return cls[py::str(member->name())];
        return py::str(member->name());
      }
      return py::cast(obj);
    }
    case Value::Kind::Uuid: {
      const auto &b = v.get<shared::Uuid>().bytes;
      return t.uuid_cls(py::arg("bytes") = py::bytes(reinterpret_cast<const char *>(b.data()), b.size()));
    }
    case Value::Kind::Date: {
      shared::CivilDate c = shared::civil_from_days(v.get<shared::Date>().days);
      return t.date_cls(c.year, c.month, c.day);
    }
    case Value::Kind::Time: {
      int64_t m = v.get<shared::Time>().micros;
      return t.time_cls(m / 3'600'000'000LL, m / 60'000'000 % 60, m / 1'000'000 % 60, m % 1'000'000);
    }
    case Value::Kind::Timestamp: {
      const auto &ts = v.get<shared::Timestamp>();
      int64_t days = ts.micros / kMicrosPerDay, m = ts.micros % kMicrosPerDay;
      if (m < 0) {
        m += kMicrosPerDay;
        --days;
      }
      shared::CivilDate c = shared::civil_from_days(days);
      py::object out = t.datetime_cls(c.year, c.month, c.day, m / 3'600'000'000LL, m / 60'000'000 % 60,
                                      m / 1'000'000 % 60, m % 1'000'000);
      if (ts.with_time_zone) out = out.attr("replace")(py::arg("tzinfo") = t.timezone_utc);
      return out;
    }
    case Value::Kind::Interval: {
      const auto &i = v.get<shared::Interval>();
      return t.timedelta_cls(py::arg("days") = static_cast<int64_t>(i.months) * 30 + i.days,
                             py::arg("microseconds") = i.micros);
    }
    case Value::Kind::Decimal: return t.decimal_cls(v.get<shared::Decimal>().text);
    case Value::Kind::Bytes: return py::bytes(v.get<shared::Bytes>().data);
  }
  return py::none();
}

}  // namespace

py::object to_python(const Value &value) {
  if (t_conversion) return to_python_depth(value, 0, *t_conversion);
  Conversion conversion;
  // The objects made here are new and acyclic: a collection started by
  // their allocation would walk a record of hundreds of thousands of
  // objects in vain (a third of the conversion's time on a large record),
  // so the collector waits for the end of the conversion.
#if PY_VERSION_HEX >= 0x030A0000
  const bool collecting = PyGC_Disable() != 0;
#else
  const bool collecting = false;
#endif
  t_conversion = &conversion;
  struct Reset {
    bool collecting;
    ~Reset() {
      t_conversion = nullptr;
#if PY_VERSION_HEX >= 0x030A0000
      if (collecting) PyGC_Enable();
#endif
    }
  } reset{collecting};
  return to_python_depth(value, 0, conversion);
}

namespace {

// --- Responses made as they are read ---
//
// A value of a ResponseDict that is not made yet: the record's value, and
// the Python value once made (kept, so that every key that holds it reads
// the same object).
struct DeferredValue {
  explicit DeferredValue(Value v) : value(std::move(v)) {}
  Value value;
  py::object made;
};

PyTypeObject *g_deferred_type = nullptr;
PyObject *g_response_dict = nullptr;

bool is_deferred(py::handle obj) { return g_deferred_type && Py_TYPE(obj.ptr()) == g_deferred_type; }

Value deferred_to_value(py::handle obj, int depth) {
  const DeferredValue &d = obj.cast<const DeferredValue &>();
  return d.made ? from_python_depth(d.made, depth) : d.value;
}

// One making of values: texts shared as in a whole conversion, and the one
// DeferredValue of each container that several values of this making hold.
struct OnDemand {
  Conversion conversion;
  std::unordered_map<const void *, py::object> pending;
};

py::object made_now(const Value &v, int depth, OnDemand &s);

py::object new_response_dict() {
  PyObject *out = PyObject_CallNoArgs(g_response_dict);
  if (!out) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(out);
}

// A value as a ResponseDict holds it: a container or an engine object to be
// made when read, anything else made now.
py::object entry_value(const Value &v, OnDemand &s) {
  const void *container = nullptr;
  long holders = 0;
  switch (v.kind()) {
    case Value::Kind::Map: {
      const shared::ValueMap &m = v.as_map();
      if (!m.deferred_source() && m.empty()) return new_response_dict();
      container = &m;
      holders = v.map_ptr().use_count();
      break;
    }
    case Value::Kind::List:
      if (v.as_list().empty()) return py::list();
      container = v.list_ptr().get();
      holders = v.list_ptr().use_count();
      break;
    case Value::Kind::Object: {
      const auto &obj = v.as_object();
      if (!obj || dynamic_cast<const PyObjectHolder *>(obj.get())) return to_python_depth(v, 0, s.conversion);
      container = obj.get();
      holders = obj.use_count();
      break;
    }
    default: return to_python_depth(v, 0, s.conversion);
  }
  if (holders > 1)
    if (auto it = s.pending.find(container); it != s.pending.end()) return it->second;
  py::object out = py::cast(DeferredValue(v));
  if (holders > 1) s.pending.emplace(container, out);
  return out;
}

py::object response_dict(const shared::ValueMap &m, OnDemand &s) {
  py::object out = new_response_dict();
  for (const auto &[k, item] : m) {
    auto key = py::reinterpret_steal<py::object>(text_ref(s.conversion, k));
    py::object value = entry_value(item, s);
    if (PyDict_SetItem(out.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
  }
  return out;
}

// Maps as ResponseDicts, lists whole (their maps as ResponseDicts), the rest
// as to_python makes it.
py::object made_now(const Value &v, int depth, OnDemand &s) {
  if (depth > 500) throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Value nesting exceeds 500 levels");
  switch (v.kind()) {
    case Value::Kind::Map: {
      const Value::MapPtr &map = v.map_ptr();
      if (py::object *seen = converted_before(s.conversion, map.get(), map.use_count())) return *seen;
      py::object out = response_dict(*map, s);
      remember_converted(s.conversion, map.get(), map.use_count(), out);
      return out;
    }
    case Value::Kind::List: {
      const Value::ListPtr &list = v.list_ptr();
      if (py::object *seen = converted_before(s.conversion, list.get(), list.use_count())) return *seen;
      const size_t n = list->size();
      auto out = py::reinterpret_steal<py::list>(PyList_New(static_cast<Py_ssize_t>(n)));
      if (!out) throw py::error_already_set();
      for (size_t i = 0; i < n; ++i)
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), made_now((*list)[i], depth + 1, s).release().ptr());
      remember_converted(s.conversion, list.get(), list.use_count(), out);
      return out;
    }
    default: return to_python_depth(v, depth, s.conversion);
  }
}

// Runs `make` with the collector waiting, as to_python does.
template <class Make>
py::object making(Make make) {
#if PY_VERSION_HEX >= 0x030A0000
  const bool collecting = PyGC_Disable() != 0;
#else
  const bool collecting = false;
#endif
  struct Reset {
    bool collecting;
    ~Reset() {
#if PY_VERSION_HEX >= 0x030A0000
      if (collecting) PyGC_Enable();
#endif
    }
  } reset{collecting};
  OnDemand s;
  return make(s);
}

py::object resolve(DeferredValue &d) {
  if (!d.made) d.made = making([&](OnDemand &s) { return made_now(d.value, 0, s); });
  return d.made;
}

// Makes every value of a ResponseDict still to be made.
void resolve_all(py::handle dict) {
  if (!PyDict_Check(dict.ptr())) return;
  std::vector<std::pair<py::object, py::object>> found;
  PyObject *key = nullptr, *value = nullptr;
  Py_ssize_t pos = 0;
  while (PyDict_Next(dict.ptr(), &pos, &key, &value))
    if (is_deferred(value))
      found.emplace_back(py::reinterpret_borrow<py::object>(key), py::reinterpret_borrow<py::object>(value));
  for (auto &[k, v] : found) {
    py::object made = resolve(v.cast<DeferredValue &>());
    if (PyDict_SetItem(dict.ptr(), k.ptr(), made.ptr()) != 0) throw py::error_already_set();
  }
}

// The class is Python so that it is an ordinary dict subclass: every reader
// that goes through the dict's methods or the mapping protocol reads the
// made values; dict(d), {**d}, d | e and json.dumps read them through
// keys()/__getitem__ and items() (overridden here for that reason). The
// dict's own repr is kept (pprint lays out only dicts that keep it): a value
// not made yet prints as the value made of it.
constexpr const char *kResponseDict = R"(
class ResponseDict(dict):
    """A map of a response: each value is made from the engine's record when it is first read."""
    __slots__ = ()

    def __getitem__(self, key):
        value = dict.__getitem__(self, key)
        if type(value) is _DeferredValue:
            value = value._resolve()
            dict.__setitem__(self, key, value)
        return value

    def get(self, key, default=None):
        return self[key] if dict.__contains__(self, key) else default

    def __iter__(self):
        return dict.__iter__(self)

    def items(self):
        _resolve_all(self)
        return dict.items(self)

    def values(self):
        _resolve_all(self)
        return dict.values(self)

    def pop(self, key, *default):
        if dict.__contains__(self, key):
            value = self[key]
            dict.__delitem__(self, key)
            return value
        return dict.pop(self, key, *default)

    def popitem(self):
        _resolve_all(self)
        return dict.popitem(self)

    def setdefault(self, key, default=None):
        return self[key] if dict.__contains__(self, key) else dict.setdefault(self, key, default)

    def copy(self):
        _resolve_all(self)
        return dict.copy(self)

    def __eq__(self, other):
        _resolve_all(self)
        _resolve_all(other)
        return dict.__eq__(self, other)

    def __ne__(self, other):
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal

    __hash__ = None

    def __or__(self, other):
        _resolve_all(self)
        _resolve_all(other)
        return dict.__or__(self, other)

    def __ror__(self, other):
        _resolve_all(self)
        return dict.__ror__(self, other)

    def __ior__(self, other):
        _resolve_all(other)
        return dict.__ior__(self, other)

    def __reduce_ex__(self, protocol):
        return (dict, (self.copy(),))

    def __reduce__(self):
        return self.__reduce_ex__(2)
)";

}  // namespace

py::object to_python_on_demand(const Value &value) {
  if (!g_response_dict || !value.is_map()) return to_python(value);
  return making([&](OnDemand &s) {
    py::dict out;
    for (const auto &[k, item] : value.as_map()) {
      auto key = py::reinterpret_steal<py::object>(text_ref(s.conversion, k));
      py::object v = item.is_map() ? made_now(item, 1, s) : to_python_depth(item, 1, s.conversion);
      if (PyDict_SetItem(out.ptr(), key.ptr(), v.ptr()) != 0) throw py::error_already_set();
    }
    return py::object(std::move(out));
  });
}

void bind_on_demand_values(py::module_ &mod) {
  if (g_response_dict) return;
  auto cls = py::class_<DeferredValue>(mod, "_DeferredValue")
                 .def("_resolve", [](DeferredValue &d) { return resolve(d); })
                 .def("__repr__", [](DeferredValue &d) { return py::repr(resolve(d)); });
  g_deferred_type = reinterpret_cast<PyTypeObject *>(cls.ptr());
  mod.def("_resolve_all", [](py::handle d) { resolve_all(d); });
  py::exec(kResponseDict, mod.attr("__dict__"));
  g_response_dict = py::object(mod.attr("ResponseDict")).release().ptr();
}

PyObjectHolder::~PyObjectHolder() {
  if (!Py_IsInitialized()) {
    obj_.release();  // the interpreter is gone: nothing left to release into
    return;
  }
  py::gil_scoped_acquire gil;
  obj_ = py::object();
}

std::string PyObjectHolder::type_name() const {
  py::gil_scoped_acquire gil;
  return py::type::handle_of(obj_).attr("__name__").cast<std::string>();
}

std::string PyObjectHolder::str() const {
  py::gil_scoped_acquire gil;
  return py::str(obj_).cast<std::string>();
}

std::string PyObjectHolder::repr() const {
  py::gil_scoped_acquire gil;
  return py::repr(obj_).cast<std::string>();
}

std::optional<Value> PyObjectHolder::get_attr(std::string_view name) const {
  py::gil_scoped_acquire gil;
  std::string n(name);
  if (!py::hasattr(obj_, n.c_str())) return std::nullopt;
  try {
    return from_python(obj_.attr(n.c_str()));
  } catch (py::error_already_set &e) {
    raise_as_engine_error(e);
  }
}

std::vector<std::string> PyObjectHolder::attribute_names() const {
  py::gil_scoped_acquire gil;
  std::vector<std::string> out;
  if (!py::hasattr(obj_, "__dict__")) return out;
  py::object d = obj_.attr("__dict__");
  if (!py::isinstance<py::dict>(d)) throw shared::TypeError("__dict__ is not a dictionary");
  for (auto [k, v] : d.cast<py::dict>()) {
    if (!py::isinstance<py::str>(k)) throw shared::TypeError("attribute names must be str");
    out.push_back(k.cast<std::string>());
  }
  return out;
}

bool PyObjectHolder::is_callable() const {
  py::gil_scoped_acquire gil;
  return PyCallable_Check(obj_.ptr());
}

Value PyObjectHolder::call(const shared::CallArgs &args) const {
  py::gil_scoped_acquire gil;
  py::tuple positional(args.positional.size());
  for (size_t i = 0; i < args.positional.size(); ++i) positional[i] = to_python(args.positional[i]);
  py::dict keyword;
  for (const auto &[k, v] : args.keyword) keyword[py::str(k)] = to_python(v);
  try {
    return from_python(obj_(*positional, **keyword));
  } catch (py::error_already_set &e) {
    raise_as_engine_error(e);
  }
}

py::object python_exception(const shared::CodedException &e) {
  PythonClasses &c = python_classes();
  py::handle cls = dynamic_cast<const shared::UserException *>(&e) ? c.user_exception : c.application_exception;
  // Built through __new__ so that the exception's args are exactly what a
  // Python raise site gives: (code, message) or nothing.
  py::object inst = e.positional() ? cls.attr("__new__")(cls, e.code(), e.message()) : cls.attr("__new__")(cls);
  inst.attr("code") = e.code();
  inst.attr("message") = e.message();
  inst.attr("location") = to_python(e.location());
  inst.attr("extensions") = to_python(e.extensions());
  return inst;
}

void raise_as_engine_error(py::error_already_set &e) {
  PythonClasses &c = python_classes();
  auto coded_fields = [&](bool &positional) {
    py::object v = e.value();
    py::tuple args = v.attr("args");
    positional = args.size() > 0;
  };
  if (c.user_exception && e.matches(c.user_exception)) {
    bool positional;
    coded_fields(positional);
    py::object v = e.value();
    throw shared::UserException(v.attr("code").cast<std::string>(), v.attr("message").cast<std::string>(),
                                from_python(v.attr("location")), from_python(v.attr("extensions")), positional);
  }
  if (c.application_exception && e.matches(c.application_exception)) {
    bool positional;
    coded_fields(positional);
    py::object v = e.value();
    throw shared::ApplicationException(v.attr("code").cast<std::string>(), v.attr("message").cast<std::string>(),
                                       from_python(v.attr("location")), from_python(v.attr("extensions")),
                                       positional);
  }
  if (e.matches(PyExc_TypeError)) throw shared::TypeError(py::str(e.value()).cast<std::string>());
  throw;
}

}  // namespace tarnwick::py_bindings
