// Dropping features: refused while a stored dependant is left behind,
// refused when a requested feature is missing (unless IF EXISTS), and only
// then deleted. A delete that fails raises "FEATURE-DROP-FAILED"; the
// caller rolls back.
#include <set>

#include "components/registry/dunvell/error_codes.h"
#include "components/registry/dunvell/store_support.h"
#include "shared/pyrepr.h"

namespace tarnwick::registry {

using shared::ApplicationException;
using shared::UserException;

// Two refusals come before the first delete: first for dependants that would be left behind, then
// for missing features. Both are thrown for the request as a whole, so one bad name keeps the
// other features as well.
ChangeResults RegistryStore::drop_features(const ChangeRequest &features) {
  ChangeResults results;
  if (features.size() == 0) return results;
  const detail::Changer who = detail::current_changer();
  RegistrySession &s = *session_;
  s.begin();

  // Dependants of the whole request are gathered before the requested names are taken out. If B
  // uses A, dropping both passes, while dropping A alone is refused with B in the message. Erasing
  // within the first loop would let a later feature put a requested name back.
  std::set<std::string> downstream;
  for (const auto &[name, details] : features.entries())
    for (std::string &d : get_downstream_of(name)) downstream.insert(std::move(d));
  for (const auto &[name, details] : features.entries()) downstream.erase(name);
  if (!downstream.empty())
    throw UserException(codes::kDropFeatureDependency,
                        "You must drop all dependant features  " + shared::py_repr_set({downstream.begin(), downstream.end()}) + " before dropping this feature.");

  std::vector<std::pair<std::string, std::string>> to_delete;  // name, id
  std::vector<std::string> not_found;
  for (const auto &[name, details] : features.entries()) {
    Value id = s.scalar("SELECT CAST(id AS VARCHAR) FROM features WHERE project_id = ? AND name = ? LIMIT 1",
                        {Value(who.project), Value(name)});
    // The id is cast to text in the query, so a string means the feature is stored and anything
    // else means no row was found.
    if (id.is_string()) {
      results.set(name, {"", ""});
      to_delete.emplace_back(name, id.as_string());
    } else if (detail::detail(details, "if_exists").truthy()) {
      results.set(name, {status::kSkipped, "Feature skipped as not exists"});
    } else {
      results.set(name, {status::kNotFound, "Feature not found"});
      not_found.push_back(name);
    }
  }
  if (!not_found.empty())
    throw UserException(codes::kDropFeatureErrors,
                        "Some errors occurred while dropping the feature: errors=" + shared::py_repr_str_list(not_found));

  for (const auto &[name, id] : to_delete) {
    // Both rows must go together: persist_features refuses a feature whose definition row has no
    // computed row. If the second delete fails, the first is still pending and it is the caller's
    // rollback that restores the pair.
    try {
      s.execute("DELETE FROM features_computed WHERE project_id = ? AND id = ?", {Value(who.project), Value(id)});
      s.execute("DELETE FROM features WHERE project_id = ? AND id = ?", {Value(who.project), Value(id)});
    } catch (const RegistryDatabaseError &e) {
      results.set(name, {status::kError, "Failed to drop feature"});
      detail::store_logger().error("Error while dropping feature",
                                   {{"feature_name", Value(name)}, {"error", Value(std::string(e.what()))}});
      detail::raise_with_cause(ApplicationException(
          codes::kFeatureDropFailed, "Failed to drop feature '" + name + "': " + e.what(), Value(),
          Value(shared::ValueMap{{"feature_name", Value(name)}, {"feature_results", detail::results_value(results)}})));
    }
    results.set(name, {status::kDeleted, "Feature successfully deleted"});
  }
  return results;
}

}  // namespace tarnwick::registry
