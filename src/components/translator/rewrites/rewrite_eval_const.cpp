// Constant values as Corvex literal text.
#include "components/translator/rewrites/rewrite_eval_const.h"

#include <vector>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"
#include "shared/temporal.h"

namespace tarnwick::translator::rewrites {

using shared::Value;

namespace {

std::string scalar_text(const Value &value) {
  using K = Value::Kind;
  switch (value.kind()) {
    case K::Null: return "NULL";
    case K::Bool: return value.as_bool() ? "TRUE" : "FALSE";
    case K::Int: return std::to_string(value.as_int());
    case K::BigInt: return value.get<shared::BigInt>().text;
    case K::Decimal: return value.get<shared::Decimal>().text;
    case K::Float: return shared::py_repr_float(value.as_float());
    case K::String: {
      std::string out = "'";
      for (char c : value.as_string()) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    }
    case K::Timestamp: return "TIMESTAMP '" + shared::py_str_timestamp(value.get<shared::Timestamp>()) + "'";
    case K::Date: return "DATE '" + shared::py_str_date(value.get<shared::Date>()) + "'";
    case K::Interval: {
      // A duration has no months: a month counts 30 days.
      const auto &i = value.get<shared::Interval>();
      const int64_t micros = (static_cast<int64_t>(i.months) * 30 + i.days) * 86400LL * 1000000LL + i.micros;
      return "INTERVAL '" + std::to_string(micros / 1000000) + "' SECOND";
    }
    default: return shared::py_str(value);
  }
}

}  // namespace

std::string format_const_value_for_corvex(const Value &value) {
  // Lists are written with an explicit stack, so no nesting depth of a
  // constant can exhaust the call stack.
  struct Frame {
    const shared::ValueList *list;
    size_t next;
  };
  if (!value.is_list()) return scalar_text(value);
  std::string out = "ARRAY[";
  std::vector<Frame> stack{{&value.as_list(), 0}};
  while (!stack.empty()) {
    if (stack.size() > static_cast<size_t>(shared::kMaxJsonDepth))
      throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Constant value nested too deeply");
    Frame &top = stack.back();
    if (top.next == top.list->size()) {
      out += "]";
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out += ", ";
    const Value &item = (*top.list)[top.next++];
    if (item.is_list()) {
      out += "ARRAY[";
      stack.push_back({&item.as_list(), 0});
    } else {
      out += scalar_text(item);
    }
  }
  return out;
}

}  // namespace tarnwick::translator::rewrites
