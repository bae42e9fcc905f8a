// Feature extraction entry.
#include "components/translator/antlr/entry.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "components/actions/utils.h"
#include "components/orchestrator/services.h"
#include "components/translator/antlr/absolute_names.h"
#include "components/translator/antlr/collect.h"
#include "components/translator/antlr/literal_lists.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"

namespace tarnwick::translator::antlr {

namespace {

// Parse ids that the SELECTs' WHERE or ORDER BY name directly (the
// SELECTs as select_antlr_actions picks them, read in place).
std::unordered_set<std::string> clause_ids(const std::vector<PickedAction> &selects) {
  std::unordered_set<std::string> ids;
  auto add = [&](const Value *id) {
    if (id && id->is_string()) ids.insert(id->as_string());
  };
  PropertiesSourceCast cast;
  for (const PickedAction &select : selects) {
    const Value *found = select.properties;
    if (!found || !found->is_map()) continue;
    // Read in place: a map the listener has not made yet stays unmade.
    const PropertiesReader properties(found->as_map(), cast);
    if (const Value *qs = properties.find("query_properties_qs"); qs && qs->is_map())
      add(qs->as_map().find("where"));
    if (const Value *qnw = properties.find("query_properties_qnw"); qnw && qnw->is_map())
      if (const Value *order_by = qnw->as_map().find("order_by"); order_by && order_by->is_list())
        for (const Value &id : order_by->as_list()) add(&id);
  }
  return ids;
}

// The shapes of a set of names (length, first and last two characters),
// kept as two bits each of a 4096-bit sketch: a text whose shape no name
// shares is told apart without hashing it (the function names of a request
// and its feature names mostly differ in shape).
class NameShapes {
 public:
  void add(std::string_view name) {
    const auto [a, b] = bits_of(name);
    bits_[a >> 6] |= uint64_t{1} << (a & 63);
    bits_[b >> 6] |= uint64_t{1} << (b & 63);
  }
  bool may_hold(std::string_view text) const {
    const auto [a, b] = bits_of(text);
    return (bits_[a >> 6] >> (a & 63) & 1u) != 0 && (bits_[b >> 6] >> (b & 63) & 1u) != 0;
  }

 private:
  static constexpr uint32_t kBits = 4096;
  static std::pair<uint32_t, uint32_t> bits_of(std::string_view s) {
    auto at = [&](size_t i) { return i < s.size() ? static_cast<uint64_t>(static_cast<unsigned char>(s[i])) : 0; };
    const size_t n = s.size();
    const uint64_t shape = (uint64_t{n} << 32) | (at(0) << 24) | (at(1) << 16) | (at(n >= 2 ? n - 2 : n) << 8) |
                           at(n >= 1 ? n - 1 : n);
    const uint64_t h = shape * 0x9E3779B97F4A7C15ull;
    return {static_cast<uint32_t>(h >> 52), static_cast<uint32_t>((h >> 40) & (kBits - 1))};
  }
  uint64_t bits_[kBits / 64] = {};
};

// The parser reads a bare identifier spelt like a named constant (E, PI,
// ...) as a call of that constant. A feature of that name that the request
// defines wins: such a record becomes the identifier it was written as.
void prefer_defined_features_over_constants(Value &values) {
  // The defined names as the values hold them; hashed only when a call's
  // name has the shape of one (most requests call no function so named),
  // before any value is changed.
  std::vector<const std::string *> names;
  std::unordered_set<std::string> defined;
  NameShapes shapes;  // of the defined names
  auto is_defined = [&](const std::string &name) {
    if (!shapes.may_hold(name)) return false;
    if (defined.empty())
      for (const std::string *defined_name : names) defined.insert(*defined_name);
    return defined.contains(name);
  };
  const bool lists = any_list_items(values);
  for (const Value &v : values.as_list()) {
    if (!v.is_map()) continue;
    const CollectedFields *fields = collected_fields(v);
    if (!fields && lists && list_item_of(v)) continue;
    const Value *as_name = fields ? fields->get(CollectedFields::kAsName) : v.as_map().find("as_name");
    const Value *used = fields ? fields->get(CollectedFields::kFeatureUsed) : v.as_map().find("feature_used");
    if (as_name && as_name->truthy() && used && used->is_string()) {
      names.push_back(&used->as_string());
      shapes.add(used->as_string());
    }
  }
  if (names.empty()) return;
  for (Value &v : values.as_list()) {
    if (!v.is_map()) continue;
    if (const CollectedFields *fields = collected_fields(v)) {
      // Read without making the map: only a call of a defined name is changed.
      const Value *function = fields->get(CollectedFields::kFunction);
      if (!function || !function->is_string() || !is_defined(function->as_string())) continue;
    } else if (lists && list_item_of(v)) {
      continue;  // a literal
    }
    ValueMap &record = v.as_map();
    // The name is looked up first: few records are calls of a defined name.
    const Value *function = record.find("function");
    if (!function || !function->is_string() || !is_defined(function->as_string())) continue;
    const Value *params = record.find("params");
    const bool bare_constant = record.contains("from") && !record.contains("stylistic_form") &&
                               !record.contains("nested_query_name") && params && params->is_list() &&
                               params->as_list().empty();
    if (!bare_constant) continue;
    const std::string name = function->as_string();
    record.erase("params");
    record.erase("declaration_order");
    record.set("function", Value("FEATURE_IDENTIFIER"));
    record.set("feature_used", Value(name));
    record.set("context", Value("REGISTER_TOKEN"));
    if (!record.contains("namespace")) record.set("namespace", Value("MAIN"));
    record.set("origins", Value("FeatureIdentifierDefault"));
  }
}

// What the dispatcher's selection reads of each value left unmade.
std::vector<orchestrator::GetFeatureDetailsFromAntlrActionsOutput::Selection> selection_of(const Value &values) {
  std::vector<orchestrator::GetFeatureDetailsFromAntlrActionsOutput::Selection> out;
  if (!values.is_list()) return out;
  out.resize(values.as_list().size());
  static const Value kOtherLiteral("OTHER_LITERAL"), kQueryLiteral("QueryLiteral");
  const bool lists = any_list_items(values);
  size_t i = 0;
  for (const Value &v : values.as_list()) {
    auto &facts = out[i++];
    const CollectedFields *fields = collected_fields(v);
    if (!fields) {
      // An unselected literal of a long list: neither selected nor a star.
      facts.known = lists && list_item_of(v).has_value();
      continue;
    }
    using F = CollectedFields;
    facts.known = true;
    if (const Value *to_select = fields->get(F::kToSelect); to_select && to_select->truthy())
      if (const Value *name = fields->get(F::kAbsoluteName); name && name->is_string())
        facts.selected_name = name->as_string();
    // Most values are told apart from a query literal by their function's
    // length alone.
    const Value *function = fields->get(F::kFunction);
    if (!function) continue;
    if (const std::string *text = function->string_like(); text && text->size() != kOtherLiteral.as_string().size())
      continue;
    const Value *type = fields->get(F::kType), *value = fields->get(F::kValue);
    if (*function == kOtherLiteral && type && *type == kQueryLiteral && value && value->is_string())
      facts.query_literal = value->as_string();
  }
  return out;
}

using Selections = std::vector<orchestrator::GetFeatureDetailsFromAntlrActionsOutput::Selection>;

// `host_maps_only`: the caller reads the lookups as host maps alone, which
// take the lookups' values (the typed lookups are left empty). `selection`,
// when given, gets what the dispatcher's selection reads of the values,
// read before their fields are let go.
GetFeatureDetailsFromAntlrActionsOutput extract_feature_details(const parser::AntlrActions &antlr_actions,
                                                                const Value &used_global_properties,
                                                                bool skip_namespace_resolution, bool host_maps_only,
                                                                Selections *selection = nullptr) {
  if (!used_global_properties.is_map()) throw shared::TypeError("used_global_properties must be a dict");
  const ActionsByType by_type(antlr_actions.actions);
  Value values(get_antlr_features_from_antlr_actions(by_type, used_global_properties));
  prefer_defined_features_over_constants(values);
  if (!skip_namespace_resolution) add_absolute_names_to_antlr_features(values);
  if (selection) *selection = selection_of(values);
  // No step after the features' construction reads the values' fields: it
  // lets them go once read.
  FeaturesFromAntlr built =
      get_features_from_antlr_features(values, {}, clause_ids(by_type.selects), host_maps_only, true);

  GetFeatureDetailsFromAntlrActionsOutput out;
  out.antlr_features = values;
  out.ids_to_feature_names = std::move(built.ids_to_feature_names);
  out.ids_to_exprs = std::move(built.ids_to_exprs);
  out.local_features = built.local_features;
  {
    // The lookups go to the host maps' source: taken when the caller reads
    // only the host maps, else copied.
    auto *lookups = new IdLookups;
    lookups->hold();
    struct Release {
      IdLookups *held;
      ~Release() { held->let_go(); }
    } release{lookups};
    if (host_maps_only) {
      lookups->names = std::move(out.ids_to_feature_names);
      lookups->items = std::move(built.items_apart_entries);
      lookups->exprs = std::move(out.ids_to_exprs);
      out.ids_to_feature_names = datamodel::OrderedMap<std::string>();
      out.ids_to_exprs = tamrel::IdsToExprs();
    } else {
      lookups->names = out.ids_to_feature_names;
      lookups->exprs = out.ids_to_exprs;
    }
    out.names_host_ = lookups->host_map(IdLookups::kNames);
    out.exprs_host_ = lookups->host_map(IdLookups::kExprs);
  }
  shared::add_output_data("get_feature_details_from_antlr_actions",
                          Value(ValueMap{{"antlr_features", values},
                                         {"ids_to_feature_names", out.names_host_},
                                         {"ids_to_exprs", out.exprs_host_},
                                         {"local_features", Value(out.local_features)}}));
  return out;
}

}  // namespace

// Each entry is appended as it stands: the keys are unique already.
void IdLookups::fill(uint32_t which, std::vector<ValueMap::Entry> &out) const {
  out.clear();
  if (which == kNames) {
    out.reserve(names.size() + items.size());
    auto table = names.begin();
    size_t written = 0;
    size_t item = 0;
    for (const ListItemEntries::Run &run : items.runs()) {
      for (; written < run.before; ++written, ++table) out.emplace_back(table->first, Value(table->second));
      items.names_of(run, item, [&](std::string key, std::string name) {
        out.emplace_back(std::move(key), Value(std::move(name)));
      });
    }
    for (; table != names.end(); ++table) out.emplace_back(table->first, Value(table->second));
  } else {
    out.reserve(exprs.size() + items.size());
    auto table = exprs.begin();
    size_t written = 0;
    ListItemEntries::Keys keys(items);
    for (const ListItemEntries::ExprRun &run : items.expr_runs()) {
      for (; written < run.before; ++written, ++table) out.emplace_back(table->first, Value(table->second));
      for (uint32_t i = run.first; i < run.first + run.count; ++i) out.emplace_back(keys.next(), Value(items.expr(i)));
    }
    for (; table != exprs.end(); ++table) out.emplace_back(table->first, Value(table->second));
  }
}

IdLookups::Found IdLookups::find(uint32_t which, std::string_view key) const {
  Found found;
  if (which != kNames) {
    found.expr = exprs.find(key);
    if (found.expr || items.expr_runs().empty() || !key.starts_with("ID_")) return found;
    ListItemEntries::Keys keys(items);
    for (size_t i = 0; i < items.size(); ++i)
      if (keys.next() == key) {
        found.expr = &items.expr(i);
        break;
      }
    return found;
  }
  found.name = names.find(key);
  if (found.name || items.empty() || !key.starts_with("ID_")) return found;
  size_t item = 0;
  for (const ListItemEntries::Run &run : items.runs())
    items.names_of(run, item, [&](std::string item_key, std::string name) {
      if (!found.name && item_key == key) found.name = &found_item_names_.emplace_back(std::move(name));
    });
  return found;
}

const IdLookups *IdLookups::of(const Value &map, uint32_t &which) {
  if (!map.is_map()) return nullptr;
  const ValueMap &m = map.as_map();
  // The class is final: its type is compared, with no walk of the classes.
  const shared::ValueMapSource *source = m.deferred_source();
  if (!source || typeid(*source) != typeid(IdLookups)) return nullptr;
  which = m.deferred_index();
  return static_cast<const IdLookups *>(source);
}

GetFeatureDetailsFromAntlrActionsOutput get_feature_details_from_antlr_actions(
    const parser::AntlrActions &antlr_actions, const Value &used_global_properties, bool skip_namespace_resolution) {
  return extract_feature_details(antlr_actions, used_global_properties, skip_namespace_resolution, false);
}

Value GetFeatureDetailsFromAntlrActionsOutput::ids_to_feature_names_value() const {
  if (!names_host_.is_null()) return names_host_;
  ValueMap names;
  names.reserve(ids_to_feature_names.size());
  for (const auto &[id, name] : ids_to_feature_names) names.set(id, Value(name));
  return Value(std::move(names));
}

Value GetFeatureDetailsFromAntlrActionsOutput::ids_to_exprs_value() const {
  if (!exprs_host_.is_null()) return exprs_host_;
  ValueMap exprs;
  exprs.reserve(ids_to_exprs.size());
  for (const auto &[id, expr] : ids_to_exprs) exprs.set(id, Value(expr));
  return Value(std::move(exprs));
}

void register_feature_extraction_component() {
  orchestrator::registration_table().get_feature_details_from_antlr_actions.bind(
      [](const parser::AntlrActions &actions, const Value &global_properties, bool skip_namespace_resolution) {
        auto record = std::make_shared<orchestrator::GetFeatureDetailsFromAntlrActionsOutput>();
        auto out =
            extract_feature_details(actions, global_properties, skip_namespace_resolution, true, &record->selection);
        record->antlr_features = out.antlr_features;
        record->ids_to_feature_names = out.ids_to_feature_names_value();
        record->ids_to_exprs = out.ids_to_exprs_value();
        record->local_features = out.local_features;
        return record;
      });
}

}  // namespace tarnwick::translator::antlr
