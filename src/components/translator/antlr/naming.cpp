// Generated names, content identities and the duplicate-binding check.
#include "components/translator/antlr/naming.h"

#include <algorithm>
#include <cstring>

#include "components/translator/error_codes.h"
#include "datamodel/expr_and_features/feature.h"
#include "shared/alphanum_hash.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/log_serialize.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::antlr {

namespace {

// Where a packed name's search starts: its bits mixed, so that names that
// differ in their last characters alone spread over the table.
size_t packed_name_slot(uint64_t packed) {
  // The callers mask the result down to its low bits, where a packed name holds its last
  // characters. Folding the high half down before and after the multiplication lets the head and
  // the first characters change those bits too.
  packed ^= packed >> 33;
  packed *= 0xff51afd7ed558ccdULL;
  packed ^= packed >> 33;
  return static_cast<size_t>(packed);
}

// A name added here also has to go into kChecked in _set_local_feature_or_raise_if_exists, since a
// function missing from that list is stored without the duplicate check.
constexpr std::string_view kBindings[] = {"BIND_VALUE", "BIND_VALUES", "BIND_SQL", "BIND_SQL_OR", "BIND_COLUMNS"};

const ValueMap &record_map(const Value &v) {
  if (!v.is_map()) throw shared::TypeError("feature value must be a dict, not " + shared::host_class_name(v));
  return v.as_map();
}

// identity_at handles null and lists before it calls this, but bound_names does not, so a null or
// a list among bound names raises here.
std::string param_text(const Value &param) {
  if (const std::string *s = param.string_like()) return *s;
  throw shared::TypeError("param must be str, list, or None, not " + shared::host_class_name(param));
}

// `param` is taken by value because the loop replaces it with the next value of a chain. `visited`
// holds the ids met on the way down, and `depth` counts the lists entered, not the links followed.
std::string identity_at(Value param, const RecordIndex &index, std::unordered_set<std::string> &visited, int depth) {
  // Chains of single-parameter values are followed in a loop; only lists nest.
  for (;;) {
    if (param.is_null()) return "";
    if (param.is_list()) {
      if (depth >= shared::kMaxValueDepth)
        throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Value nesting exceeds " +
                                                                             std::to_string(shared::kMaxValueDepth) +
                                                                             " levels");
      std::string out = "[";
      bool first = true;
      for (const Value &entry : param.as_list()) {
        // Each entry works on its own copy of the ids met so far. With a shared set, the second
        // entry of ["a","a"] would count as a cycle and give the bare id "a" instead of what it
        // stands for.
        std::unordered_set<std::string> own = visited;
        out += (first ? "" : ",") + identity_at(entry, index, own, depth + 1);
        first = false;
      }
      return out + "]";
    }
    std::string s = param_text(param);
    // An id met again on the same path ends the walk as its own text, so a chain A -> B -> A gives
    // "A" instead of looping forever.
    if (!visited.insert(s).second) return s;
    const ValueMap *record = index.find(s);
    // Text that names no record, such as a literal, stands for itself.
    if (!record || record->empty()) return s;
    // The order of the keys decides: a record with both "value" and "expression" is known by its
    // "value". Only an absent or null entry falls through to the next key.
    for (const char *key : {"value", "expression", "feature_used", "feature_absolute_name"})
      if (const Value *v = record->find(key); v && !v->is_null()) return shared::py_str(*v);
    const Value *params = record->find("params");
    // A record with one parameter is treated as a wrapper and followed. With none or several, no
    // single parameter can speak for it, so its id is the identity.
    if (params && params->is_list() && params->as_list().size() == 1) {
      param = params->as_list()[0];
      continue;
    }
    return s;
  }
}

bool is_extract(const ValueMap &m) {
  const Value *f = m.find("function");
  return f && *f == Value("EXTRACT");
}

// The parts an EXTRACT call is named from, joined by "|".
std::string extract_content(const ValueMap &m, const RecordIndex &index) {
  // Parameters with the identities a, b and c give "EXTRACT|a|POS:b|FIELD:c", and without the
  // second one "EXTRACT|a|FIELD:c". The labels keep a lone second parameter apart from a lone
  // third one. Parameters after the third do not count, so calls that differ only there share a
  // name.
  std::string parts = "EXTRACT";
  const Value *params = m.find("params");
  if (params && params->is_list() && !params->as_list().empty()) {
    const ValueList &p = params->as_list();
    const char *labels[] = {"", "POS:", "FIELD:"};
    for (size_t i = 0; i < 3; ++i) {
      if (i >= p.size() || !p[i].truthy()) continue;
      // A fresh set for each parameter, so that an id used by two of them is resolved in both.
      std::unordered_set<std::string> visited;
      parts += "|" + std::string(labels[i]) + identity_at(p[i], index, visited, 0);
    }
  }
  return parts;
}

std::string prefix_of(const ValueMap &m, const std::vector<std::string> &selected) {
  // Being selected wins over being nested: a selected value inside a nested query is "ANONYMOUS".
  // The choice of heads in GeneratedNames::claim follows the same order and has to stay in step.
  const Value *id = m.find("feature_name");
  if (id && id->string_like() &&
      std::find(selected.begin(), selected.end(), *id->string_like()) != selected.end())
    return "ANONYMOUS";
  if (m.contains("nested_query_name")) return "UNNAMED_FIELD";
  return "UNNAMED_FEATURE";
}

const std::string &parse_id(const ValueMap &m) {
  const Value *id = m.find("feature_name");
  if (!id) throw shared::KeyError("feature_name");
  if (const std::string *s = id->string_like()) return *s;
  throw shared::TypeError("feature_name must be str, not " + shared::host_class_name(*id));
}

}  // namespace

RecordIndex::RecordIndex(const Value &antlr_features) {
  if (!antlr_features.is_list())
    throw shared::TypeError("'" + shared::host_class_name(antlr_features) + "' object is not iterable");
  // Only the address of the list is kept, and find later hands out pointers to its records. The
  // list must outlive this index and must not change while the index is in use.
  values_ = &antlr_features.as_list();
  for (const Value &v : *values_)
    if (!record_map(v).contains("feature_name")) throw shared::KeyError("feature_name");
}

// Skips the check of the entries. The caller has to finish its own before the first find, which
// reads "feature_name" of each record without testing that it is there.
RecordIndex::RecordIndex(const Value &antlr_features, CallerChecks) {
  if (!antlr_features.is_list())
    throw shared::TypeError("'" + shared::host_class_name(antlr_features) + "' object is not iterable");
  values_ = &antlr_features.as_list();
}

const ValueMap *RecordIndex::find(std::string_view parse_id) const {
  // Only EXTRACT calls are named from what their parameters stand for: most
  // requests never search, and the index is built on the first search.
  if (!built_) {
    // Built once, and from a const method through mutable members: values added to the list later
    // are not found, and threads sharing one index would need a lock around the first search.
    first_.reserve(values_->size());
    for (const Value &v : *values_) {
      const ValueMap &m = v.as_map();
      // emplace leaves an existing key alone, which is what keeps the first of two records with
      // the same id. Ids that are not text are left out.
      if (const std::string *s = m.find("feature_name")->string_like()) first_.emplace(*s, &m);
    }
    built_ = true;
  }
  auto it = first_.find(std::string(parse_id));
  return it == first_.end() ? nullptr : it->second;
}

std::string _resolve_param_identity(const Value &param_id, const RecordIndex &antlr_features,
                                    std::unordered_set<std::string> *visited) {
  // Stands in for the caller's set when none is given. A set that is passed in gains the ids
  // followed outside lists, so reusing it for a second lookup changes the result.
  std::unordered_set<std::string> own;
  return identity_at(param_id, antlr_features, visited ? *visited : own, 0);
}

std::string _create_unnamed_name(const ValueMap &antlr_feature, const std::vector<std::string> &antlr_feature_ids_selected,
                                 const RecordIndex &antlr_features) {
  std::string suffix;
  // This computes the short name alone and looks at no other names, so two values can get the same
  // one. GeneratedNames is what resolves clashes.
  if (is_extract(antlr_feature)) {
    suffix = shared::alphanum_hash(extract_content(antlr_feature, antlr_features)).substr(0, 6);
  } else {
    const std::string &id = parse_id(antlr_feature);
    // Skips the first three characters of the id and takes up to six: "xy_ab12cd34" gives
    // "ab12cd". An id of three characters or fewer gives an empty suffix and a name that ends in
    // "_".
    suffix = id.size() > 3 ? id.substr(3, 6) : "";
  }
  return prefix_of(antlr_feature, antlr_feature_ids_selected) + "_" + suffix;
}

std::string GeneratedNames::name_for(const ValueMap &antlr_feature) {
  // The parse id is read for EXTRACT calls too, so a value without one raises here even though its
  // name would come from its content.
  return name_for(antlr_feature, parse_id(antlr_feature), is_extract(antlr_feature),
                  antlr_feature.contains("nested_query_name"));
}

std::string GeneratedNames::name_for(const ValueMap &antlr_feature, const std::string &id, bool extract,
                                     bool nested) {
  // Copies the text out of the arena, so the result may outlive this object.
  return std::string(claim(antlr_feature, id, extract, nested));
}

std::string_view GeneratedNames::claim(const ValueMap &antlr_feature, const std::string &id, bool extract,
                                       bool nested) {
  // What makes two nodes the same feature: the content of an EXTRACT call,
  // otherwise the parse id (as an integer when it is a generated key). The
  // content and its hash are made once here.
  std::string_view *given = nullptr;
  std::string content;
  // EXTRACT calls skip the integer table even when their id would pack, because two calls with
  // different ids but equal content must meet under one name.
  if (const std::optional<uint64_t> packed = extract ? std::nullopt : shared::pack_generated_key(id)) {
    auto [name, fresh] = given_by_id_.try_emplace(*packed);
    // A node seen before gets its first name back. For EXTRACT calls of equal content, the first
    // call also settles the prefix, whatever the later ones are selected or nested as.
    if (!fresh) return *name;
    given = name;
  } else {
    if (extract) content = extract_content(antlr_feature, index_);
    std::pmr::string identity_text(&arena_);
    // Reserved to the exact size because the arena takes nothing back before it is destroyed:
    // growing step by step would leave the smaller buffers behind.
    identity_text.reserve(1 + (extract ? content.size() : id.size()));
    // The leading letter keeps the two kinds apart, so a parse id that happens to read like an
    // EXTRACT content cannot pick up that call's name.
    identity_text.append(extract ? "E" : "N").append(extract ? content : id);
    auto [entry, fresh] = given_.try_emplace(std::move(identity_text));
    if (!fresh) return entry->second;
    // References into an unordered_map survive a rehash, so this pointer holds until the name is
    // written below.
    given = &entry->second;
  }
  const std::string hash = extract ? shared::alphanum_hash(content) : std::string();
  const bool selected = !selected_.empty() && std::find(selected_.begin(), selected_.end(), id) != selected_.end();
  const std::string_view head = selected ? "ANONYMOUS_" : nested ? "UNNAMED_FIELD_" : "UNNAMED_FEATURE_";
  // The start is capped at the length of the id because substr throws beyond the end. A short id
  // gives an empty source, and own then relies on its counter.
  const std::string_view source =
      extract ? std::string_view(hash) : std::string_view(id).substr(std::min<size_t>(3, id.size()));
  // A node's identity is told apart by the address of its name as first
  // kept (own keeps it first): no other owner holds that address. The
  // table of ids is not added to meanwhile, so `given` stays valid.
  const std::string_view name = own(head, source, nullptr);
  *given = name;
  return name;
}

std::string_view GeneratedNames::keep(std::string_view text) {
  // Alignment 1 stores the names back to back without padding.
  char *kept = static_cast<char *>(arena_.allocate(text.size(), 1));
  std::memcpy(kept, text.data(), text.size());
  return std::string_view(kept, text.size());
}

bool GeneratedNames::take(std::string_view kept, const void *identity) {
  // For names that pack, the identity is not looked at: taking the same one twice fails even for
  // the same owner. Only the names in owner_ let their owner take them again.
  if (const uint64_t packed = PackedNames::pack(kept); packed != 0) return packed_.insert(packed);
  // The map stores the view itself, so `kept` must point to text that lives as long as this
  // object, not to a caller's temporary.
  auto [owner, inserted] = owner_.try_emplace(kept, identity);
  return inserted || owner->second == identity;
}

std::string_view GeneratedNames::own(std::string_view head, std::string_view source, const void *identity) {
  // Heads are at most 16 characters.
  char text[32];
  // The longest result is 16 + 6 = 22 characters, within the buffer of 32. A longer head would
  // need a larger buffer. A source under six characters is used whole.
  const size_t short_size = head.size() + std::min<size_t>(6, source.size());
  std::memcpy(text, head.data(), head.size());
  std::memcpy(text + head.size(), source.data(), short_size - head.size());
  // Kept before it is known to be free, because its address may serve as the identity and its text
  // as a key of owner_. After a clash the copy simply stays in the arena.
  const std::string_view name = keep(std::string_view(text, short_size));
  if (!identity) identity = name.data();
  if (take(name, identity)) return name;
  const std::string full = std::string(head) + std::string(source);
  std::string longer = full;
  // With the source "ab12cd99" and "UNNAMED_FEATURE_ab12cd" taken, the name becomes
  // "UNNAMED_FEATURE_ab12cd99", then the same with "_2", "_3" and so on. A source of six
  // characters or fewer has nothing to add, so its first free candidate carries a counter.
  for (int counter = 2; taken(longer); ++counter) longer = full + "_" + std::to_string(counter);
  const std::string_view kept_longer = keep(longer);
  // The loop has just found this name free, so the result needs no check.
  take(kept_longer, identity);
  return kept_longer;
}

std::string GeneratedNames::name_for_list_item(const std::string &id) {
  // The address of `id` becomes the identity, so the string has to stay where it is while this
  // object lives. It is compared, not read through.
  return std::string(claim_list_item(id, &id));
}

std::string_view GeneratedNames::claim_list_item(std::string_view id, const void *identity) {
  // Nothing is remembered by id here, unlike in claim: asking twice for the same item finds its
  // short name taken and gives a longer one. Items do not get the UNNAMED_FIELD_ head.
  const bool selected = !selected_.empty() && std::find(selected_.begin(), selected_.end(), id) != selected_.end();
  const std::string_view head = selected ? "ANONYMOUS_" : "UNNAMED_FEATURE_";
  return own(head, id.substr(std::min<size_t>(3, id.size())), identity);
}

bool GeneratedNames::taken(std::string_view name) const {
  // Must split the names between the two tables exactly as take does, or a name owned in one would
  // look free in the other.
  if (const uint64_t packed = PackedNames::pack(name); packed != 0) return packed_.contains(packed);
  return owner_.contains(name);
}

std::pair<std::string_view *, bool> GeneratedNames::GivenById::try_emplace(uint64_t id) {
  // At most half of the slots are filled, so a probe is sure to reach a free one and stop. 16
  // slots hold 8 ids and the ninth makes it 32. Growing moves the slots and ends the life of
  // pointers returned earlier.
  if ((size_ + 1) * 2 > slots_.size()) grow(std::max<size_t>(16, slots_.size() * 2));
  // Shifted by one so that the id 0 does not look like a free slot.
  const uint64_t key = id + 1;
  // A mask replaces the modulo, which works only while the slot count is a power of two. grow and
  // reserve keep it so.
  const size_t mask = slots_.size() - 1;
  for (size_t at = packed_name_slot(key) & mask;; at = (at + 1) & mask) {
    if (slots_[at].key == key) return {&slots_[at].name, false};
    if (slots_[at].key == 0) {
      slots_[at].key = key;
      ++size_;
      return {&slots_[at].name, true};
    }
  }
}

void GeneratedNames::GivenById::reserve(size_t count) {
  if (count == 0) return;
  // Doubles until the count fills at most half: 100 names need 200 slots and get 256. A table that
  // is already larger is left as it is.
  size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  if (slots > slots_.size()) grow(slots);
}

void GeneratedNames::GivenById::grow(size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  const size_t mask = slots - 1;
  for (const Slot &s : old) {
    if (s.key == 0) continue;
    // The old keys are distinct, so a free slot is all to look for, with no comparison. The number
    // of entries stays the same, and size_ with it.
    size_t at = packed_name_slot(s.key) & mask;
    while (slots_[at].key != 0) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

uint64_t GeneratedNames::PackedNames::pack(std::string_view name) {
  constexpr std::string_view kAnonymous = "ANONYMOUS_", kUnnamed = "UNNAMED_FEATURE_", kField = "UNNAMED_FIELD_";
  uint64_t head;
  // Length and head must both match, so a longer name made after a clash does not pack unless
  // exactly six characters follow its head. The codes start above 0, which leaves 0 free to mean
  // "does not pack".
  if (name.size() == kAnonymous.size() + 6 && name.starts_with(kAnonymous)) head = 2;
  else if (name.size() == kUnnamed.size() + 6 && name.starts_with(kUnnamed)) head = 3;
  else if (name.size() == kField.size() + 6 && name.starts_with(kField)) head = 4;
  else return 0;
  uint64_t packed = head;
  // Six characters fill the low 48 bits and the head code sits above them: "ANONYMOUS_ab12cd"
  // becomes 0x2616231326364. Without the cast, a negative char would be sign-extended over the
  // bits already packed.
  for (const char c : name.substr(name.size() - 6)) packed = (packed << 8) | static_cast<unsigned char>(c);
  return packed;
}

bool GeneratedNames::PackedNames::contains(uint64_t packed) const {
  // An empty table has no slot to probe, and 0 would match a free slot as if it were a name.
  if (slots_.empty() || packed == 0) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t at = packed_name_slot(packed) & mask;; at = (at + 1) & mask) {
    if (slots_[at] == packed) return true;
    if (slots_[at] == 0) return false;
  }
}

bool GeneratedNames::PackedNames::insert(uint64_t packed) {
  // `packed` must not be 0, the mark of a free slot; take and grow both test for that before they
  // call. The table stays at most half full, so the probe below ends.
  if ((size_ + 1) * 2 > slots_.size()) grow(std::max<size_t>(16, slots_.size() * 2));
  const size_t mask = slots_.size() - 1;
  for (size_t at = packed_name_slot(packed) & mask;; at = (at + 1) & mask) {
    if (slots_[at] == packed) return false;
    if (slots_[at] == 0) {
      slots_[at] = packed;
      ++size_;
      return true;
    }
  }
}

void GeneratedNames::PackedNames::reserve(size_t count) {
  if (count == 0) return;
  size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  if (slots > slots_.size()) grow(slots);
}

void GeneratedNames::PackedNames::grow(size_t slots) {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(slots, 0);
  // insert counts the names again. It does not grow the table a second time, because the new one
  // is at least twice as large as the one these names half filled at most.
  size_ = 0;
  for (const uint64_t packed : old)
    if (packed != 0) insert(packed);
}

bool is_generated_name(std::string_view name) {
  // Looks at the head only: "ANONYMOUS_" with nothing after it, or a suffix of another length,
  // counts as generated too.
  return name.starts_with("UNNAMED_FEATURE_") || name.starts_with("UNNAMED_FIELD_") || name.starts_with("ANONYMOUS_");
}

void GeneratedNames::reserve_written(const std::string &name) {
  // Its address is the shared owner of the written names and belongs to no node or list item. The
  // value is not read.
  static const char kWritten = 'W';
  // A name that a node already holds is left with that node, so the written names have to be
  // reserved before nodes are named.
  if (!is_generated_name(name) || taken(name)) return;
  // A name that packs is stored as an integer and needs no lasting text. A longer one becomes a
  // key of owner_ and is copied to the arena first, since `name` belongs to the caller.
  take(PackedNames::pack(name) != 0 ? std::string_view(name) : keep(name), &kWritten);
}

std::string _get_absolute_name(const ValueMap &antlr_feature, std::string_view key) {
  for (std::string_view k : {std::string_view("feature_absolute_name"), key}) {
    if (const Value *v = antlr_feature.find(k)) {
      // The first key present decides: if its value is not text this raises, without trying the
      // next key.
      if (const std::string *s = v->string_like()) return *s;
      throw shared::TypeError(std::string(k) + " must be str, not " + shared::host_class_name(*v));
    }
  }
  return "UNKNOWN_ABSOLUTE_NAME_FOR_antlr_feature=" + shared::py_repr(Value(antlr_feature));
}

bool is_binding_function(std::string_view function) {
  return std::find(std::begin(kBindings), std::end(kBindings), function) != std::end(kBindings);
}

namespace {

// The names a binding feature binds, or nothing for other features.
std::vector<std::string> bound_names(const datamodel::Feature &feature, const datamodel::LocalFeatures &local_features) {
  std::vector<std::string> out;
  // The result is also empty for a binding without a "features" parameter; the duplicate check
  // tells the two cases apart itself.
  if (!is_binding_function(feature.function)) return out;
  const datamodel::ExprPtr *bound = feature.params.find("features");
  if (!bound) return out;
  for (const Value &name : (*bound)->get_inner_values(&local_features)) out.push_back(param_text(name));
  return out;
}

}  // namespace

void BindingIndex::record(const std::string &feature_name, const datamodel::Feature &feature,
                          const datamodel::LocalFeatures &local_features) {
  // A feature stored again under its name no longer binds what it bound
  // (most sets hold no binding at all: nothing to look up).
  if (auto old = bound_by_feature_.empty() ? bound_by_feature_.end() : bound_by_feature_.find(feature_name);
      old != bound_by_feature_.end()) {
    for (const std::string &bound : old->second) {
      auto &list = binders_[bound];
      // Removes one entry per pass. A feature that bound the same name twice has two entries here
      // and lists the name twice, so both go.
      auto it = std::find_if(list.begin(), list.end(), [&](const auto &e) { return e.first == feature_name; });
      if (it != list.end()) list.erase(it);
    }
    bound_by_feature_.erase(old);
  }
  std::vector<std::string> names = bound_names(feature, local_features);
  for (const std::string &name : names) binders_[name].emplace_back(feature_name, feature.function);
  // emplace does not replace an existing entry, so what the feature bound before had to be erased
  // above. Features that bind nothing are left out, which keeps the quick test for an empty map
  // useful.
  if (!names.empty()) bound_by_feature_.emplace(feature_name, std::move(names));
}

std::vector<std::string> BindingIndex::binders(const std::string &bound_name) const {
  std::vector<std::string> out;
  if (binders_.empty()) return out;
  auto it = binders_.find(bound_name);
  if (it != binders_.end())
    for (const auto &[name, function] : it->second) out.push_back(function);
  return out;
}

void _set_local_feature_or_raise_if_exists(datamodel::LocalFeatures &local_features_output, const std::string &feature_name,
                                           const datamodel::FeaturePtr &feature, bool exception_if_exists,
                                           BindingIndex *index) {
  static const std::vector<std::string> kChecked = {"BIND_VALUE", "BIND_VALUES", "BIND_SQL",
                                                    "BIND_SQL_OR", "BIND_COLUMNS", "INPUT"};
  // Only a binding or an input can be refused: with any other function the
  // functions compared always keep one that is neither.
  if (exception_if_exists && std::find(kChecked.begin(), kChecked.end(), feature->function) != kChecked.end()) {
    std::vector<std::string> names = bound_names(*feature, local_features_output);
    // A feature that binds nothing is checked under its own name.
    const bool own_name =
        names.empty() && !(is_binding_function(feature->function) && feature->params.contains("features"));
    // Stored bindings by bound name; built here when no index is kept.
    BindingIndex scanned;
    // Without an index each checked call walks the whole set, so a caller that stores many
    // features should keep one.
    if (!index)
      for (const auto &[name, stored] : local_features_output.items()) scanned.record(name, *stored, local_features_output);
    const BindingIndex &binders = index ? *index : scanned;
    auto check = [&](const std::string &bound) {
      // Most names are bound by nothing yet: nothing to compare.
      const datamodel::FeaturePtr stored = local_features_output.get(bound);
      std::vector<std::string> others = binders.binders(bound);
      if (!stored && others.empty()) return;
      // The new feature's function is joined by that of the feature stored under the bound name
      // and those of the stored bindings of that name. Storing a binding again under its own name
      // therefore meets its earlier self.
      std::vector<std::string> functions{feature->function};
      if (stored) functions.push_back(stored->function);
      for (std::string &other : others) functions.push_back(std::move(other));
      // The error needs something left after the first subtraction and nothing after the second:
      // two BIND_VALUE clash, while one BIND_VALUE beside one BIND_SQL does not.
      std::vector<std::string> ordered_rest = shared::subtract_arrays_ordered(functions, kChecked);
      std::vector<std::string> plain_rest = shared::subtract_arrays_all(ordered_rest, kChecked);
      if (!ordered_rest.empty() && plain_rest.empty())
        throw shared::UserException(codes::DUPLICATE_BINDING_DEFINITION,
                                    "Feature binding \"" + bound + "\" is defined multiple times in the statement.");
    };
    if (own_name) check(feature_name);
    for (const std::string &bound : names) check(bound);
  }
  // Reached only when the checks passed, so a refused feature leaves both the set and the index as
  // they were.
  local_features_output.set(feature_name, feature);
  // Recorded even when the check was switched off, because later checks trust the index to know
  // every stored binding.
  if (index) index->record(feature_name, *feature, local_features_output);
}

}  // namespace tarnwick::translator::antlr
