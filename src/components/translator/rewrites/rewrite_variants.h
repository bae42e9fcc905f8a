// The VARIANT rewrite: every VARIANT feature becomes ordinary features. The
// upstream graph of the query's final nodes is walked under the variants'
// replacements, nodes that compute the same thing are merged, and every
// node whose computation changes is written as a feature named by its
// decluttered identifier.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "components/translator/rewrites/variant_records.h"
#include "components/translator/rewrites/variant_walk.h"
#include "datamodel/expr_and_features/local_features.h"

namespace tarnwick::translator::rewrites {

// The look-ups of the walk and the analysis, bound to one set. Records are
// built once per parameter text and call: nothing changes the set while
// they are asked.
class LocalFeaturesLookups : public VariantLookups {
 public:
  explicit LocalFeaturesLookups(const datamodel::LocalFeatures &local_features) : local_features_(local_features) {}
  // The record of a parameter text: {"function": text} for a literal or an
  // array; a feature's record; for a VARIANT, its innermost base's record
  // with the outermost variant's replacements.
  const FeatureRecord &get_feature_dict(const std::string &node);
  std::vector<std::string> get_parameters(const std::string &node) override;
  std::string get_function(const std::string &node) override;
  ContextMap get_replacements(const std::string &node) override;

 private:
  FeatureRecord build(const std::string &node);
  const datamodel::LocalFeatures &local_features_;
  std::unordered_map<std::string, FeatureRecord> records_;
};

// Walk, analysis, formulas and decluttering: the decluttered records.
// Serializes through the innermost open expression catalog.
NodeInfo dag_with_variants(const datamodel::LocalFeatures &local_features);

// Rewrites the set in place and reports the decluttered records under
// "rewrite_variants"; a set without VARIANT features is left alone.
void rewrite_variants(datamodel::LocalFeatures &local_features);

}  // namespace tarnwick::translator::rewrites
