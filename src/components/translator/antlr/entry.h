// Feature extraction entry: the action records of one request to its local
// feature graph. Collects the defined feature values, stamps their absolute
// names (unless the request only formats), builds the features and reports
// the four results as "get_feature_details_from_antlr_actions".
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "components/parser/antlr/models.h"
#include "components/translator/antlr/construction.h"

namespace tarnwick::translator::antlr {

// The two lookups of an extraction (parse id -> name, parse id ->
// expression), kept typed. The host maps that the report and the
// dispatcher's record hold are deferred over them: each is made, entry by
// entry as the lookup stands, only when something reads it as a map (the
// host, a debug record), and the request's own readers look ids up here
// instead (`IdLookups::of`).
class IdLookups final : public shared::ValueMapSource {
 public:
  static constexpr uint32_t kNames = 0, kExprs = 1;
  datamodel::OrderedMap<std::string> names;
  tamrel::IdsToExprs exprs;
  // List items' entries left out of `names` and `exprs`: each host map
  // reads as its table with them in place.
  ListItemEntries items;

  void fill(uint32_t which, std::vector<ValueMap::Entry> &out) const override;
  // A host map deferred over `which`.
  Value host_map(uint32_t which) const { return Value(ValueMap::deferred(*this, which)); }

  // What the host map of `which` holds under `key`: a name or an
  // expression, or neither when the key is absent.
  struct Found {
    const std::string *name = nullptr;
    const datamodel::ExprPtr *expr = nullptr;
    bool found() const { return name || expr; }
  };
  Found find(uint32_t which, std::string_view key) const;

  // The lookups `map` is deferred over while it is not made, and which of
  // them; null when it is any other map or made already. Read on the
  // request's own thread, which alone reads its maps while it runs.
  static const IdLookups *of(const Value &map, uint32_t &which);

 private:
  // The names of items that find answered (found seldom: the request looks
  // up the ids of its statements' own values, which are in the tables).
  mutable std::deque<std::string> found_item_names_;
};

struct GetFeatureDetailsFromAntlrActionsOutput {
  Value antlr_features;  // list of the extracted feature values
  datamodel::OrderedMap<std::string> ids_to_feature_names;
  tamrel::IdsToExprs ids_to_exprs;
  std::shared_ptr<datamodel::LocalFeatures> local_features;

  // The two lookups as host maps (parse id -> name, parse id -> expression),
  // made once per extraction: the report and the dispatcher's record share
  // them.
  Value ids_to_feature_names_value() const;
  Value ids_to_exprs_value() const;
  // Set by the extraction; null while not made.
  Value names_host_, exprs_host_;
};

GetFeatureDetailsFromAntlrActionsOutput get_feature_details_from_antlr_actions(
    const parser::AntlrActions &antlr_actions, const Value &used_global_properties,
    bool skip_namespace_resolution = false);

// Binds the request entry's slot "get_feature_details_from_antlr_actions"
// (actions, used global properties, skip namespace resolution) to the
// function above, its four results copied into the dispatcher's record.
void register_feature_extraction_component();

}  // namespace tarnwick::translator::antlr
