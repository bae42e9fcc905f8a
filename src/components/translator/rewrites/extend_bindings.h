// Bindings of one group of EXTENDs over a base: which base field feeds which
// feature, stated by the query or inferred from the entity tags of types,
// and the proof that every feature to add can be computed for each row.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// A base field: its name as declared and its type's entity, if any.
using FieldDetail = std::pair<std::string, std::optional<std::string>>;

// The leaves (features without direct dependencies; feature literals not
// followed) reached from `features_to_resolve`, never walking through or
// stopping at a name of `stop_at`; distinct and sorted.
std::vector<std::string> get_upstream_leaf_features(const std::vector<std::string> &features_to_resolve,
                                                    const datamodel::LocalFeatures &local_features,
                                                    const std::set<std::string> &stop_at = {});

// What the set's BIND_VALUE, BIND_VALUES, BIND_SQL and BIND_SQL_OR features
// bind from outside the query.
std::set<std::string> _get_externally_bound_features(datamodel::LocalFeatures &local_features);

// The INPUT features that the GROUP BY of an aggregate to add rests on.
std::set<std::string> _get_compulsory_input_ancestors_from_group_by(const std::vector<std::string> &features_to_add,
                                                                    datamodel::LocalFeatures &local_features);

FieldDetail _get_row_field_details(const datamodel::RowField &row_field);

struct ExtendBindings {
  std::vector<std::string> fields;    // base field names, upper case
  std::vector<std::string> features;  // bound feature names, paired by position
};

// The bindings in force for a group: the stated pairs once checked, or the
// pairs inferred from entities (ascending entity order) when none is stated.
// Raises the EXTEND-BINDING-* / EXTEND-ENTITY-MISMATCH /
// EXTEND-UNRESOLVABLE-FEATURES user errors; logs one warning for entities
// skipped as ambiguous during inference.
ExtendBindings resolve_extend_bindings(const std::vector<FieldDetail> &base_fields,
                                       const std::vector<std::string> &features_to_add, ExtendBindings stated,
                                       datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
