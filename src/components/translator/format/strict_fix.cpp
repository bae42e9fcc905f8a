// Strict-syntax fixes of FORMAT ... FIX (see strict_fix.h).
#include "components/translator/format/strict_fix.h"

#include <algorithm>

#include "components/translator/format/format_lookups.h"
#include "components/translator/format/format_query.h"
#include "shared/exceptions.h"

namespace tarnwick::format {

// Rewrites features in place so that a statement prints in its strict form. One pass edits the
// stylistic details of the features in the set; fix_bind_positions separately splits the WITH
// list, moves its binding features to FOR and sorts that list by get_decl_order. Neither step uses
// a result of the other.
void apply_strict_fixes(datamodel::LocalFeatures &local_features) {
  for (const auto &[name, feature] : local_features.all_items()) {
    shared::Value &details = feature->stylistic_details;
    if (details.is_null()) continue;
    // The throw comes in mid-loop, so features visited earlier keep their rewritten details.
    if (!details.is_map()) throw shared::TypeError("stylistic_details of '" + name + "' must be a mapping");
    shared::ValueMap &d = details.as_map();
    // An empty map stays empty: even a constructor gets no brackets entry here.
    if (d.empty()) continue;
    if (const shared::Value *kw = d.find("constructor_keyword"); kw && *kw == shared::Value("STRUCT"))
      d.set("constructor_keyword", "ROW");
    if (const shared::Value *kw = d.find("constructor_keyword"); kw && *kw == shared::Value("LIST"))
      d.set("constructor_keyword", "ARRAY");
    if (feature->function == "ARRAY_CONSTRUCTOR" || feature->function == "ROW_CONSTRUCTOR")
      d.set("constructor_brackets", "PARENS");
    d.erase("original_function_name");
  }
}

int64_t get_decl_order(const std::string &fname, const datamodel::LocalFeatures &local_features) {
  return format_lookups().get_feature(fname, &local_features)->declaration_order.value_or(999999);
}

FixedLists fix_bind_positions(const std::vector<std::string> &const_features,
                              const std::vector<std::string> &with_features,
                              const std::vector<std::string> &select_features,
                              const std::vector<std::string> &for_features,
                              const datamodel::LocalFeatures &local_features) {
  // Starting from the existing FOR names puts them ahead of the moved ones, which settles ties in
  // the stable sort below.
  std::vector<std::string> new_with, new_for = for_features;
  for (const std::string &name : with_features) {
    datamodel::FeaturePtr feature = format_lookups().get_feature(name, &local_features);
    if (is_bind_function(feature->function)) {
      new_for.push_back(name);
      // The set is const here, yet the feature it leads to is changed, so callers see the new
      // clause.
      feature->query_clause = shared::QueryClauseEnum::FOR;
    } else {
      new_with.push_back(name);
    }
  }
  std::vector<std::pair<int64_t, std::string>> keyed;
  for (const std::string &name : new_for) keyed.emplace_back(get_decl_order(name, local_features), name);
  // With x (order 5) and y (no order) in FOR and b (order 3) moved in, the keys 5, 999999, 3 give
  // b, x, y.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  new_for.clear();
  for (auto &[order, name] : keyed) new_for.push_back(std::move(name));
  return {const_features, new_with, select_features, new_for};
}

}  // namespace tarnwick::format
