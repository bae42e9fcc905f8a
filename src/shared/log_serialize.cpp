// Plain-data form of value graphs for the debug dump (see log_serialize.h).
#include "shared/log_serialize.h"

#include <unordered_set>

#include "shared/enum_base.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::shared {

namespace {

// Turns a value graph into plain maps, lists and texts by depth-first recursion.
// serialize_object_for_logging starts convert with an empty set of addresses, and each call adds
// its own container to that set while its members are converted. Meeting an address already in the
// set means a cycle, which becomes a marker text. Values with no members to descend into end as
// their class name, from host_class_name, followed by their text.
constexpr int kMaxDepth = 500;

const void *identity(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::List: return v.list_ptr().get();
    case Value::Kind::Map: return v.map_ptr().get();
    case Value::Kind::Object: return v.as_object().get();
    default: return nullptr;  // plain values cannot form cycles
  }
}

// path holds just the containers between the root and obj, not everything visited, so a list
// shared by two siblings is written out twice and only a true ancestor is reported as circular.
Value convert(const Value &obj, std::unordered_set<const void *> &path, int depth) {
  if (depth > kMaxDepth)
    throw ApplicationException(codes::VALUE_TOO_DEEP, "Value nesting exceeds " + std::to_string(kMaxDepth) + " levels");
  const void *id = identity(obj);
  // Returns before the Leave guard exists; otherwise its destructor would erase the entry that
  // belongs to the ancestor still being converted.
  if (id && path.count(id)) return Value("<circular_ref>");
  if (id) path.insert(id);
  // Removes the address on every way out, including an exception from a nested call.
  struct Leave {
    std::unordered_set<const void *> &path;
    const void *id;
    ~Leave() {
      if (id) path.erase(id);
    }
  } leave{path, id};

  if (obj.is_map()) {
    ValueMap out;
    for (const auto &[k, v] : obj.as_map()) out.set(k, convert(v, path, depth + 1));
    return Value(std::move(out));
  }
  if (obj.is_list()) {
    ValueList out;
    for (const auto &v : obj.as_list()) out.push_back(convert(v, path, depth + 1));
    return Value(std::move(out));
  }
  if (obj.is_object() && obj.as_object()) {
    // Must precede the attribute walk, so that the placeholder is written as the marker and not as
    // an ordinary object.
    if (obj.object_as<CircularRef>()) return Value("<circular_ref>");
    if (auto member = obj.object_as<EnumMember>())
      return Value("<enum '" + std::string(member->descriptor().name) + "'>" + member->name());
    std::vector<std::string> names = obj.as_object()->attribute_names();
    if (!names.empty()) {
      ValueMap out;
      for (const std::string &name : names) {
        // Underscore names are left out. An object with nothing but such names becomes an empty
        // map, while one without any attributes falls through to the class text below.
        if (!name.empty() && name[0] == '_') continue;
        std::optional<Value> v = obj.as_object()->get_attr(name);
        // A listed attribute that yields no value is kept as null, so its name still shows.
        out.set(name, v ? convert(*v, path, depth + 1) : Value());
      }
      return Value(std::move(out));
    }
  }
  return Value("<class '" + host_class_name(obj) + "'>" + py_str(obj));
}

}  // namespace

std::string host_class_name(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return "NoneType";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int:
    // Both integer kinds share one name, since the host has a single integer type.
    case Value::Kind::BigInt: return "int";
    case Value::Kind::Float: return "float";
    case Value::Kind::String: return "str";
    case Value::Kind::List: return "list";
    case Value::Kind::Map: return "dict";
    // A null object pointer is named like null.
    case Value::Kind::Object: return v.as_object() ? v.as_object()->type_name() : "NoneType";
    case Value::Kind::Date: return "datetime.date";
    case Value::Kind::Time: return "datetime.time";
    case Value::Kind::Timestamp: return "datetime.datetime";
    case Value::Kind::Interval: return "datetime.timedelta";
    case Value::Kind::Decimal: return "decimal.Decimal";
    case Value::Kind::Uuid: return "uuid.UUID";
    case Value::Kind::Bytes: return "bytes";
  }
  return "object";
}

Value serialize_object_for_logging(const Value &obj) {
  std::unordered_set<const void *> path;
  return convert(obj, path, 0);
}

}  // namespace tarnwick::shared
