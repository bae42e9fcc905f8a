// Full-table aggregation rewrite.
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "components/registry/features.h"
#include "datamodel/functions/lookups.h"
#include "shared/alphanum_hash.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueMap;

std::string feature_to_feature_ref(const std::string &feature_name) {
  // A digest per name: the names of a request's features come back with
  // every request, so the thread keeps the latest answers (a bounded number).
  thread_local std::unordered_map<std::string, std::string> known;
  if (auto it = known.find(feature_name); it != known.end()) return it->second;
  if (known.size() >= (size_t{1} << 16)) known.clear();
  std::string ref = "FEATURE_OR_FIELD_" + shared::alphanum_hash(feature_name);
  known.emplace(feature_name, ref);
  return ref;
}

namespace {

// The grouping's names, sorted, as one text.
std::string grouping_text(const ExprPtr &group_by, const LocalFeatures &local_features) {
  // Most groupings are one key: its name is the text.
  if (const auto *keys = dynamic_cast<const datamodel::ArrayExpr *>(group_by.get());
      keys && keys->value.size() == 1 && keys->value[0] && keys->value[0]->is_identifier())
    return keys->value[0]->get_value_identifier();
  std::vector<std::string> names;
  if (group_by)
    for (const ExprPtr &e : group_by->get_inner_exprs(&local_features)) {
      const Value v = e->get_value();
      const std::string *text = v.string_like();
      names.push_back(text ? *text : shared::py_str(v));
    }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto &n : names) joined += (joined.empty() ? "" : ", ") + n;
  return joined;
}

const std::string &grouping_ref(const ExprPtr &group_by, const LocalFeatures &local_features,
                                std::unordered_map<std::string, std::string> &ref_of_text) {
  std::string text = grouping_text(group_by, local_features);
  auto it = ref_of_text.find(text);
  if (it == ref_of_text.end()) {
    std::string ref = shared::alphanum_hash(text);
    it = ref_of_text.emplace(std::move(text), std::move(ref)).first;
  }
  return it->second;
}

}  // namespace

std::string _group_by_to_group_by_ref(const ExprPtr &group_by, const LocalFeatures &local_features) {
  return shared::alphanum_hash(grouping_text(group_by, local_features));
}

namespace {

struct Grouping {
  std::string ref;
  ExprPtr group_by;
  // Where the set holds each member: its name and its record are read
  // there, as a look-up of the name would find them.
  std::vector<size_t> members;
};

FeaturePtr make(const std::string &name, const char *function, ValueMap params) {
  return datamodel::create_feature_or_raise(
      ValueMap{{"name", Value(name)}, {"function", Value(function)}, {"params", Value(std::move(params))}});
}

// The record `make` gives for parameters that are all expressions, made
// without the host-shaped maps.
FeaturePtr make_direct(const std::string &name, const char *function,
                       std::initializer_list<std::pair<const char *, ExprPtr>> params) {
  auto f = std::make_shared<datamodel::Feature>();
  f->name = name;
  f->function = function;
  for (const auto &[param, expr] : params) f->params.set(param, expr);
  return f;
}

// The held record of `name` when the registry's look-up would answer with
// it, else nullptr (the look-up then answers, or raises, as it does).
const datamodel::Feature *held_as_looked_up(const std::string &name, const FeaturePtr &feature) {
  return feature && !name.empty() && shared::is_valid_name(name) ? feature.get() : nullptr;
}

}  // namespace

void rewrite_features_agg_full_table(LocalFeatures &local_features) {
  std::vector<Grouping> groupings;
  std::unordered_map<std::string, size_t> by_ref;
  // Most functions of a set are few: each is asked once whether it groups.
  std::unordered_map<std::string, bool> grouping_function;
  // Grouping texts repeat from feature to feature: each is hashed once.
  std::unordered_map<std::string, std::string> ref_of_text;
  // The members are replaced where they stand below: the set only grows
  // (at its end) from here on, so each keeps its place.
  const auto &entries = local_features.items();
  for (size_t position = 0; position < entries.size(); ++position) {
    const auto &[name, feature] = entries[position];
    if (!feature) continue;
    const datamodel::Feature *held = held_as_looked_up(name, feature);
    std::string looked_up;
    const std::string &function =
        held ? held->function : (looked_up = registry::get_feature_function(name, local_features));
    auto known = grouping_function.find(function);
    if (known == grouping_function.end())
      known = grouping_function
                  .emplace(function, function == "AGGREGATE" || datamodel::is_aggregate_function(function))
                  .first;
    if (!known->second) continue;
    const ExprPtr *own = held ? held->params.find("group_by") : nullptr;
    ExprPtr group_by = own ? *own : registry::get_feature_param(name, "group_by", local_features);
    const std::string &ref = grouping_ref(group_by, local_features, ref_of_text);
    auto [it, fresh] = by_ref.try_emplace(ref, groupings.size());
    if (fresh) groupings.push_back(Grouping{ref, nullptr, {}});
    Grouping &g = groupings[it->second];
    g.group_by = std::move(group_by);  // the later member's expression stands
    g.members.push_back(position);
  }

  // The literals made below share their types (as copies of a feature do).
  const datamodel::TypePtr feature_type = datamodel::scalar("FEATURE");
  const datamodel::TypePtr bigint_type = datamodel::scalar("BIGINT");
  for (const Grouping &g : groupings) {
    if (g.members.size() < 2) continue;
    std::vector<std::pair<std::string, FeaturePtr>> copies;
    std::vector<ExprPtr> literals;
    copies.reserve(g.members.size());
    literals.reserve(g.members.size());
    for (const size_t member : g.members) {
      const auto &[name, feature] = local_features.items()[member];
      FeaturePtr copy = std::make_shared<datamodel::Feature>(*feature);
      copy->name = feature_to_feature_ref(name);
      literals.push_back(std::make_shared<datamodel::LiteralExpr>(
          Value(std::static_pointer_cast<shared::HostObject>(copy)), feature_type));
      copies.emplace_back(copy->name, std::move(copy));
    }
    const std::string aggregate_name = "AGGREGATE_" + g.ref;
    ExprPtr features = std::make_shared<datamodel::ArrayExpr>(std::move(literals));
    local_features.set(aggregate_name, g.group_by ? make_direct(aggregate_name, "AGGREGATE",
                                                                {{"group_by", g.group_by}, {"features", features}})
                                                  : make(aggregate_name, "AGGREGATE",
                                                         ValueMap{{"group_by", Value(g.group_by)},
                                                                  {"features", Value(features)}}));
    for (auto &[ref, copy] : copies) local_features.features.set(std::move(ref), std::move(copy));
    // The extractions of a grouping are copies of one record, each given
    // its name, its base and its position. The empty parameters and the
    // mode are leaves no writer changes (a copy of a feature shares them
    // too): the extractions share one of each.
    const ExprPtr empty = datamodel::Expression::Empty();
    const FeaturePtr extraction = make_direct("", "EXTRACT",
                                              {{"base", nullptr},
                                               {"fields", empty},
                                               {"positions", nullptr},
                                               {"as_fields", empty},
                                               {"mode", datamodel::Expression::LiteralVarchar("FUNCTION")}});
    int64_t position = 0;
    for (const size_t member : g.members) {
      auto f = std::make_shared<datamodel::Feature>(*extraction);
      f->name = local_features.items()[member].first;
      *f->params.find("base") = datamodel::Expression::Identifier(aggregate_name);
      *f->params.find("positions") = std::make_shared<datamodel::LiteralExpr>(Value(++position), bigint_type);
      // What set() does for a name the set holds, at the place found above.
      (local_features.features.begin() + static_cast<std::ptrdiff_t>(member))->second = std::move(f);
    }
  }
}

}  // namespace tarnwick::translator::rewrites
