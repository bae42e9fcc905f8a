// The outer features a TRANSFORM_U imports into its nested query, with
// everything they depend on, and the refusal of an import that is not pure
// (neither it nor any feature it reaches, EXTEND members included, may be
// marked "is_impure"); and the extra dependencies of a TRANSFORM_U: its keys.
#include <set>

#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/error_codes.h"
#include "components/translator/query_sql/transforms.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::query_sql {

using datamodel::LocalFeatures;

namespace {

bool is_impure(const datamodel::Feature &feature) {
  if (!feature.properties.is_map()) return false;
  const shared::Value *mark = feature.properties.as_map().find("is_impure");
  return mark && mark->truthy();
}

// The identifiers an EXTEND names through `param`, not yet in `known`.
Names extend_members(const datamodel::Feature &extend, const char *param, const std::set<std::string> &known,
                     const LocalFeatures &local_features) {
  Names out;
  const ExprPtr p = extend.param(param);
  if (!p || !p->is_not_empty()) return out;
  for (const ExprPtr &e : p->get_inner_exprs(&local_features))
    if (e && e->is_identifier() && !known.contains(e->get_value_identifier())) out.push_back(e->get_value_identifier());
  return out;
}

}  // namespace

void check_import_purity(const std::string &feature_name, const Names &dependencies,
                         const LocalFeaturesPtr &local_features) {
  LocalFeatures &lf = *local_features;
  Names to_check;
  std::set<std::string> known;
  auto add = [&](const std::string &name) {
    if (known.insert(name).second) to_check.push_back(name);
  };
  for (const auto &d : dependencies) add(d);

  // EXTEND members are not dependencies of the EXTEND itself; each EXTEND
  // met is followed once, and what it brings in is checked in a later pass.
  std::set<std::string> followed;
  for (bool grew = true; grew;) {
    grew = false;
    Names pass{feature_name};
    pass.insert(pass.end(), to_check.begin(), to_check.end());
    for (const std::string &name : pass) {
      FeaturePtr f = registry::get_feature(name, lf);
      if (f->function != "EXTEND" || followed.contains(name)) continue;
      followed.insert(name);
      for (const char *param : {"features", "binding_features"}) {
        Names members = extend_members(*f, param, known, lf);
        if (members.empty()) continue;
        const Names upstream = get_upstream_dependencies(members, lf, nullptr, true);
        const size_t before = to_check.size();
        for (const auto &m : members) add(m);
        for (const auto &u : upstream) add(u);
        grew = grew || to_check.size() > before;
      }
    }
  }

  Names walk{feature_name};
  walk.insert(walk.end(), to_check.begin(), to_check.end());
  for (const std::string &name : walk)
    if (is_impure(*registry::get_feature(name, lf)))
      throw shared::UserException(codes::kTransformImportFeatureNotPure,
                                  "Imported feature " + feature_name +
                                      " is not pure and cannot be used in a TRANSFORM function. Use EXTEND() to "
                                      "import the result of " +
                                      feature_name + " as a field before applying the TRANSFORM.");
}

datamodel::FeatureDict determine_imports_and_their_dependencies(const Names &imports,
                                                                const LocalFeaturesPtr &local_features) {
  LocalFeatures &lf = *local_features;
  datamodel::FeatureDict out;
  auto store = [&](const std::string &name) {
    if (!out.contains(name)) out.set(name, registry::get_feature(name, lf));
  };
  for (const std::string &import : imports) {
    store(import);
    const Names dependencies = get_upstream_dependencies(Names{import}, lf, nullptr, true);
    check_import_purity(import, dependencies, local_features);
    for (const auto &d : dependencies) store(d);
  }
  return out;
}

Names additional_dependencies_transform_u(const std::string &feature_name, const LocalFeatures &local_features) {
  FeaturePtr f = registry::get_feature(feature_name, local_features);
  Names out;
  const ExprPtr keys = f->param("feature_keys");
  if (!keys) return out;
  for (const ExprPtr &e : keys->get_inner_exprs(&local_features)) out.push_back(e->get_value_identifier());
  return out;
}

}  // namespace tarnwick::translator::query_sql
