// Python methods of str, list and dict values, one table per kind.
#include "template/methods.h"

#include <algorithm>
#include <unordered_map>

#include "template/errors.h"
#include "template/ops.h"

namespace tarnwick::tmpl {

namespace {

using Method = Value (*)(const Value &self, const CallArgs &args);
using MethodTable = std::unordered_map<std::string_view, Method>;

// Looks at positional arguments only. The returned reference points into args and is valid no
// longer than args is.
const Value &required(const CallArgs &args, size_t index, const char *method) {
  if (index >= args.positional.size())
    throw OperationError(std::string(method) + "() takes at least " + std::to_string(index + 1) + " argument");
  return args.positional[index];
}
// A keyword match wins over the position, and keywords are searched only when a name is given. A
// missing argument comes back as a null Value, so callers cannot tell it from an explicit null;
// dict_pop() counts the arguments itself for that reason.
Value optional_arg(const CallArgs &args, size_t index, std::string_view name = {}) {
  if (!name.empty())
    for (const auto &[k, v] : args.keyword)
      if (k == name) return v;
  return index < args.positional.size() ? args.positional[index] : Value();
}
// Returns a reference into v, so v must outlive its use; str_split() keeps its separator in a
// local variable for this.
const std::string &text_arg(const Value &v, const char *method) {
  if (!v.is_string()) {
    require_defined(v);
    throw OperationError(std::string(method) + "() argument must be str, not " + python_type_name(v));
  }
  return v.as_string();
}
// Null selects the default, which lets the result of optional_arg() be passed straight in.
// Booleans count as 0 or 1.
int64_t int_arg(const Value &v, int64_t dflt) {
  if (v.is_null()) return dflt;
  if (v.is_int()) return v.as_int();
  if (v.is_bool()) return v.as_bool() ? 1 : 0;
  require_defined(v);
  throw OperationError("'" + python_type_name(v) + "' object cannot be interpreted as an integer");
}

// ---- str ----
Value str_replace(const Value &self, const CallArgs &a) {
  // An omitted count is passed on as -1.
  return Value(py_replace(self.as_string(), text_arg(required(a, 0, "replace"), "replace"),
                          text_arg(required(a, 1, "replace"), "replace"), int_arg(optional_arg(a, 2), -1)));
}
Value str_lower(const Value &self, const CallArgs &) { return Value(py_lower(self.as_string())); }
Value str_upper(const Value &self, const CallArgs &) { return Value(py_upper(self.as_string())); }
// The three strip methods share py_strip and differ in the two flags, which choose the left and
// the right end. An omitted argument is passed as null.
Value str_strip(const Value &self, const CallArgs &a) { return Value(py_strip(self.as_string(), optional_arg(a, 0), true, true)); }
Value str_lstrip(const Value &self, const CallArgs &a) { return Value(py_strip(self.as_string(), optional_arg(a, 0), true, false)); }
Value str_rstrip(const Value &self, const CallArgs &a) { return Value(py_strip(self.as_string(), optional_arg(a, 0), false, true)); }
Value str_capitalize(const Value &self, const CallArgs &) { return Value(py_capitalize(self.as_string())); }
Value str_title(const Value &self, const CallArgs &) { return Value(py_title(self.as_string())); }

// Shared by startswith and endswith. A list of affixes matches if one of its entries does, so an
// empty list gives false, whereas an empty string matches every text.
bool affix_match(const Value &self, const Value &affix, bool prefix, const char *method) {
  const std::string &s = self.as_string();
  auto one = [&](const Value &a) {
    const std::string &t = text_arg(a, method);
    // Besides being a quick answer, this keeps s.size() - t.size() below from wrapping around.
    if (t.size() > s.size()) return false;
    return prefix ? s.compare(0, t.size(), t) == 0 : s.compare(s.size() - t.size(), t.size(), t) == 0;
  };
  if (affix.is_list()) return std::any_of(affix.as_list().begin(), affix.as_list().end(), one);
  return one(affix);
}
Value str_startswith(const Value &self, const CallArgs &a) {
  return Value(affix_match(self, required(a, 0, "startswith"), true, "startswith"));
}
Value str_endswith(const Value &self, const CallArgs &a) {
  return Value(affix_match(self, required(a, 0, "endswith"), false, "endswith"));
}

// Works in two modes. Without a separator, runs of whitespace split and no empty pieces arise;
// with one, each occurrence splits, so "a,,b" gives "a", "", "b". A negative maxsplit means no
// limit.
Value str_split(const Value &self, const CallArgs &a) {
  const std::string &s = self.as_string();
  Value sep = optional_arg(a, 0, "sep");
  int64_t maxsplit = int_arg(optional_arg(a, 1, "maxsplit"), -1);
  ValueList out;
  if (sep.is_null()) {
    size_t i = 0;
    // The range from "\t" to "\r" covers tab, newline, vertical tab, form feed and carriage
    // return.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (true) {
      while (i < s.size() && space(s[i])) ++i;
      if (i >= s.size()) break;
      if (maxsplit >= 0 && static_cast<int64_t>(out.size()) == maxsplit) {
        size_t end = s.size();
        while (end > i && space(s[end - 1])) --end;
        out.emplace_back(s.substr(i, end - i));
        break;
      }
      size_t j = i;
      while (j < s.size() && !space(s[j])) ++j;
      out.emplace_back(s.substr(i, j - i));
      i = j;
    }
    return Value(std::move(out));
  }
  const std::string &d = text_arg(sep, "split");
  // An empty separator would be found at pos itself again and again, and the loop below would
  // never advance.
  if (d.empty()) throw OperationError("empty separator");
  size_t pos = 0;
  // Each piece added stands for one split made. With maxsplit 1, "a,b,c" gives "a" here and "b,c"
  // as the rest.
  while (maxsplit < 0 || static_cast<int64_t>(out.size()) < maxsplit) {
    size_t hit = s.find(d, pos);
    if (hit == std::string::npos) break;
    out.emplace_back(s.substr(pos, hit - pos));
    pos = hit + d.size();
  }
  // The rest is added even when empty, so "a," gives "a" and "", and an empty text gives one empty
  // piece. pos is at most s.size(), which substr accepts.
  out.emplace_back(s.substr(pos));
  return Value(std::move(out));
}

Value str_join(const Value &self, const CallArgs &a) {
  auto items = iterate(required(a, 0, "join"));
  std::string out;
  for (size_t i = 0; i < items->size(); ++i) {
    if (i) out += self.as_string();
    const Value &item = (*items)[i];
    // Items are not converted to text: a number in the list is an error that names its index, as
    // in Python.
    if (!item.is_string())
      throw OperationError("sequence item " + std::to_string(i) + ": expected str instance, " + python_type_name(item) +
                       " found");
    out += item.as_string();
  }
  return Value(std::move(out));
}

Value str_find(const Value &self, const CallArgs &a) {
  const std::string &s = self.as_string();
  size_t hit = s.find(text_arg(required(a, 0, "find"), "find"));
  if (hit == std::string::npos) return Value(int64_t{-1});
  // The search works on bytes, but templates count characters, so the bytes before the hit are
  // measured in code points. In "äb" the "b" is at byte 2 and the result is 1.
  return Value(static_cast<int64_t>(utf8_length(std::string_view(s).substr(0, hit))));
}

Value str_count(const Value &self, const CallArgs &a) {
  const std::string &s = self.as_string();
  const std::string &t = text_arg(required(a, 0, "count"), "count");
  // An empty text matches before each character and at the end, so "abc" gives 4. It needs its own
  // case because the loop below would not advance.
  if (t.empty()) return Value(static_cast<int64_t>(utf8_length(s) + 1));
  int64_t n = 0;
  // Continues behind each hit, so matches do not overlap: "aa" occurs twice in "aaaa".
  for (size_t pos = s.find(t); pos != std::string::npos; pos = s.find(t, pos + t.size())) ++n;
  return Value(n);
}

// ---- list ----
Value list_append(const Value &self, const CallArgs &a) {
  // Changes the list in place and returns null, as the other modifying methods without a result
  // do.
  self.as_list().push_back(required(a, 0, "append"));
  return Value();
}
Value list_extend(const Value &self, const CallArgs &a) {
  auto items = iterate(required(a, 0, "extend"));
  ValueList copy(*items);  // the argument may be the list itself
  self.as_list().insert(self.as_list().end(), copy.begin(), copy.end());
  return Value();
}
Value list_pop(const Value &self, const CallArgs &a) {
  auto &l = self.as_list();
  if (l.empty()) throw OperationError("pop from empty list");
  int64_t i = int_arg(optional_arg(a, 0), -1);
  // Negative indexes count from the end. In a list of three, -1 becomes 2, while -4 becomes -1 and
  // is rejected below.
  if (i < 0) i += static_cast<int64_t>(l.size());
  if (i < 0 || i >= static_cast<int64_t>(l.size())) throw OperationError("pop index out of range");
  // Taken before the erase, which destroys the element.
  Value v = l[i];
  l.erase(l.begin() + i);
  return v;
}
Value list_insert(const Value &self, const CallArgs &a) {
  auto &l = self.as_list();
  int64_t i = int_arg(required(a, 0, "insert"), 0);
  const int64_t n = static_cast<int64_t>(l.size());
  // Insert clamps where pop throws. In a list of three, -1 becomes 2, -10 becomes 0 and 99 becomes
  // 3, which appends.
  if (i < 0) i = std::max<int64_t>(0, i + n);
  i = std::min(i, n);
  l.insert(l.begin() + i, required(a, 1, "insert"));
  return Value();
}
Value list_index(const Value &self, const CallArgs &a) {
  const auto &l = self.as_list();
  const Value &x = required(a, 0, "index");
  for (size_t i = 0; i < l.size(); ++i)
    if (equals(l[i], x)) return Value(static_cast<int64_t>(i));
  throw OperationError("value is not in list");
}
Value list_count(const Value &self, const CallArgs &a) {
  int64_t n = 0;
  for (const auto &v : self.as_list()) n += equals(v, required(a, 0, "count"));
  return Value(n);
}
// Builds a new list, so adding to or removing from the copy leaves the original's length alone.
Value list_copy(const Value &self, const CallArgs &) { return Value(ValueList(self.as_list())); }

// ---- dict ----
Value dict_get(const Value &self, const CallArgs &a) {
  const Value &key = required(a, 0, "get");
  // A key that is not a string cannot be in the map, so it leads to the default instead of an
  // error. Without a default the result is null.
  if (key.is_string())
    if (const Value *v = self.as_map().find(key.as_string())) return *v;
  return optional_arg(a, 1);
}
Value dict_items(const Value &self, const CallArgs &) {
  ValueList out;
  out.reserve(self.as_map().size());
  // Each entry becomes a two-element list of key and value. The result is a separate list, so
  // changing the dict while looping over it does not disturb the loop.
  for (const auto &[k, v] : self.as_map()) out.emplace_back(ValueList{Value(k), v});
  return Value(std::move(out));
}
Value dict_keys(const Value &self, const CallArgs &) {
  ValueList out;
  for (const auto &e : self.as_map()) out.emplace_back(e.first);
  return Value(std::move(out));
}
Value dict_values(const Value &self, const CallArgs &) {
  ValueList out;
  for (const auto &e : self.as_map()) out.push_back(e.second);
  return Value(std::move(out));
}
Value dict_copy(const Value &self, const CallArgs &) { return Value(ValueMap(self.as_map())); }
Value dict_pop(const Value &self, const CallArgs &a) {
  const Value &key = required(a, 0, "pop");
  if (key.is_string()) {
    if (const Value *v = self.as_map().find(key.as_string())) {
      // v points into the map, so the value is copied out before erase makes the pointer invalid.
      Value out = *v;
      self.as_map().erase(key.as_string());
      return out;
    }
  }
  // Tests the argument count rather than for null, so an explicit null default is returned and
  // does not turn into a KeyError.
  if (a.positional.size() > 1) return a.positional[1];
  throw OperationError("KeyError: " + to_str(key));
}
Value dict_update(const Value &self, const CallArgs &a) {
  if (!a.positional.empty()) {
    const Value &other = a.positional[0];
    if (!other.is_map()) throw OperationError("dict.update() needs a dict");
    // The argument may be this very dict, and the copy avoids iterating over a map while writing
    // to it.
    ValueMap copy(other.as_map());
    for (auto &[k, v] : copy) self.as_map().set(k, v);
  }
  // Keywords follow the mapping, so they are written last when a key appears in both.
  for (const auto &[k, v] : a.keyword) self.as_map().set(k, v);
  return Value();
}
Value dict_setdefault(const Value &self, const CallArgs &a) {
  const Value &key = required(a, 0, "setdefault");
  // Unlike get, this may have to store the key, and the map takes string keys, so other kinds are
  // refused.
  if (!key.is_string()) throw OperationError("dict keys must be str");
  if (const Value *v = self.as_map().find(key.as_string())) return *v;
  Value dflt = optional_arg(a, 1);
  // Without a default, null is stored under the key; a later setdefault then finds that entry and
  // returns the null.
  self.as_map().set(key.as_string(), dflt);
  return dflt;
}

// The tables are built once, on the first call. Their string_view keys point at string literals,
// which live as long as the program; a key from a temporary string would dangle. Kinds without
// methods get the empty table, so lookups on them simply find nothing.
const MethodTable &table_for(const Value &self) {
  static const MethodTable str_methods = {
      {"replace", str_replace}, {"lower", str_lower},           {"upper", str_upper},
      {"strip", str_strip},     {"lstrip", str_lstrip},         {"rstrip", str_rstrip},
      {"split", str_split},     {"startswith", str_startswith}, {"endswith", str_endswith},
      {"join", str_join},       {"capitalize", str_capitalize}, {"title", str_title},
      {"find", str_find},       {"count", str_count},
  };
  static const MethodTable list_methods = {
      {"append", list_append}, {"extend", list_extend}, {"pop", list_pop},   {"insert", list_insert},
      {"index", list_index},   {"count", list_count},   {"copy", list_copy},
  };
  static const MethodTable dict_methods = {
      {"get", dict_get},   {"items", dict_items}, {"keys", dict_keys},     {"values", dict_values},
      {"copy", dict_copy}, {"pop", dict_pop},     {"update", dict_update}, {"setdefault", dict_setdefault},
  };
  static const MethodTable none;
  switch (self.kind()) {
    case Value::Kind::String: return str_methods;
    case Value::Kind::List: return list_methods;
    case Value::Kind::Map: return dict_methods;
    default: return none;
  }
}

}  // namespace

bool is_method(const Value &self, std::string_view name) { return table_for(self).count(name) > 0; }

Value bound_method(const Value &self, std::string_view name) {
  // at() throws std::out_of_range for an unknown name, so check with is_method() first.
  Method m = table_for(self).at(name);
  // The lambda holds its own Value for self, so the function can be stored and called after the
  // caller's reference is gone.
  return Value(std::make_shared<BuiltinFunction>(std::string(name), [self, m](const CallArgs &args) { return m(self, args); }));
}

// An empty optional means that the kind has no such method. This differs from a method that ran
// and returned null, such as append, so callers must test the optional and not the Value.
std::optional<Value> call_method(const Value &self, std::string_view name, const CallArgs &args) {
  const auto &table = table_for(self);
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second(self, args);
}

}  // namespace tarnwick::tmpl
