// Feature construction from parsed values: names, expressions, user
// functions, call definition records and the local feature set.
#include "components/translator/antlr/construction.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>

#include "components/translator/antlr/collect.h"
#include "components/translator/antlr/literal_lists.h"
#include "components/translator/antlr/literals.h"
#include "components/translator/antlr/naming.h"
#include "components/translator/antlr/positions.h"
#include "components/translator/antlr/record_keys.h"
#include "components/translator/error_codes.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/log_serialize.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"
#include "template/methods.h"

namespace tarnwick::translator::antlr {

namespace {

using datamodel::ExprPtr;
using datamodel::OrderedMap;
using shared::ValueList;
namespace Expression = datamodel::Expression;

constexpr std::string_view kTypedLiteralText[] = {"TINYINT", "SMALLINT", "INT",     "BIGINT",
                                                  "FLOAT",   "DOUBLE",   "DECIMAL", "INTERVAL"};
constexpr const char *kFakeAggregationKey = "FAKE_AGGREGATION_KEY";

const std::string &text(const Value &v, const char *what) {
  if (const std::string *s = v.string_like()) return *s;
  throw shared::TypeError(std::string(what) + " must be str, not " + shared::host_class_name(v));
}

void update(ValueMap &target, const ValueMap &from) {
  for (const auto &[k, v] : from) target.set(k, v);
}

std::string printed_literal_table() {
  ValueMap table;
  for (const auto &[name, type] : LITERAL_EQUIVALENTS) table.set(std::string(name), shared::enum_value(type));
  return shared::py_repr(Value(std::move(table)));
}

const std::string &feature_name_of(const OrderedMap<std::string> &names, const std::string &id) {
  const std::string *name = names.find(id);
  if (!name) throw shared::KeyError(id);
  return *name;
}

ExprPtr expr_of(const tamrel::IdsToExprs &exprs, const std::string &id) {
  const ExprPtr *e = exprs.find(id);
  if (!e) throw shared::KeyError(id);
  return *e;
}

Value params_value(const OrderedMap<ExprPtr> &params) {
  ValueMap out;
  for (const auto &[k, e] : params) out.set(k, Value(e));
  return Value(std::move(out));
}

// ---- one pass over each value ------------------------------------------------------

// What a value's "function" says about it.
enum class Kind : uint8_t {
  kIdentifier,         // FEATURE_, NAMESPACE_ and OTHER_IDENTIFIER: an identifier expression
  kFieldIdentifier,    // FIELD_IDENTIFIER
  kOtherNonCall,       // FEATURE_OR_FIELD_IDENTIFIER, FEATURE_OR_FIELD_LITERAL, NAMESPACE_MAPPING
  kLiteral,            // the seven literal kinds
  kCall,               // anything else (UDF and EXTRACT included)
};

struct KindInfo {
  Kind kind;
  bool feature_identifier = false;  // FEATURE_IDENTIFIER
  bool field = false;               // FIELD_LITERAL or FIELD_IDENTIFIER
  bool selectable = false;          // TYPE_, FEATURE_ or FIELD_LITERAL
};

KindInfo kind_of(const Value *function) {
  struct Named {
    std::string_view name;
    KindInfo info;
  };
  static constexpr Named kKinds[] = {
      {"FEATURE_IDENTIFIER", {Kind::kIdentifier, true}},
      {"NAMESPACE_IDENTIFIER", {Kind::kIdentifier}},
      {"OTHER_IDENTIFIER", {Kind::kIdentifier}},
      {"FIELD_IDENTIFIER", {Kind::kFieldIdentifier, false, true}},
      {"FEATURE_OR_FIELD_IDENTIFIER", {Kind::kOtherNonCall}},
      {"FEATURE_OR_FIELD_LITERAL", {Kind::kOtherNonCall}},
      {"NAMESPACE_MAPPING", {Kind::kOtherNonCall}},
      {"FEATURE_LITERAL", {Kind::kLiteral, false, false, true}},
      {"FIELD_LITERAL", {Kind::kLiteral, false, true, true}},
      {"TYPE_LITERAL", {Kind::kLiteral, false, false, true}},
      {"KEYWORD_LITERAL", {Kind::kLiteral}},
      {"BATCH_COLUMN_LITERAL", {Kind::kLiteral}},
      {"BATCH_TABLE_LITERAL", {Kind::kLiteral}},
      {"OTHER_LITERAL", {Kind::kLiteral}},
  };
  const std::string *s = function ? function->string_like() : nullptr;
  // Every kind's name ends in _IDENTIFIER, _LITERAL or _MAPPING: a call's
  // name is told apart by its length and last letter before any compare.
  if (!s || s->size() < 12 || (s->back() != 'R' && s->back() != 'L' && s->back() != 'G')) return {Kind::kCall};
  for (const Named &k : kKinds)
    if (k.name == *s) return k.info;
  return {Kind::kCall};
}

using F = CollectedFields;
using Slot = parser::ExprRecords::Slot;

// What a slot says of its value's truth, when the slot tells it alone.
std::optional<bool> slot_truth(const parser::ExprRecords &records, const Slot &s) {
  switch (s.kind) {
    case Slot::Null: case Slot::False: case Slot::EmptyMap: return false;
    case Slot::True: case Slot::Key: case Slot::Digits: return true;
    case Slot::Str: return !records.text(s.a).empty();
    default: return std::nullopt;
  }
}

// The keys construction reads of one value. A value read from its
// collected fields (its map not made) makes each key a value only where a
// phase reads it, and tells most keys' truth from the row's slot: most keys
// of most values are never made. The parameters and style details of
// calls are made at once: call extraction changes them in place, and a map
// of the value made later must hold the same ones. A value whose map is
// made is read from its map, each key found in one pass over it (a
// listener value holds a dozen keys, its parse id last). Values keep their
// keys while they are built from, so the pointers stay valid.
struct View {
  const Value *self = nullptr;
  const CollectedFields *fields = nullptr;  // null: read from the map
  const std::string *id = nullptr;          // "feature_name"
  const Value *function = nullptr;
  KindInfo kind{Kind::kCall};
  // The map's keys, by the fields' keys (a value read from its map).
  const Value *const *keys = nullptr;

  const Value *get(F::Key k) const { return fields ? fields->get(k) : keys[k]; }
  // Whether the value has the key at all (null or not).
  bool has(F::Key k) const { return fields ? fields->has(k) : keys[k] != nullptr; }
  // Present and true.
  bool truthy(F::Key k) const {
    if (fields)
      if (const Slot *slot = fields->unmade_slot(k))
        if (const std::optional<bool> truth = slot_truth(fields->records(), *slot)) return *truth;
    const Value *v = get(k);
    return v && v->truthy();
  }
  // Present and not null.
  bool non_null(F::Key k) const {
    if (fields)
      if (const Slot *slot = fields->unmade_slot(k)) return slot->kind != Slot::Null;
    const Value *v = get(k);
    return v && !v->is_null();
  }
  // A copy of the key's value (null when absent), decoded from its slot
  // when it is not made: for values that are copied out and not kept here.
  Value copy(F::Key k) const {
    if (fields)
      if (const Slot *slot = fields->unmade_slot(k)) return fields->records().decode(*slot);
    const Value *v = get(k);
    return v ? *v : Value();
  }
  // The key's text when it is one, read where the row keeps it (null
  // when absent or not a text).
  std::optional<std::string_view> text_of(F::Key k) const {
    if (fields)
      if (const Slot *slot = fields->unmade_slot(k)) {
        if (slot->kind == Slot::Str) return fields->records().text(slot->a);
        if (slot->kind == Slot::Null || slot->kind == Slot::False || slot->kind == Slot::True ||
            slot->kind == Slot::Int || slot->kind == Slot::List || slot->kind == Slot::Map ||
            slot->kind == Slot::EmptyMap)
          return std::nullopt;
      }
    const Value *v = get(k);
    const std::string *s = v ? v->string_like() : nullptr;
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  }
  // The same, a text the row keeps packed (a node key, a run of digits)
  // spelt into `room` rather than made a value.
  std::optional<std::string_view> text_of(F::Key k, std::string &room) const {
    if (fields)
      if (const Slot *slot = fields->unmade_slot(k); slot && (slot->kind == Slot::Key || slot->kind == Slot::Digits))
        return fields->records().text_of(*slot, room);
    return text_of(k);
  }
  // Entry `name` of the map under key `k` (null when absent or not a map),
  // decoded from the row where the map is not made.
  Value entry_of(F::Key k, std::string_view name) const {
    if (fields)
      if (const Slot *slot = fields->unmade_slot(k)) {
        if (slot->kind != Slot::Map) {
          if (slot->kind != Slot::Kept) return Value();
        } else {
          const parser::ExprRecords &records = fields->records();
          uint16_t keys_read[32];
          Slot values[32];
          const size_t count = records.read_map(*slot, keys_read, values, std::size(keys_read));
          if (count <= std::size(keys_read)) {
            Value found;
            for (size_t i = 0; i < count; ++i)
              if (records.key_name(keys_read[i]) == name) found = records.decode(values[i]);  // a later entry wins
            return found;
          }
        }
      }
    const Value *v = get(k);
    const Value *found = v && v->is_map() ? v->as_map().find(name) : nullptr;
    return found ? *found : Value();
  }
  bool is_as_name() const { return truthy(F::kAsName); }
};

// The parse id an AS name's value names ("expression"), read as text_of
// reads it (spelt into `room` when its row keeps it packed); absent or not
// a text, it raises as a map's reader does.
std::string_view expression_id(const View &r, std::string &room) {
  if (const std::optional<std::string_view> id = r.text_of(F::kExpression, room)) return *id;
  const Value *expression = r.get(F::kExpression);
  if (!expression) throw shared::KeyError("expression");
  return text(*expression, "expression");
}

// The map keys of the values read from their maps, one row of the fields'
// keys each, kept while the views are.
using MapKeys = std::deque<std::array<const Value *, F::kCount>>;

// The View of a value whose map is not made, read from its fields.
bool view_of_fields(const Value &v, View &out) {
  const CollectedFields *f = collected_fields(v);
  if (!f) return false;
  out.function = f->get(F::kFunction);
  out.kind = kind_of(out.function);
  out.self = &v;
  out.fields = f;
  // The parameters are read from the row by call extraction, and made
  // only where it pads them.
  if (out.kind.kind == Kind::kCall) f->get(F::kStylisticDetails);
  const Value *feature_name = f->get(F::kFeatureName);
  if (!feature_name) throw shared::KeyError("feature_name");
  out.id = &text(*feature_name, "feature_name");
  return true;
}

View view_of(const Value &v, MapKeys &map_keys) {
  if (!v.is_map()) throw shared::TypeError("feature value must be a dict, not " + shared::host_class_name(v));
  View out;
  if (view_of_fields(v, out)) return out;
  out = View();
  out.self = &v;
  auto &keys = map_keys.emplace_back();
  keys.fill(nullptr);
  out.keys = keys.data();
  const Value *feature_name = nullptr;
  for (const auto &[stored_key, value] : v.as_map()) {
    // Compared as views: the literal's length is known, no strlen per key.
    const std::string_view key = stored_key;
    const Value *p = &value;
    switch (key.size()) {
      case 4: if (key_is(key, "type")) keys[F::kType] = p; break;
      case 5: if (key_is(key, "value")) keys[F::kValue] = p; break;
      case 6: if (key_is(key, "params")) keys[F::kParams] = p; break;
      case 7: if (key_is(key, "as_name")) keys[F::kAsName] = p; break;
      case 8: if (key_is(key, "function")) out.function = keys[F::kFunction] = p; break;
      case 9:
        if (key_is(key, "to_select")) keys[F::kToSelect] = p;
        else if (key_is(key, "namespace")) keys[F::kNamespace] = p;
        break;
      case 10:
        if (key_is(key, "expression")) keys[F::kExpression] = p;
        else if (key_is(key, "properties")) keys[F::kProperties] = p;
        break;
      case 12:
        if (key_is(key, "feature_name")) feature_name = p;
        else if (key_is(key, "feature_used")) keys[F::kFeatureUsed] = p;
        else if (key_is(key, "query_clause")) keys[F::kQueryClause] = p;
        break;
      case 14: if (key_is(key, "stylistic_form")) keys[F::kStylisticForm] = p; break;
      case 17:
        if (key_is(key, "nested_query_name")) keys[F::kNestedQueryName] = p;
        else if (key_is(key, "stylistic_details")) keys[F::kStylisticDetails] = p;
        else if (key_is(key, "chaining_operator")) keys[F::kChainingOperator] = p;
        else if (key_is(key, "declaration_order")) keys[F::kDeclarationOrder] = p;
        break;
      case 19: if (key_is(key, "subquery_properties")) keys[F::kSubqueryProperties] = p; break;
      case 21: if (key_is(key, "feature_absolute_name")) keys[F::kAbsoluteName] = p; break;
      default: break;
    }
  }
  if (!feature_name) throw shared::KeyError("feature_name");
  keys[F::kFeatureName] = feature_name;
  out.id = &text(*feature_name, "feature_name");
  out.kind = kind_of(out.function);
  return out;
}

// _get_absolute_name(value, "feature_used"), read from the keys view_of found.
std::string absolute_name(const View &r) {
  for (const F::Key k : {F::kAbsoluteName, F::kFeatureUsed})
    if (const Value *v = r.get(k)) {
      if (const std::string *s = v->string_like()) return *s;
      break;  // the error names the key as the general reader does
    }
  return _get_absolute_name(r.self->as_map(), "feature_used");
}

const ValueMap &map_or_empty(const Value *v) {
  static const ValueMap empty;
  return v && v->is_map() ? v->as_map() : empty;
}

// ---- phase 2: entity names of type literals -------------------------------------

// The absolute names of the feature identifiers by their upper-cased
// written names, which the entities of type literals take. Only a type
// that names an entity looks one up (an INPUT(BIGINT) names none): the map
// is made on the first lookup, from the views as they stand then (no phase
// changes the keys it reads).
class EntityNames {
 public:
  explicit EntityNames(const std::vector<View> &views) : views_(views) {}
  const ValueMap &map() {
    if (!made_) make();
    return map_;
  }
  // The checks of the names the map is made from, as making it does them:
  // run where the map was made before any lookup.
  void check() const {
    for (const View &r : views_)
      if (reads(r) && !r.text_of(F::kFeatureUsed)) text(*r.get(F::kFeatureUsed), "feature_used");  // raises
  }

 private:
  static bool reads(const View &r) {
    return r.kind.feature_identifier && r.truthy(F::kFeatureUsed) && r.truthy(F::kAbsoluteName);
  }
  void make() {
    made_ = true;
    // A name is mostly used many times: upper-cased once, and its entry set
    // again only when the absolute name it takes differs from the one the
    // entry holds (names that differ in case alone share an entry).
    struct Upper {
      std::string upper;
      uint32_t entry;  // in last_set
    };
    std::unordered_map<std::string_view, Upper> upper_names;
    std::unordered_map<std::string, uint32_t> entries;
    // By entry: the text its value was last set from (held by the views).
    std::vector<const std::string *> last_set;
    for (const View &r : views_) {
      if (!reads(r)) continue;
      const std::string &used = text(*r.get(F::kFeatureUsed), "feature_used");
      auto [upper, fresh] = upper_names.try_emplace(used);
      if (fresh) {
        upper->second.upper = tmpl::py_upper(used);
        auto [entry, added] = entries.try_emplace(upper->second.upper, static_cast<uint32_t>(last_set.size()));
        if (added) last_set.push_back(nullptr);
        upper->second.entry = entry->second;
      }
      const Value &absolute = *r.get(F::kAbsoluteName);
      const std::string *absolute_text = absolute.is_string() ? &absolute.as_string() : nullptr;
      const std::string *&last = last_set[upper->second.entry];
      if (absolute_text && last && *last == *absolute_text) continue;
      map_.set(upper->second.upper, absolute);
      last = absolute_text;
    }
  }
  const std::vector<View> &views_;
  bool made_ = false;
  ValueMap map_;
};

// ---- phase 3: identifiers and literals -------------------------------------------

// `family_types`, when given, holds one type per literal family that the
// expressions of plain literals share (a type is never changed in place:
// copies of an expression share theirs too).
// The literal's keys: its value, "type", "value" and "stylistic_details".
struct LiteralKeys {
  const Value *self, *type, *value, *stylistic_details;
  const View *view = nullptr;  // the style details are read through it when given
};

ExprPtr literal_expression(const LiteralKeys &r, EntityNames &entity_names,
                           std::unordered_map<int, datamodel::TypePtr> *family_types = nullptr) {
  if (!r.type) throw shared::ApplicationException(codes::MISSING_KEY_TYPE,
                                                  "Missing key 'type' in antlr_feature=" + shared::py_repr(*r.self));
  if (!r.value) throw shared::KeyError("value");
  const Value &value = *r.value;
  if (value.is_null()) return Expression::Empty();
  const std::string *type_text = r.type->string_like();
  auto data_type = type_text ? literal_equivalent(*type_text) : std::nullopt;
  if (!data_type)
    throw shared::UserException(codes::LITERAL_NON_SUPPORTED, "Type " + shared::py_str(*r.type) +
                                                                  " is not in LITERAL_EQUIVALENTS=" + printed_literal_table());
  // The literal classes read below, told apart once.
  const std::string_view type_name = *type_text;
  const bool type_literal = type_name == "TypeLiteral", double_literal = type_name == "DoubleLiteral";
  Value typed = get_value_with_the_right_type(value, *data_type);
  if (type_literal)
    if (auto t = typed.object_as<datamodel::Type>())
      resolve_type_entities(t, [&]() -> const ValueMap & { return entity_names.map(); });
  ExprPtr expr;
  if (family_types && !type_literal) {
    datamodel::TypePtr &shared_type = (*family_types)[static_cast<int>(*data_type)];
    if (!shared_type) shared_type = Expression::Literal(Value(), *data_type)->type;
    expr = Expression::Literal(typed, shared_type);
  } else {
    expr = Expression::Literal(typed, *data_type);
  }
  ValueMap style;
  auto backtick = [](const Value *q) {
    const std::string *s = q ? q->string_like() : nullptr;
    return s && *s == "BACKTICK";
  };
  if (r.view) {
    const Value quote = r.view->entry_of(F::kStylisticDetails, "quote_style");
    if (backtick(&quote)) style.set("quote_style", "BACKTICK");
  } else if (backtick(map_or_empty(r.stylistic_details).find("quote_style"))) {
    style.set("quote_style", "BACKTICK");
  }
  if (double_literal) style.set("literal_text", value);
  if (!type_name.ends_with("Literal") &&
      std::find(std::begin(kTypedLiteralText), std::end(kTypedLiteralText), type_name) != std::end(kTypedLiteralText))
    style.set("literal_text", *type_text + " '" + shared::py_str(value) + "'");
  if (!style.empty()) expr->stylistic_details = Value(std::move(style));
  return expr;
}

// The expressions of long lists' items, one per literal class and value:
// a scalar literal is never changed in place (datamodel::unchanging_leaf),
// so the items that read alike share it. A megabyte of short items repeats
// its values (half a million one-digit items are ten values), and holds at
// most some ten thousand distinct ones of four characters or fewer; past
// kMaxKept values no more are kept (longer items are fewer per megabyte).
// Only an integer or text value whose expression has no written-form
// details is shared.
class ItemLiterals {
 public:
  static constexpr size_t kMaxKept = 1 << 16;
  // The expression kept for the value, or null.
  ExprPtr *find(const Value *type, const Value *value) {
    Family *family = family_of(type, value);
    if (!family) return nullptr;
    if (value->is_int()) {
      auto it = family->ints.find(value->as_int());
      return it == family->ints.end() ? nullptr : &it->second;
    }
    auto it = family->texts.find(*value->string_like());
    return it == family->texts.end() ? nullptr : &it->second;
  }
  // Keeps `expr` as the expression of the value, when it may be shared.
  void keep(const Value *type, const Value *value, const ExprPtr &expr) {
    if (kept_ >= kMaxKept || !expr->stylistic_details.is_null()) return;
    Family *family = family_of(type, value);
    if (!family) return;
    ++kept_;
    if (value->is_int()) family->ints.emplace(value->as_int(), expr);
    else family->texts.emplace(*value->string_like(), expr);
  }

 private:
  struct Family {
    std::string type;
    std::unordered_map<int64_t, ExprPtr> ints;
    std::unordered_map<std::string, ExprPtr> texts;
  };
  Family *family_of(const Value *type, const Value *value) {
    const std::string *type_text = type ? type->string_like() : nullptr;
    if (!type_text || !value || !(value->is_int() || value->is_string())) return nullptr;
    // The items of a run share their class: the last family is asked first.
    if (last_ && last_->type == *type_text) return last_;
    for (Family &f : families_)
      if (f.type == *type_text) return last_ = &f;
    families_.push_back(Family{*type_text, {}, {}});
    return last_ = &families_.back();
  }
  std::deque<Family> families_;
  Family *last_ = nullptr;
  size_t kept_ = 0;
};

// The items of long literal lists among a request's values, kept apart from
// the views of the others, with where they stand among them.
class Items {
 public:
  // One per item of a list that may hold hundreds of thousands: its record
  // is found again from the run and its place there, its parse id made
  // from the run when read.
  struct Entry {
    const parser::CompactRecords *records;
    const Value *value;  // its value in the list
    uint32_t index;      // its record in the run
    uint32_t before;     // the views that precede it

    std::string key() const { return records->key(index); }
    ListItem item() const { return ListItem{records, index, nullptr, nullptr}; }
  };
  void add(const ListItem &item, const Value *value, size_t before) {
    entries_.push_back({item.records, value, item.index, static_cast<uint32_t>(before)});
  }
  size_t size() const { return entries_.size(); }
  // Lets the entries go (none are read after).
  void release() { std::vector<Entry>().swap(entries_); }
  // Calls `view(i)` and `item(entry)` in the order of the values.
  template <class OnView, class OnItem>
  void in_order(size_t views, OnView &&view, OnItem &&item) const {
    size_t next = 0;
    for (const Entry &e : entries_) {
      for (; next < e.before; ++next) view(next);
      item(e);
    }
    for (; next < views; ++next) view(next);
  }

 private:
  std::vector<Entry> entries_;
};

// Which item_feature_name of `key` `name` is: 0 the short one, 1 the full
// one, -1 neither.
int item_name_form(std::string_view name, std::string_view key) {
  constexpr std::string_view kHead = "UNNAMED_FEATURE_";
  const std::string_view tail = key.substr(std::min<size_t>(3, key.size()));
  if (!name.starts_with(kHead)) return -1;
  const std::string_view own = name.substr(kHead.size());
  if (own == tail.substr(0, 6)) return 0;
  return own == tail ? 1 : -1;
}

// Whether no item's key is also a view's id or an AS name's expression,
// and no item is met twice (the items of one list come in the order of
// their records).
bool item_keys_unshared(const std::vector<View> &views, const Items &items) {
  std::unordered_set<std::string_view> ids;
  ids.reserve(views.size() * 2);
  for (const View &r : views) {
    ids.insert(*r.id);
    if (r.is_as_name())
      if (const Value *expression = r.get(F::kExpression))
        if (const std::string *e = expression->string_like()) ids.insert(*e);
  }
  std::unordered_map<const parser::CompactRecords *, uint32_t> next_index;
  bool unshared = true;
  items.in_order(views.size(), [](size_t) {}, [&](const Items::Entry &item) {
    if (!unshared) return;
    auto [at, fresh] = next_index.try_emplace(item.records, 0);
    if (!fresh && item.index < at->second) unshared = false;
    at->second = item.index + 1;
    if (!ids.empty() && ids.contains(item.key())) unshared = false;
  });
  return unshared;
}

// The "meta" records of a statement's calls, made when a feature's meta is
// first read: only the host, the formatter and error messages read them,
// and a translation reads almost none. Each record is its span's four
// positions, then four per parameter (a first one absent: no position),
// each a number or absent, four bytes each (a position past them is read
// by the general reader).
class CallMetaSource final : public shared::ValueMapSource {
 public:
  // A position that is null.
  static constexpr int32_t kAbsent = std::numeric_limits<int32_t>::min();
  // Takes the positions from `at` to the end as the next record; its index.
  uint32_t begin_record_at(size_t at) {
    starts_.push_back(static_cast<uint32_t>(at));
    return static_cast<uint32_t>(starts_.size() - 1);
  }
  std::vector<int32_t> &values() { return values_; }

  void fill(uint32_t index, std::vector<std::pair<std::string, Value>> &out) const override {
    const size_t from = starts_[index];
    const size_t to = index + 1 < starts_.size() ? starts_[index + 1] : values_.size();
    auto four = [&](size_t at) {
      ValueList place;
      place.reserve(4);
      for (size_t i = at; i < at + 4; ++i) place.push_back(values_[i] == kAbsent ? Value() : Value(int64_t{values_[i]}));
      return Value(std::move(place));
    };
    out.clear();
    out.emplace_back("position_info", four(from));
    if (to - from > 4) {
      ValueList positions;
      positions.reserve((to - from - 4) / 4);
      for (size_t at = from + 4; at < to; at += 4) {
        if (values_[at] == kAbsent) positions.emplace_back();
        else positions.push_back(four(at));
      }
      out.emplace_back("param_positions", Value(std::move(positions)));
    }
  }

 private:
  std::vector<uint32_t> starts_;
  std::vector<int32_t> values_;
};

// A statement's meta source, made on its first record and let go of when
// the statement's calls are read (each meta made from it holds it).
class CallMetas {
 public:
  CallMetas() = default;
  CallMetas(const CallMetas &) = delete;
  CallMetas &operator=(const CallMetas &) = delete;
  ~CallMetas() {
    if (source_) source_->let_go();
  }
  CallMetaSource &source() {
    if (!source_) {
      source_ = new CallMetaSource;
      source_->hold();
    }
    return *source_;
  }
  // The meta of the positions from `at` to the end of the source's values,
  // taken as its next record: a map deferred over the source, made in a
  // block that each meta's pointer shares (a map of its own on the heap
  // per meta would cost an allocation and a count block each); the blocks
  // double up to kMapBlock and are never grown past their room.
  Value meta_from(size_t at) {
    CallMetaSource &metas = source();
    if (!maps_ || maps_->size() == maps_->capacity()) {
      const size_t room = maps_ ? std::min(2 * maps_->capacity(), kMapBlock) : kFirstMapBlock;
      maps_ = std::make_shared<std::vector<ValueMap>>();
      maps_->reserve(room);
    }
    ValueMap &map = maps_->emplace_back(ValueMap::deferred(metas, metas.begin_record_at(at)));
    return Value(Value::MapPtr(maps_, &map));
  }

 private:
  static constexpr size_t kFirstMapBlock = 4, kMapBlock = 256;
  CallMetaSource *source_ = nullptr;
  std::shared_ptr<std::vector<ValueMap>> maps_;
};

// A position read from its slot: a number (as the row keeps numbers) or
// null; false for anything else (and for the one number that stands for
// null).
bool position_of_slot(const Slot &s, int32_t &out) {
  if (s.kind == Slot::Null) out = CallMetaSource::kAbsent;
  else if (s.kind == Slot::Int && static_cast<int32_t>(s.a) != CallMetaSource::kAbsent) out = static_cast<int32_t>(s.a);
  else return false;
  return true;
}

// The same for key `k` of a call's view, made or not.
bool position_of(const View &r, F::Key k, int32_t &out) {
  if (const Slot *slot = r.fields->unmade_slot(k)) return position_of_slot(*slot, out);
  const Value *v = r.get(k);
  if (!v || v->is_null()) out = CallMetaSource::kAbsent;
  else if (v->is_int() && v->as_int() > CallMetaSource::kAbsent && v->as_int() <= std::numeric_limits<int32_t>::max())
    out = static_cast<int32_t>(v->as_int());
  else return false;
  return true;
}

// The parameters' positions of a call whose row is not made, as
// add_position_info lists them ([start line, start column, stop line, stop
// column] per parameter, null for one without), appended to `out` four
// positions each (a first one absent for a parameter without a position),
// read from the row's slots without making the map of each parameter.
// False when the slots hold anything else (`out` is then as it was): the
// general reader reads them then.
bool append_param_positions(const parser::ExprRecords &records, const Slot &positions, std::vector<int32_t> *out) {
  if (positions.kind == Slot::Null || positions.kind == Slot::False) return true;
  if (positions.kind != Slot::List) return false;
  const size_t before = out ? out->size() : 0;
  auto fail = [&] {
    if (out) out->resize(before);
    return false;
  };
  constexpr uint16_t kFirst = static_cast<uint16_t>(parser::RecordKey::start_line);
  for (uint32_t i = 0; i < positions.n; ++i) {
    const Slot &entry = records.list_item(positions, i);
    if (entry.kind == Slot::Null || entry.kind == Slot::False || entry.kind == Slot::EmptyMap) {
      if (out) out->insert(out->end(), 4, CallMetaSource::kAbsent);
      continue;
    }
    if (entry.kind != Slot::Map) return fail();
    uint16_t keys[32];
    Slot values[32];
    const size_t count = records.read_map(entry, keys, values, std::size(keys));
    if (count > std::size(keys)) return fail();
    const Slot *at[4] = {};
    for (size_t k = 0; k < count; ++k)
      if (keys[k] >= kFirst && keys[k] < kFirst + 4) at[keys[k] - kFirst] = &values[k];
    if (!at[0] || at[0]->kind == Slot::Null) {
      if (out) out->insert(out->end(), 4, CallMetaSource::kAbsent);
      continue;
    }
    int32_t place[4];
    for (size_t k = 0; k < 4; ++k)  // a key missing: the general reader names it
      if (!at[k] || !position_of_slot(*at[k], place[k])) return fail();
    if (out) out->insert(out->end(), std::begin(place), std::end(place));
  }
  return true;
}

// The "meta" entry add_position_info makes for a value read from its
// fields, or null when it makes none. A call whose positions are in its
// row's slots gets a meta deferred over `metas`.
// Appends the span's four positions to `values`; false when one is not a
// number (what was appended is then the caller's to drop).
bool append_span(const View &r, const F::Key (&span)[4], std::vector<int32_t> &values) {
  const size_t before = values.size();
  values.resize(before + 4);
  for (size_t i = 0; i < 4; ++i)
    if (!position_of(r, span[i], values[before + i])) return false;
  return true;
}

Value position_meta_of_fields(const View &r, CallMetas &metas) {
  constexpr F::Key kSpan[4] = {F::kStartLine, F::kStartColumn, F::kStopLine, F::kStopColumn};
  const Slot *slot = r.fields->unmade_slot(F::kParamPositions);
  if (slot) {
    if (!r.non_null(F::kStartLine)) {
      // No meta, when the slots are the list the general reader reads too.
      if (append_param_positions(r.fields->records(), *slot, nullptr)) return Value();
    } else {
      CallMetaSource &source = metas.source();
      std::vector<int32_t> &values = source.values();
      const size_t before = values.size();
      if (append_span(r, kSpan, values) && append_param_positions(r.fields->records(), *slot, &values))
        return metas.meta_from(before);
      values.resize(before);
    }
  } else if (!r.fields->has(F::kParamPositions)) {
    if (!r.non_null(F::kStartLine)) return Value();
    // A span alone: deferred too, when its positions are numbers.
    CallMetaSource &source = metas.source();
    std::vector<int32_t> &values = source.values();
    const size_t before = values.size();
    if (append_span(r, kSpan, values)) return metas.meta_from(before);
    values.resize(before);
    ValueList span;
    span.reserve(4);
    for (const F::Key k : kSpan) span.push_back(r.copy(k));
    ValueMap meta;
    meta.set("position_info", Value(std::move(span)));
    return Value(std::move(meta));
  }
  const Value *found[5] = {r.get(kSpan[0]), r.get(kSpan[1]), r.get(kSpan[2]), r.get(kSpan[3]),
                           r.get(F::kParamPositions)};
  ValueMap record;
  add_position_info(record, found);
  Value *meta = record.find("meta");
  return meta ? std::move(*meta) : Value();
}

// The formatting entries of a value, by their names and their fields, in
// the order its records show them.
constexpr std::pair<const char *, F::Key> kFormatting[] = {{"stylistic_form", F::kStylisticForm},
                                                           {"chaining_operator", F::kChainingOperator},
                                                           {"declaration_order", F::kDeclarationOrder},
                                                           {"query_clause", F::kQueryClause},
                                                           {"stylistic_details", F::kStylisticDetails}};

using DefinitionFields = std::vector<std::pair<std::string_view, Value>>;

// The "meta" entry add_position_info makes for the value of `r`, or null
// when it makes none: deferred over `metas` where the positions are in the
// row's slots (a request of many statements would otherwise hold a made
// map for each one's).
Value position_meta_of(const View &r, CallMetas &metas) {
  if (r.fields) return position_meta_of_fields(r, metas);
  ValueMap positions;
  add_position_info(positions, *r.self);
  Value *found = positions.find("meta");
  return found ? std::move(*found) : Value();
}

// The bit of a formatting entry's name in a set of kFormatting's entries.
constexpr unsigned formatting_bit(std::string_view key) {
  for (size_t i = 0; i < std::size(kFormatting); ++i)
    if (key == kFormatting[i].first) return 1u << i;
  return 0;
}

// get_formatting_info_for_feature of the value of `r`, appended to
// `fields` (definition fields) entry by entry in its order; the set of
// the entries appended, a formatting_bit each.
template <class Fields>
unsigned append_formatting_of(const View &r, Fields &fields) {
  unsigned appended = 0;
  for (size_t i = 0; i < std::size(kFormatting); ++i) {
    const auto &[key, k] = kFormatting[i];
    if (r.fields) {
      if (!r.non_null(k)) continue;
      fields.emplace_back(key, r.copy(k));
    } else if (const Value *v = r.self->as_map().find(key); v && !v->is_null()) {
      fields.emplace_back(key, *v);
    } else {
      continue;
    }
    appended |= 1u << i;
  }
  return appended;
}

// ---- phase 6: call definition records --------------------------------------------

// A call's definition record, held typed: its feature is built from it
// without a map, and the map the report shows ("name", the fields before
// the function, "function", "params", the fields after) is made only when
// the report is read.
struct CallRecord {
  datamodel::FeatureDefinition definition;
  size_t before_function = 0;  // fields written before "function"

  ValueMap to_map() const {
    const auto &fields = definition.fields;
    ValueMap m;
    m.reserve(fields.size() + 3);
    m.set("name", Value(definition.name));
    for (size_t i = 0; i < before_function; ++i) m.set(std::string(fields[i].first), fields[i].second);
    m.set("function", Value(definition.function));
    m.set("params", params_value(definition.params));
    for (size_t i = before_function; i < fields.size(); ++i) m.set(std::string(fields[i].first), fields[i].second);
    return m;
  }
  Value *field(std::string_view key) {
    for (auto &[k, v] : definition.fields)
      if (k == key) return &v;
    return nullptr;
  }
};

using Records = OrderedMap<CallRecord>;

struct CallRecords {
  Records top;
  OrderedMap<Records> nested;  // nested-query feature name -> its field records
};

// The call of `r`, its parameters read from the row while they are not
// made. A list to be padded or refused is the value's own: the one its
// map holds, made from the fields while the map is not made (the map made
// later holds the same list), padded in place.
tamrel::FunctionCallDict call_of(const View &r, const std::string *function, const tamrel::IdsToExprs &exprs,
                                 const std::string &name, tamrel::FunctionLookups &lookups) {
  if (!r.fields || !function) return tamrel::extract_function_call(*r.self, exprs, name, lookups);
  if (const Slot *slot = r.fields->unmade_slot(F::kParams))
    if (std::optional<tamrel::FunctionCallDict> call =
            tamrel::extract_function_call_from_row(*function, r.fields->records(), *slot, exprs, lookups))
      return std::move(*call);
  const Value *params = collected_fields(*r.self) ? r.fields->get(F::kParams) : r.self->as_map().find("params");
  if (!params) throw shared::KeyError("params");
  return tamrel::extract_function_call(*r.self, *function, *params, exprs, name, lookups);
}

// `name_at`: where each view's id is in `names`.
CallRecords call_records(const std::vector<View> &views, const std::vector<uint32_t> &name_at,
                         const OrderedMap<std::string> &names,
                         const tamrel::IdsToExprs &exprs) {
  CallRecords out;
  // Room for every call: the records are not moved while the table grows.
  out.top.reserve(static_cast<size_t>(
      std::count_if(views.begin(), views.end(), [](const View &r) { return r.kind.kind == Kind::kCall; })));
  CallMetas metas;
  tamrel::FunctionLookups lookups;  // nothing is registered while the calls are read
  for (const View &r : views) {
    // Every view's id was named by the first phase: only the calls' names are read.
    if (r.kind.kind != Kind::kCall) continue;
    const std::string &name = (names.begin() + name_at[static_cast<size_t>(&r - views.data())])->second;
    if (!r.has(F::kParams))
      throw shared::ApplicationException(codes::PARAMS_ENTRY_MISSING,
                                         "Missing key 'params' in dict antlr_feature=" + shared::py_repr(*r.self));
    CallRecord record;
    auto &fields = record.definition.fields;
    // Copied out of the value: decoded straight from the row where not made.
    bool formatting[std::size(kFormatting)];
    size_t formatting_count = 0;
    for (size_t i = 0; i < std::size(kFormatting); ++i) formatting_count += formatting[i] = r.non_null(kFormatting[i].second);
    Value meta = position_meta_of(r, metas);
    // A feature keeps its record's fields for the whole request: room for
    // those it has (a style added for the written function name grows it).
    fields.reserve(1 + !meta.is_null() + formatting_count);
    record.definition.name = name;
    // Without subquery properties the record shares the statement's map
    // (a feature makes its properties its own before it changes them).
    const Value *own_properties = r.get(F::kProperties);
    if (const ValueMap &extra = map_or_empty(r.get(F::kSubqueryProperties)); extra.empty() && own_properties &&
                                                                              own_properties->is_map()) {
      fields.emplace_back("properties", *own_properties);
    } else {
      ValueMap properties = map_or_empty(own_properties);
      update(properties, extra);
      fields.emplace_back("properties", Value(std::move(properties)));
    }
    if (!meta.is_null()) fields.emplace_back("meta", std::move(meta));
    for (size_t i = 0; i < std::size(kFormatting); ++i)
      if (formatting[i]) fields.emplace_back(kFormatting[i].first, r.copy(kFormatting[i].second));
    const std::string *function = r.function ? r.function->string_like() : nullptr;
    tamrel::FunctionCallDict call = call_of(r, function, exprs, name, lookups);
    record.before_function = fields.size();
    record.definition.function = std::move(call.function);
    record.definition.params = std::move(call.params);
    if (call.original_function_name && !call.original_function_name->empty()) {
      Value *style = record.field("stylistic_details");
      if (!style) {
        fields.emplace_back("stylistic_details", Value::map());
        style = &fields.back().second;
      } else if (!style->is_map()) {
        *style = Value::map();
      }
      style->as_map().set("original_function_name", Value(*call.original_function_name));
    }
    if (const Value *nested = r.get(F::kNestedQueryName)) {
      const std::string &query_name = feature_name_of(names, text(*nested, "nested_query_name"));
      Records *nested_fields = out.nested.find(query_name);
      if (!nested_fields) {
        out.nested.set(query_name, Records());
        nested_fields = out.nested.find(query_name);
      }
      nested_fields->set(name, std::move(record));
    } else {
      out.top.set(name, std::move(record));
    }
  }
  return out;
}

const ExprPtr &param_of(const CallRecord &record, const char *key) {
  const ExprPtr *p = record.definition.params.find(key);
  if (!p) throw shared::KeyError(key);
  return *p;
}

void group_nested_aggregates(CallRecords &calls) {
  for (auto &[query, fields] : calls.nested) {
    bool fake_key = false;
    const size_t count = fields.size();
    for (size_t i = 0; i < count; ++i) {
      CallRecord &field = (fields.begin() + static_cast<std::ptrdiff_t>(i))->second;
      if (!datamodel::is_aggregate_function(field.definition.function)) continue;
      CallRecord *query_record = calls.top.find(query);
      if (!query_record) throw shared::KeyError(query);
      const ExprPtr group_by = param_of(*query_record, "group_by");
      if (group_by && !group_by->is_empty()) {
        field.definition.params.set("group_by", group_by);
      } else {
        field.definition.params.set("group_by", std::make_shared<datamodel::ArrayExpr>(
                                                    std::vector<ExprPtr>{Expression::Identifier(kFakeAggregationKey)}));
        fake_key = true;
      }
    }
    if (fake_key) {
      CallRecord fake;
      fake.definition.name = kFakeAggregationKey;
      fake.definition.function = "VALUE";
      fake.definition.params.set("value", Expression::LiteralVarchar("FAKE_AGGREGATION_KEY_VALUE"));
      fake.definition.fields.emplace_back("properties", Value::map());
      fields.set(kFakeAggregationKey, std::move(fake));
    }
  }
}

void nested_query_fields(CallRecords &calls) {
  for (auto &[query, fields] : calls.nested) {
    std::vector<ExprPtr> literals;
    for (const auto &[name, field] : fields)
      literals.push_back(std::make_shared<datamodel::LiteralExpr>(
          Value(datamodel::create_feature_or_raise(field.definition)), datamodel::scalar("FEATURE")));
    CallRecord *query_record = calls.top.find(query);
    if (!query_record) throw shared::KeyError(query);
    query_record->definition.params.set("fields", std::make_shared<datamodel::ArrayExpr>(std::move(literals)));
  }
}

void extend_defaults(Records &top) {
  for (auto &[name, record] : top) {
    if (record.definition.function != "EXTEND") continue;
    auto as_fields = std::dynamic_pointer_cast<datamodel::ArrayExpr>(param_of(record, "as_fields"));
    const ExprPtr features = param_of(record, "features");
    if (!as_fields || !features) continue;
    std::vector<ExprPtr> bound = features->get_inner_exprs();
    for (size_t i = 0; i < as_fields->value.size(); ++i) {
      ExprPtr &entry = as_fields->value[i];
      if (entry && !entry->is_empty()) continue;
      if (i >= bound.size())
        throw shared::ApplicationException(codes::EXTEND_AS_FIELDS_OUT_OF_RANGE,
                                           "EXTEND " + name + " has no feature for its field at position " +
                                               std::to_string(i));
      entry = Expression::LiteralField(shared::py_str(bound[i]->get_value()));
    }
  }
}

// The definition records of the calls, reported as
// "local_feature_definition_dicts": the report's map of them is written
// when something first reads it. Nothing changes the records once they are
// reported (a record renamed for its feature is renamed in a copy).
class DefinitionRecords final : public shared::ValueMapSource {
 public:
  CallRecords calls;

  void fill(uint32_t, std::vector<ValueMap::Entry> &out) const override {
    out.clear();
    out.reserve(calls.top.size());
    for (const auto &[name, record] : calls.top) out.emplace_back(name, Value(record.to_map()));
  }
};

// ---- phase 7: the local feature set -------------------------------------------------

// `name_at`: where each view's id is in the names table; `expression_at`:
// where each AS name's expression id is, in the order of the AS names.
// `settle_values`, when given, has its fields let go once the views are
// read for the last time, before any feature is made: a request of many
// statements does not hold the room of its fields and its features at once.
void assemble(FeaturesFromAntlr &out, const std::vector<View> &views, const std::vector<uint32_t> &name_at,
              const std::vector<uint32_t> &expression_at, const Records &top,
              const std::unordered_set<std::string> &clause_ids, const Value *settle_values) {
  datamodel::LocalFeatures &lf = *out.local_features;
  // The VALUE and ALIAS definitions, read from the views first and made
  // features after the calls' ones, in this order: each its name, its one
  // parameter and how many of the next fields below are its own. Both
  // are held in blocks, none copied while they grow, and let go of as
  // their features are made.
  struct Pending {
    std::string name;
    const char *function;
    const char *param;
    ExprPtr expr;
    size_t field_count;
    bool raise_if_exists;
  };
  std::deque<Pending> pending;
  // The definitions' fields, appended where they are kept as each
  // definition is read (none is read back until its feature is made).
  std::deque<DefinitionFields::value_type> fields;
  size_t first_field = 0;  // of the definition being read
  auto add_pending = [&](std::string name, const char *function, const char *param, ExprPtr expr,
                         bool raise_if_exists) {
    pending.push_back({std::move(name), function, param, std::move(expr), fields.size() - first_field, raise_if_exists});
    first_field = fields.size();
  };

  // The VALUE and ALIAS features below are defined typed, as the calls
  // are: their positions deferred like the calls' (a request of many
  // statements holds no made map per feature).
  CallMetas metas;
  for (size_t i = 0; i < views.size(); ++i) {
    const View &r = views[i];
    const bool selected = r.kind.selectable && r.truthy(F::kToSelect);
    if (!selected && (clause_ids.empty() || !clause_ids.contains(*r.id))) continue;
    ExprPtr expr;
    std::string expr_room;
    const std::optional<std::string_view> e = r.text_of(F::kExpression, expr_room);
    if (const ExprPtr *named = e ? out.ids_to_exprs.find(*e) : nullptr)
      expr = *named;
    else if (const ExprPtr *own = out.ids_to_exprs.find(*r.id))
      expr = *own;
    if (!expr || !expr->is_literal()) continue;
    // The feature's own properties start as an empty map: none to set.
    if (Value meta = position_meta_of(r, metas); !meta.is_null()) fields.emplace_back("meta", std::move(meta));
    add_pending((out.ids_to_feature_names.begin() + name_at[i])->second, "VALUE", "value", std::move(expr), true);
  }

  // The record that an AS name names, by parse id (a later record wins):
  // the last view of each place in the names table, which holds every
  // view's id, found when an AS name first needs one (most AS names name
  // a call, which needs none).
  std::vector<const View *> last_at_place;
  auto named_by = [&](uint32_t place) -> const View * {
    if (last_at_place.empty()) {
      last_at_place.resize(out.ids_to_feature_names.size(), nullptr);
      for (size_t i = 0; i < views.size(); ++i) last_at_place[name_at[i]] = &views[i];
    }
    return last_at_place[place];
  };
  // The values of a statement (and the statements that merge the same)
  // share one properties map: the namespace it creates in is found once
  // per map.
  const ValueMap *last_props = nullptr;
  const Value *last_in = nullptr;
  size_t as_names = 0;
  for (const View &r : views) {
    if (!r.is_as_name()) continue;
    const Value *ns_value = r.get(F::kNamespace);
    const Value *feature_used = r.get(F::kFeatureUsed);
    if (!feature_used) throw shared::KeyError("feature_used");
    const std::string &written = text(*feature_used, "feature_used");
    const uint32_t expr_place = expression_at[as_names++];
    const std::string &expr_id = (out.ids_to_feature_names.begin() + expr_place)->first;
    const Value *own_properties = r.get(F::kProperties);
    const ValueMap &props = map_or_empty(own_properties);
    // The namespace's text, read once: the tests below compare a value to a
    // string as the host does (only a text equals one).
    const std::string *ns_text = ns_value ? ns_value->string_like() : nullptr;
    const bool in_with = ns_text && std::string_view(*ns_text) == "_";
    // A name given in FOR (`FOR b := a`, `FOR b := 1`) is one of the query's
    // own features, as in WITH.
    const bool in_for = ns_text && std::string_view(*ns_text) == "__FOR__";
    const Value *ns = ns_value && !in_for ? ns_value : nullptr;
    if (&props != last_props) {
      last_props = &props;
      last_in = props.find("namespace_in");
    }
    if (last_in && last_in->truthy()) ns = last_in;
    // The name in its namespace, else the written name itself (not copied).
    const std::string *ns_name = ns == ns_value ? ns_text : ns ? ns->string_like() : nullptr;
    const bool qualified = ns && !ns->is_null() &&
                           !(ns_name && (std::string_view(*ns_name) == "_" || std::string_view(*ns_name) == "MAIN"));
    const std::string in_namespace = qualified ? shared::py_str(*ns) + "." + written : std::string();
    const std::string &full = qualified ? in_namespace : written;
    const ExprPtr *found = out.ids_to_exprs.find(expr_id);
    if (!found) throw shared::KeyError(expr_id);
    const ExprPtr &expr = *found;
    // Most AS names name a call, which stands for the feature of the name.
    if (expr->is_identifier()) {
      const std::string &named = expr->get_value_identifier();
      if (named == full || named == written) continue;
    }
    if (!expr->is_identifier() && !expr->is_literal()) continue;
    const bool identifier = expr->is_identifier();
    // The statement's properties map is shared, as the calls' records share
    // it (a feature makes its properties its own before it changes them).
    fields.emplace_back("properties", own_properties && own_properties->is_map() ? *own_properties : Value::map());
    if (Value meta = position_meta_of(r, metas); !meta.is_null()) fields.emplace_back("meta", std::move(meta));
    const View *named = named_by(expr_place);
    const unsigned formatting = named ? append_formatting_of(*named, fields) : 0;
    // The entries below stand in for the named value's own, when it has none.
    constexpr unsigned kQueryClause = formatting_bit("query_clause"), kStylisticForm = formatting_bit("stylistic_form");
    static_assert(kQueryClause != 0 && kStylisticForm != 0);
    if (!(formatting & kQueryClause) && in_with) fields.emplace_back("query_clause", "WITH");
    else if (!(formatting & kQueryClause) && in_for) fields.emplace_back("query_clause", "FOR");
    if (!(formatting & kStylisticForm) && expr->is_literal()) fields.emplace_back("stylistic_form", "LITERAL");
    add_pending(full, identifier ? "ALIAS" : "VALUE", identifier ? "feature" : "value", expr, false);
  }
  if (settle_values) settle_collected_values(*settle_values);

  BindingIndex bindings;
  for (const auto &[name, record] : top) {
    if (!name.starts_with("_")) {
      _set_local_feature_or_raise_if_exists(lf, name, datamodel::create_feature_or_raise(record.definition), true,
                                            &bindings);
      continue;
    }
    const std::string generated = "UNNAMED_CTE_" + shared::alphanum_hash(shared::pprint(Value(record.to_map())));
    datamodel::FeatureDefinition renamed = record.definition;
    renamed.name = generated;
    _set_local_feature_or_raise_if_exists(lf, generated, datamodel::create_feature_or_raise(std::move(renamed)), true,
                                          &bindings);
  }
  // The room of the definitions' fields is handed from one to the next.
  DefinitionFields spare_fields;
  for (; !pending.empty(); pending.pop_front()) {
    Pending &p = pending.front();
    datamodel::FeatureDefinition definition;
    definition.name = std::move(p.name);
    definition.function = p.function;
    definition.params.reserve(1);  // the feature keeps this map: no room to spare
    definition.params.set(p.param, std::move(p.expr));
    spare_fields.clear();
    for (size_t i = 0; i < p.field_count; ++i, fields.pop_front()) spare_fields.push_back(std::move(fields.front()));
    definition.fields = std::move(spare_fields);
    const datamodel::FeaturePtr feature = datamodel::create_feature_or_raise(std::move(definition));
    spare_fields = std::move(definition.fields);
    _set_local_feature_or_raise_if_exists(lf, feature->name, feature, p.raise_if_exists, &bindings);
  }
}

}  // namespace

std::string item_feature_name(std::string_view key, bool full) {
  std::string name = "UNNAMED_FEATURE_";
  const std::string_view tail = key.substr(std::min<size_t>(3, key.size()));
  name.append(full ? tail : tail.substr(0, 6));
  return name;
}

ListItemEntries &ListItemEntries::operator=(ListItemEntries &&other) noexcept {
  if (this != &other) {
    release();
    runs_ = std::move(other.runs_);
    full_ = std::move(other.full_);
    expr_runs_ = std::move(other.expr_runs_);
    exprs_ = std::move(other.exprs_);
    other.runs_.clear();
    other.full_.clear();
    other.expr_runs_.clear();
    other.exprs_.clear();
  }
  return *this;
}

void ListItemEntries::add(const parser::CompactRecords *records, uint32_t index, uint32_t before, bool full) {
  full_.push_back(full);
  if (!runs_.empty()) {
    Run &last = runs_.back();
    if (last.records == records && last.before == before && last.first + last.count == index) {
      ++last.count;
      return;
    }
  }
  records->hold();
  runs_.push_back({records, index, 1, before});
}

void ListItemEntries::add_expr(ExprPtr expr, uint32_t before) {
  const uint32_t item = static_cast<uint32_t>(exprs_.size());
  exprs_.push_back(std::move(expr));
  if (!expr_runs_.empty()) {
    ExprRun &last = expr_runs_.back();
    if (last.before == before && last.first + last.count == item) {
      ++last.count;
      return;
    }
  }
  expr_runs_.push_back({item, 1, before});
}

void ListItemEntries::release() {
  for (const Run &run : runs_) run.records->let_go();
  runs_.clear();
  full_.clear();
  expr_runs_.clear();
  exprs_.clear();
}

FeaturesFromAntlr get_features_from_antlr_features(const Value &antlr_features,
                                                   const std::vector<std::string> &antlr_feature_ids_selected,
                                                   const std::unordered_set<std::string> &clause_ids,
                                                   bool items_apart, bool settle_fields) {
  const CollectedFieldsHold hold(antlr_features);  // the views point into the fields
  const ValueList &values = antlr_features.as_list();
  // The values in order: views of the ordinary ones, and the items of long
  // literal lists apart (their maps stay unmade; an item a WHERE or ORDER BY
  // names is read as an ordinary value).
  std::vector<View> views;
  MapKeys map_keys;
  Items items;
  ListItemReader reader;
  const bool lists = any_list_items(antlr_features);
  // Views are large: room for the values other than list items.
  if (!lists) views.reserve(values.size());
  for (const Value &v : values) {
    if (std::optional<ListItem> item = lists ? list_item_of(v) : std::nullopt; item && reader.plain_literal(*item)) {
      if (clause_ids.empty() || !clause_ids.contains(item->records->key(item->index))) {
        items.add(*item, &v, views.size());
        continue;
      }
    }
    views.push_back(view_of(v, map_keys));
  }
  FeaturesFromAntlr out;
  out.local_features = std::make_shared<datamodel::LocalFeatures>();

  // 1. Names: generated, overridden by written/absolute names, then by AS names.
  // Which names are list items' (by position), whose expressions phase 3 makes.
  std::vector<bool> item_names;
  // Where each view's id is in the names table (later steps read its name
  // and mark its expression there instead of searching by id).
  std::vector<uint32_t> name_at(views.size());
  // The places of names that a list item met again (its expression is set
  // there too).
  std::vector<uint32_t> item_again;
  // Whether the items' entries are kept apart from the tables, and where
  // each item's expression is in the expressions table until they are.
  bool apart = false;
  std::vector<uint32_t> item_expr_at;
  {
    // The generated names and what they claim are let go once the table is
    // written: with a long list they hold several words per item, and the
    // later phases read only the table.
    RecordIndex index(antlr_features, RecordIndex::CallerChecks{});  // view_of checks each value
    GeneratedNames generated(antlr_feature_ids_selected, index);
    generated.reserve(views.size(), items.size());
    for (const View &r : views) {
      if (r.function && r.function->is_string()) generated.reserve_written(r.function->as_string());
      // Only a name of a generated form is kept: the text is read in place.
      if (const std::optional<std::string_view> used = r.text_of(F::kFeatureUsed); used && is_generated_name(*used))
        generated.reserve_written(std::string(*used));
    }
    // Every node claims its generated name first, in the order of the values
    // (a name claimed is never given to another node, even one whose written
    // or absolute name wins below); the table is then written once, each id
    // with the name it ends with.
    std::vector<std::string_view> claimed(views.size());
    // The items' names that are not an item_feature_name, by the items'
    // order (the others are made again from the keys), and which form
    // each of these is.
    std::vector<std::pair<uint32_t, std::string_view>> item_other_names;
    std::vector<bool> item_full;
    auto claim_view = [&](size_t i) {
      const View &r = views[i];
      const std::string *function = r.function ? r.function->string_like() : nullptr;
      const bool extract = function && std::string_view(*function) == "EXTRACT";
      // Only an EXTRACT call's name reads its map.
      static const ValueMap kUnread;
      claimed[i] = generated.claim(extract ? r.self->as_map() : kUnread, *r.id, extract, r.has(F::kNestedQueryName));
    };
    if (items.size() == 0) {
      for (size_t i = 0; i < views.size(); ++i) claim_view(i);
    } else {
      uint32_t item_at = 0;
      item_full.reserve(items.size());
      items.in_order(views.size(), claim_view, [&](const Items::Entry &item) {
        const std::string key = item.key();
        const std::string_view name = generated.claim_list_item(key, item.value);
        const int form = item_name_form(name, key);
        if (form < 0) item_other_names.emplace_back(item_at, name);
        item_full.push_back(form == 1);
        ++item_at;
      });
    }
    // The items' names stay out of the table when each is its item name and
    // no entry of the table has an item's key (no value's id or AS name's
    // expression is one, no item is met twice): the table then reads as
    // before with the runs in place.
    apart = items_apart && items.size() != 0 && item_other_names.empty() && item_keys_unshared(views, items);
    auto written_name = [](const View &r) { return !r.kind.field && r.non_null(F::kFeatureUsed); };
    // An id met again keeps the written name of a value before it: a
    // written name wins whichever of the id's values holds it. Per place in
    // the table: the view whose written name it holds, or none.
    constexpr uint32_t kNone = static_cast<uint32_t>(-1);
    std::vector<uint32_t> written_by;
    written_by.reserve(views.size() + items.size());
    // Every value and list item takes at most one entry of each lookup:
    // sized once, the lookups are not copied while they grow.
    out.ids_to_feature_names.reserve(views.size() + (apart ? 0 : items.size()));
    if (items.size() != 0 && !apart) item_names.reserve(views.size() + items.size());
    auto again = [&](const std::string &id, uint32_t writer) {
      const size_t at = out.ids_to_feature_names.index_of(id);
      if (writer != kNone) written_by[at] = writer;
      else if (written_by[at] != kNone) *out.ids_to_feature_names.find(id) = absolute_name(views[written_by[at]]);
      return static_cast<uint32_t>(at);
    };
    size_t next_item = 0, next_other = 0;
    items.in_order(views.size(), [&](size_t i) {
      const View &r = views[i];
      const bool written = written_name(r);
      const uint32_t writer = written ? static_cast<uint32_t>(i) : kNone;
      const size_t before = out.ids_to_feature_names.size();
      out.ids_to_feature_names.set(*r.id, written ? absolute_name(r) : std::string(claimed[i]));
      if (out.ids_to_feature_names.size() == before) {
        name_at[i] = again(*r.id, writer);
        return;
      }
      name_at[i] = static_cast<uint32_t>(before);
      written_by.push_back(writer);
      if (items.size() != 0 && !apart) item_names.push_back(false);
    }, [&](const Items::Entry &item) {
      const size_t before = out.ids_to_feature_names.size();
      if (apart) {
        out.items_apart_entries.add(item.records, item.index, static_cast<uint32_t>(before), item_full[next_item++]);
        return;
      }
      std::string key = item.key();
      std::string name;
      if (next_other < item_other_names.size() && item_other_names[next_other].first == next_item)
        name = std::string(item_other_names[next_other++].second);
      else
        name = item_feature_name(key, item_full[next_item]);
      ++next_item;
      // The key is made where the table keeps it (made again in the rare
      // case of an id met twice).
      out.ids_to_feature_names.set(std::move(key), std::move(name));
      if (out.ids_to_feature_names.size() == before) {
        item_again.push_back(again(item.key(), kNone));
        return;
      }
      written_by.push_back(kNone);
      item_names.push_back(true);
    });
  }
  // An AS name's expression id mostly names a view already there: its name
  // is replaced in place.
  std::vector<uint32_t> expression_at;
  for (const View &r : views) {
    if (!r.is_as_name()) continue;
    std::string expr_room;
    const std::string_view expr_id = expression_id(r, expr_room);
    std::string name = absolute_name(r);
    size_t place = out.ids_to_feature_names.index_of(expr_id);
    if (place < out.ids_to_feature_names.size()) {
      (out.ids_to_feature_names.begin() + static_cast<std::ptrdiff_t>(place))->second = std::move(name);
    } else {
      place = out.ids_to_feature_names.size();
      out.ids_to_feature_names.set(expr_id.data() == expr_room.data() ? std::move(expr_room) : std::string(expr_id),
                                   std::move(name));
    }
    expression_at.push_back(static_cast<uint32_t>(place));
  }

  // 2. Entity names of type literals, checked here and made when a type
  // literal first looks one up.
  EntityNames entity_names(views);
  entity_names.check();

  // 3. Expressions of identifiers and literals (the plain literals of a
  // family share one type).
  // Every value and list item takes at most one entry: sized once, the
  // lookup is not copied while it grows.
  out.ids_to_exprs.reserve(views.size() + items.size());
  std::unordered_map<int, datamodel::TypePtr> family_types;
  // The names whose ids have an expression, by place (list items aside).
  std::vector<bool> has_expr(out.ids_to_feature_names.size());
  for (const uint32_t at : item_again) has_expr[at] = true;
  auto expression_of_view = [&](size_t i) {
    const View &r = views[i];
    if (r.is_as_name()) return;
    if (!r.function) throw shared::KeyError("function");
    if (r.kind.kind == Kind::kIdentifier) {
      ExprPtr expr = Expression::Identifier(absolute_name(r));
      if (r.entry_of(F::kStylisticDetails, "quoted").truthy()) expr->stylistic_details = Value(ValueMap{{"quote_style", "DOUBLE_QUOTE"}});
      out.ids_to_exprs.set(*r.id, expr);
      has_expr[name_at[i]] = true;
    } else if (r.kind.kind == Kind::kLiteral) {
      out.ids_to_exprs.set(*r.id, literal_expression({r.self, r.get(F::kType), r.get(F::kValue), nullptr, &r}, entity_names,
                                                      &family_types));
      has_expr[name_at[i]] = true;
    }
  };
  if (items.size() == 0) {
    for (size_t i = 0; i < views.size(); ++i) expression_of_view(i);
  } else {
    ItemLiterals shared_literals;
    items.in_order(views.size(), expression_of_view, [&](const Items::Entry &item) {
      reader.read(item.item());
      const Value *type = reader.type(), *value = reader.value(), *style = reader.stylistic_details();
      // The only written form a literal takes from its record is its quotes.
      const bool plain = !style || !style->is_map() || !style->as_map().contains("quote_style");
      if (ExprPtr *kept = plain ? shared_literals.find(type, value) : nullptr) {
        if (apart) item_expr_at.push_back(static_cast<uint32_t>(out.ids_to_exprs.size()));
        out.ids_to_exprs.set(item.key(), *kept);
        return;
      }
      const LiteralKeys r{item.value, type, value, style};
      ExprPtr expr = literal_expression(r, entity_names, &family_types);
      if (plain) shared_literals.keep(type, value, expr);
      if (apart) item_expr_at.push_back(static_cast<uint32_t>(out.ids_to_exprs.size()));
      out.ids_to_exprs.set(item.key(), std::move(expr));
    });
    // No later phase reads the items.
    items.release();
    reader.release();
  }

  // 4. Everything else stands for the feature of its name.
  // Names set after the first step are not items' (items have theirs).
  {
    size_t position = 0;
    for (const auto &[id, name] : out.ids_to_feature_names) {
      const bool item = position < item_names.size() && item_names[position];
      if (!item && !has_expr[position]) out.ids_to_exprs.set(id, Expression::Identifier(name));
      ++position;
    }
    std::vector<bool>().swap(item_names);
    std::vector<bool>().swap(has_expr);
  }

  // 5. User functions, known to the rest of the request from here on.
  for (const View &r : views) {
    const std::string *function = r.function ? r.function->string_like() : nullptr;
    if (!function || std::string_view(*function) != "UDF") continue;
    const std::string &name = feature_name_of(out.ids_to_feature_names, *r.id);
    const Value *own_params = r.get(F::kParams);
    if (!own_params) throw shared::KeyError("params");
    const Value &params = *own_params;
    if (!params.is_list() || params.as_list().empty()) throw shared::KeyError("params[0]");
    ExprPtr definition = expr_of(out.ids_to_exprs, text(params.as_list()[0], "params[0]"));
    datamodel::get_local_function_registry().add_function_as_json(name, definition->get_value_str());
  }

  // 6. Call definition records and nested queries.
  auto *definitions = new DefinitionRecords();
  definitions->hold();
  struct Release {
    DefinitionRecords *held;
    ~Release() { held->let_go(); }
  } release{definitions};
  CallRecords &calls = definitions->calls;
  calls = call_records(views, name_at, out.ids_to_feature_names, out.ids_to_exprs);
  group_nested_aggregates(calls);
  nested_query_fields(calls);
  extend_defaults(calls.top);
  shared::add_output_data(
      "local_feature_definition_dicts",
      Value(ValueMap{{"local_feature_definition_dicts", Value(ValueMap::deferred(*definitions, 0))}}));

  // 7. The local feature set.
  assemble(out, views, name_at, expression_at, calls.top, clause_ids, settle_fields ? &antlr_features : nullptr);

  // The items' expressions leave the table (call extraction and the set
  // read them there): the table of the others is made again.
  if (apart && !item_expr_at.empty()) {
    tamrel::IdsToExprs others;
    others.reserve(out.ids_to_exprs.size() - item_expr_at.size());
    size_t next = 0;
    size_t position = 0;
    for (auto &[id, expr] : out.ids_to_exprs) {
      if (next < item_expr_at.size() && item_expr_at[next] == position) {
        out.items_apart_entries.add_expr(std::move(expr), static_cast<uint32_t>(others.size()));
        ++next;
      } else {
        others.set(std::move(id), std::move(expr));
      }
      ++position;
    }
    out.ids_to_exprs = std::move(others);
  }
  return out;
}

}  // namespace tarnwick::translator::antlr
