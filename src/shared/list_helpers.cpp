// List and name helpers (see list_helpers.h).
#include "shared/list_helpers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::shared {

namespace {

// Implements the list and name helpers as free functions that build new results and leave their
// inputs alone. Removing duplicates from values runs through hash_key, which turns each value into
// a text so that a plain set of strings can decide equality. Name checks read a table filled from
// name_char at compile time, so the character rules live in that one function. Flattening recurses
// through flatten_into with a depth count. Errors leave as TypeError for a wrong kind of member
// and as ApplicationException for excessive nesting or a failed identifier de-duplication.
constexpr bool name_char(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (first) return false;
  return c == '_' || c == '.' || c == '/' || c == ':' || c == '@' || c == '#';
}

// A text that is equal for exactly the values the host treats as the same
// hash key: numbers by numeric value, strings (and enum members) by text,
// objects by identity.
std::string hash_key(const Value &v) {
  // Tested before the kind switch so that an enum member gets the same key as its name. The
  // one-letter prefixes keep kinds apart: the text "1" becomes "s1" while the integer 1 becomes
  // "i1".
  if (const std::string *s = v.string_like()) return "s" + *s;
  switch (v.kind()) {
    case Value::Kind::Null: return "n";
    // Booleans share the integer prefix, so true and 1 both give "i1" and count as duplicates.
    case Value::Kind::Bool: return v.as_bool() ? "i1" : "i0";
    case Value::Kind::Int: return "i" + std::to_string(v.as_int());
    case Value::Kind::Float: {
      double d = v.as_float();
      // Whole floats take the integer form: 1.0 gives "i1", and -0.0 gives "i0" like 0. The bound
      // stays below 2^63 (about 9.223e18), because converting a larger double to int64_t is
      // undefined behaviour; infinities and NaN must be excluded for the same reason.
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
        return "i" + std::to_string(static_cast<int64_t>(d));
      return "f" + py_repr_float(d);
    }
    case Value::Kind::List:
    case Value::Kind::Map: throw TypeError(std::string("unhashable type: '") + (v.is_list() ? "list" : "dict") + "'");
    case Value::Kind::Object: {
      char buf[32];
      // Identity is the object's address, so two separate objects with equal contents stay
      // distinct. The key means something only while the objects are alive, which the input list
      // ensures during a de-duplication.
      std::snprintf(buf, sizeof buf, "o%p", static_cast<const void *>(v.as_object().get()));
      return buf;
    }
    // The kind number is part of the key, so values of two kinds that print alike don't collide.
    default: return "v" + std::to_string(static_cast<int>(v.kind())) + py_repr(v);
  }
}

void flatten_into(const ValueList &arr, ValueList &out, int depth) {
  // The outermost list is depth 0, so kMaxFlattenDepth levels of lists inside it are accepted and
  // one more raises. The check also ends the recursion for a list that contains itself.
  if (depth > kMaxFlattenDepth)
    throw ApplicationException(codes::VALUE_TOO_DEEP, "List nesting exceeds " + std::to_string(kMaxFlattenDepth) + " levels");
  // Members go to the one shared output in reading order: [1, [2, [3]], []] yields [1, 2, 3], an
  // empty list adding nothing.
  for (const Value &v : arr) {
    if (v.is_list()) flatten_into(v.as_list(), out, depth + 1);
    else out.push_back(v);
  }
}

}  // namespace

namespace {
// Bit 1: may start a name; bit 2: may follow. Feature lookups check every
// name they are asked for, so the check is one table read per byte.
struct NameCharTable {
  uint8_t bits[256] = {};
  constexpr NameCharTable() {
    // Runs over all 256 byte values, giving 3 for a letter or digit, 2 for '_' and the other
    // punctuation allowed after the start, and 0 for the rest, which includes each byte of a
    // non-ASCII character.
    for (int c = 0; c < 256; ++c)
      bits[c] = static_cast<uint8_t>((name_char(static_cast<char>(c), true) ? 1 : 0) |
                                     (name_char(static_cast<char>(c), false) ? 2 : 0));
  }
};
constexpr NameCharTable kNameChars;
}  // namespace

bool is_valid_name(std::string_view value) {
  // The empty test must come first, as value[0] is read right after it. The cast to unsigned char
  // keeps bytes from 0x80 up from becoming negative indexes where char is signed.
  if (value.empty() || !(kNameChars.bits[static_cast<unsigned char>(value[0])] & 1)) return false;
  for (size_t i = 1; i < value.size(); ++i)
    if (!(kNameChars.bits[static_cast<unsigned char>(value[i])] & 2)) return false;
  return true;
}

Value empty_dict_if_none(const std::string &key, const Value &value) {
  // Only null gives the empty map; an empty text, 0 or false is still stored under key.
  if (value.is_null()) return Value::map();
  return Value::map({{key, value}});
}

Value get_item_at_idx(const ValueList &arr, int64_t idx, Value default_value) {
  // The size is cast to signed so that a negative idx is compared as negative instead of wrapping
  // to a huge unsigned number.
  if (idx >= 0 && idx < static_cast<int64_t>(arr.size())) return arr[static_cast<size_t>(idx)];
  return default_value;
}

ValueList deduplicate_preserve_order(const ValueList &arr) {
  std::unordered_set<std::string> seen;
  ValueList out;
  // insert reports true only for a key not seen before, so [1, true, "1", 1.0] keeps 1 and "1".
  for (const Value &v : arr)
    if (seen.insert(hash_key(v)).second) out.push_back(v);
  return out;
}

std::vector<std::string> deduplicate_preserve_order(const std::vector<std::string> &arr) {
  // A list of one name (a statement selecting one feature) has no repeat.
  if (arr.size() < 2) return arr;
  // The views point into arr, which outlives the set. Views into out would break, since its
  // strings move when the vector grows.
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> out;
  for (const std::string &s : arr)
    if (seen.insert(s).second) out.push_back(s);
  return out;
}

ValueList deduplicate_identifier_expr_preserve_order(const ValueList &arr) {
  try {
    std::unordered_set<std::string> seen;
    ValueList out;
    for (const Value &item : arr) {
      auto obj = item.is_object() ? item.as_object() : nullptr;
      // A null object pointer is refused here too, before anything reads through it.
      if (!obj || obj->type_name() != "IdentifierExpr")
        throw ApplicationException(codes::ITEM_IS_NOT_AN_IDENTIFIER_EXPR, "item=" + py_repr(item) + " is not an IdentifierExpr");
      std::optional<Value> value = obj->get_attr("value");
      if (!value)
        throw ApplicationException(codes::ITEM_IS_NOT_AN_IDENTIFIER_EXPR_OTHERWISE_IT_WOULD_HAVE_A_VALUE,
                                   "item=" + py_repr(item) + " is not an IdentifierExpr otherwise it would have a value");
      // Compared by printed text, unlike hash_key: a value of 1 and a value of "1" count as the
      // same identifier. The whole item is kept, not just its value.
      if (seen.insert(py_str(*value)).second) out.push_back(item);
    }
    return out;
  } catch (const CodedException &e) {
    throw ApplicationException(codes::IMPOSSIBLE_TO_DEDUPLICATE, "Impossible to deduplicate arr=" + py_repr(Value(arr)) +
                                                                " because e=" + e.type_name() + e.own_text());
  } catch (const std::exception &e) {
    throw ApplicationException(codes::IMPOSSIBLE_TO_DEDUPLICATE, "Impossible to deduplicate arr=" + py_repr(Value(arr)) +
                                                                " because e=Exception(" + py_repr_str(e.what()) + ")");
  }
}

ValueList remove_nones(const ValueList &arr) {
  ValueList out;
  for (const Value &v : arr)
    if (!v.is_null()) out.push_back(v);
  return out;
}

ValueList flatten_nested_array(const ValueList &arr) {
  ValueList out;
  flatten_into(arr, out, 0);
  return out;
}

Value flatten_dicts(const ValueList &dict_list) {
  ValueMap out;
  for (const Value &d : dict_list) {
    if (!d.is_map()) throw TypeError("flatten_dicts() expects a list of dictionaries");
    // Merging {a: 1, b: 2} with {a: 3} gives {a: 3, b: 2}.
    for (const auto &[k, v] : d.as_map()) out.set(k, v);
  }
  return Value(std::move(out));
}

std::vector<std::string> replace_item_by_items(const std::vector<std::string> &lst, std::string_view item_to_replace,
                                               const std::vector<std::string> &replacements) {
  std::vector<std::string> out;
  for (const std::string &s : lst) {
    // Inserted replacements aren't scanned again, so a replacement list may itself contain
    // item_to_replace. An empty list simply drops the matching item.
    if (s == item_to_replace) out.insert(out.end(), replacements.begin(), replacements.end());
    else out.push_back(s);
  }
  return out;
}

ValueList replace_item_by_items(const ValueList &lst, std::string_view item_to_replace, const ValueList &replacements) {
  ValueList out;
  for (const Value &v : lst) {
    // Enum members match by their name here, and a member that doesn't match is copied as the
    // original value, not as text.
    const std::string *s = v.string_like();
    if (!s) throw TypeError("replace_item_by_items() expects a list of texts");
    if (*s == item_to_replace) out.insert(out.end(), replacements.begin(), replacements.end());
    else out.push_back(v);
  }
  return out;
}

std::vector<std::string> subtract_arrays_ordered(const std::vector<std::string> &main,
                                                 const std::vector<std::string> &to_remove) {
  std::unordered_map<std::string_view, size_t> counts;
  // Counts how many copies of each text are still to be removed; the views stay valid because
  // to_remove outlives the map.
  for (const std::string &s : to_remove) ++counts[s];
  std::vector<std::string> out;
  for (const std::string &s : main) {
    auto it = counts.find(s);
    // Each match uses up one removal: [a, b, a] minus [a] leaves [b, a], where subtract_arrays_all
    // would leave [b]. Removals with no match in main are ignored.
    if (it != counts.end() && it->second > 0) --it->second;
    else out.push_back(s);
  }
  return out;
}

std::vector<std::string> subtract_arrays_all(const std::vector<std::string> &main,
                                             const std::vector<std::string> &to_remove) {
  std::unordered_set<std::string_view> drop(to_remove.begin(), to_remove.end());
  std::vector<std::string> out;
  for (const std::string &s : main)
    if (!drop.count(s)) out.push_back(s);
  return out;
}

std::pair<std::optional<std::string>, std::string> get_namespace(std::string_view feature_name) {
  // "a.b.c" splits into "a.b" and "c". A leading dot, as in ".x", gives an empty namespace, which
  // differs from the nullopt of a name without dots.
  size_t dot = feature_name.rfind('.');
  if (dot == std::string_view::npos) return {std::nullopt, std::string(feature_name)};
  return {std::string(feature_name.substr(0, dot)), std::string(feature_name.substr(dot + 1))};
}

}  // namespace tarnwick::shared
