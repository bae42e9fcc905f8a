// Persisting features: unnamed features are attached to the named features
// that use them, every named feature is checked by reads, and only when no
// feature was refused are the rows written. A write that fails raises
// "FEATURE-PERSIST-FAILED" naming the feature; the caller rolls back.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "components/registry/dunvell/credential_cipher.h"
#include "components/registry/dunvell/error_codes.h"
#include "components/registry/dunvell/registry_rows.h"
#include "components/registry/dunvell/store_support.h"
#include "shared/pyrepr.h"
#include "datamodel/features/converters.h"
#include "datamodel/functions/registry.h"

namespace tarnwick::registry {

using shared::ApplicationException;
using shared::UserException;

namespace {

// Only the start of the name counts, in capitals: rfind with position 0 cannot match further on,
// so "a.UNNAMED" is a named feature.
bool is_unnamed(const std::string &name) { return name.rfind("UNNAMED", 0) == 0; }

// Counts dots plus one, so "a.b.c" has 3 parts, and an empty name still has 1.
size_t name_parts(const std::string &name) {
  size_t parts = 1;
  for (char c : name) parts += c == '.';
  return parts;
}

// An empty result covers absent properties, an absent mode and a mode that is not text. For a
// feature that is already stored, persist_features then does nothing and gives no result entry.
std::string insert_mode_of(const datamodel::Feature &f) {
  if (!f.properties.is_map()) return "";
  const Value *mode = f.properties.as_map().find("mode_overwrite");
  if (!mode) return "";
  return text_of(*mode).value_or("");
}

// One feature that passed its own checks, with its two rows ready to be written. name is the key
// in the request and in the results. replace selects updating the stored rows over adding new
// ones.
struct Write {
  std::string name;
  datamodel::FeaturePtr feature;
  datamodel::SQLMFeaturePtr row;
  datamodel::SQLMFeatureComputedPtr computed;
  bool replace = false;
};

// The table name is pasted into the SQL, so pass only fixed names, as the verification step does.
int64_t count_rows(RegistrySession &s, const char *table, const std::string &project, const std::string &id) {
  Value n = s.scalar(std::string("SELECT count(*) FROM ") + table + " WHERE project_id = ? AND id = ?",
                     {Value(project), Value(id)});
  return n.is_int() ? n.as_int() : 0;
}

// Names and ids are read a chunk at a time: one statement per chunk instead
// of one per feature.
constexpr size_t kReadChunk = 100;

// 3 gives "?, ?, ?". For 0 the text would be empty and leave an IN list without entries; the loops
// that call this run only while at least one name or id is left.
std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// What is known of a feature already in the project. computed is false when the join found no
// computed row, and datatype is then null.
struct Stored {
  std::string id;
  bool computed = false;
  Value datatype;
};

// The stored rows of the given names in the project.
std::unordered_map<std::string, Stored> read_stored(RegistrySession &s, const std::string &project,
                                                    const std::vector<std::string> &names) {
  std::unordered_map<std::string, Stored> out;
  // 250 names are read as 100, 100 and 50. A name that is not stored gets no entry in the map,
  // which is how callers recognise it.
  for (size_t at = 0; at < names.size(); at += kReadChunk) {
    const size_t n = std::min(kReadChunk, names.size() - at);
    std::vector<Value> params{Value(project)};
    for (size_t i = 0; i < n; ++i) params.push_back(Value(names[at + i]));
    Rows rows = s.execute(
        "SELECT f.name, CAST(f.id AS VARCHAR), c.id IS NOT NULL, c.datatype FROM features f "
        "LEFT JOIN features_computed c ON c.project_id = f.project_id AND c.id = f.id "
        "WHERE f.project_id = ? AND f.name IN (" + placeholders(n) + ")",
        params);
    for (const Row &r : rows.rows)
      out[r.at(0).as_string()] = Stored{r.at(1).as_string(), r.at(2).truthy(), r.at(3)};
  }
  return out;
}

// The ids among `ids` that have both rows in the project.
std::set<std::string> complete_ids(RegistrySession &s, const std::string &project, const std::vector<std::string> &ids) {
  std::set<std::string> out;
  for (size_t at = 0; at < ids.size(); at += kReadChunk) {
    const size_t n = std::min(kReadChunk, ids.size() - at);
    std::vector<Value> params{Value(project)};
    for (size_t i = 0; i < n; ++i) params.push_back(Value(ids[at + i]));
    // The inner join drops an id that lacks either row. The caller looks up its own id strings in
    // this set, so the database's text form of an id must match the one held in the written row.
    Rows rows = s.execute(
        "SELECT CAST(f.id AS VARCHAR) FROM features f JOIN features_computed c "
        "ON c.project_id = f.project_id AND c.id = f.id WHERE f.project_id = ? AND f.id IN (" + placeholders(n) + ")",
        params);
    for (const Row &r : rows.rows) out.insert(r.at(0).as_string());
  }
  return out;
}

// Refuses each write whose direct dependencies (those outside the set and
// not unnamed) are not stored in the project: the feature would be kept
// with a dependency that no longer exists.
void check_stored_dependencies(RegistrySession &s, const std::string &project, const datamodel::LocalFeatures &features,
                               const std::vector<Write> &writes, ChangeResults &results) {
  // needed runs parallel to writes by index and keeps the names per feature for the message, while
  // names holds each of them once for the query.
  std::vector<std::vector<std::string>> needed(writes.size());
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (size_t i = 0; i < writes.size(); ++i) {
    const datamodel::Feature &f = *writes[i].feature;
    if (!f.dependencies) continue;
    for (const auto &[dep, depth] : *f.dependencies) {
      // Skips deeper dependencies, the feature itself, unnamed features (stored inside the feature
      // that uses them) and features that come with this request.
      if (depth != 1 || dep == f.name || is_unnamed(dep) || features.get(dep)) continue;
      needed[i].push_back(dep);
      if (seen.insert(dep).second) names.push_back(dep);
    }
  }
  if (names.empty()) return;
  const std::unordered_map<std::string, Stored> stored = read_stored(s, project, names);
  for (size_t i = 0; i < writes.size(); ++i) {
    std::string missing;
    for (const std::string &dep : needed[i])
      if (!stored.count(dep)) missing += (missing.empty() ? "" : ", ") + dep;
    // Replaces the empty placeholder in the results with an error. Nothing is thrown here;
    // persist_features collects the errors right afterwards.
    if (!missing.empty())
      results.set(writes[i].name, {status::kError, "Feature depends on features that are not in the registry: " + missing});
  }
}

// Both rows of a new feature, each in its table's column order.
Row features_row(const Write &w, const detail::Changer &who, const Value &now) {
  // The order of the values is a contract with two users: the column list in insert_rows, and
  // append_rows, which is given no column names. A reordered value would land in the wrong column.
  // The nulls are position, updated_at and updated_by, which a new feature does not have yet.
  const datamodel::SQLMFeature &r = *w.row;
  return {Value(r.id), Value(who.project), Value(r.name), Value(r.function), json_param(r.params), Value(r.status),
          Value(), r.description ? Value(*r.description) : Value(), json_param(r.meta), now, Value(who.id), Value(),
          Value(), json_param(r.unnamed_dependencies)};
}

Row computed_row(const Write &w, const detail::Changer &who) {
  // Bound by the same two users as features_row; the optional texts become null when absent.
  const datamodel::SQLMFeatureComputed &c = *w.computed;
  return {Value(c.id), Value(who.project), c.datatype ? Value(*c.datatype) : Value(),
          c.signature ? Value(*c.signature) : Value(), json_param(c.dependencies), json_param(c.restrictions),
          json_param(c.properties), json_param(c.inputs), c.formula ? Value(*c.formula) : Value()};
}

void insert_rows(RegistrySession &s, const Write &w, const detail::Changer &who, const Value &now) {
  s.execute(
      "INSERT INTO features (id, project_id, name, function, params, status, position, description, meta, "
      "created_at, created_by, updated_at, updated_by, unnamed_dependencies) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      features_row(w, who, now));
  s.execute(
      "INSERT INTO features_computed (id, project_id, datatype, signature, dependencies, restrictions, properties, "
      "inputs, formula) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      computed_row(w, who));
}

// Replacing keeps id, creation and position; both rows change in place.
void update_rows(RegistrySession &s, const Write &w, const detail::Changer &who, const Value &now) {
  const datamodel::SQLMFeature &r = *w.row;
  // r.id is the stored id that persist_features put on the feature, so this reaches the existing
  // row. An UPDATE that matches no row is not a database error; the verification at the end of
  // persist_features is what notices it.
  s.execute(
      "UPDATE features SET function = ?, params = ?, status = ?, description = ?, meta = ?, updated_at = ?, "
      "updated_by = ?, unnamed_dependencies = ? WHERE project_id = ? AND id = ?",
      {Value(r.function), json_param(r.params), Value(r.status), r.description ? Value(*r.description) : Value(),
       json_param(r.meta), now, Value(who.id), json_param(r.unnamed_dependencies), Value(who.project), Value(r.id)});
  const datamodel::SQLMFeatureComputed &c = *w.computed;
  s.execute(
      "UPDATE features_computed SET datatype = ?, signature = ?, dependencies = ?, restrictions = ?, properties = ?, "
      "inputs = ?, formula = ? WHERE project_id = ? AND id = ?",
      {c.datatype ? Value(*c.datatype) : Value(), c.signature ? Value(*c.signature) : Value(),
       json_param(c.dependencies), json_param(c.restrictions), json_param(c.properties), json_param(c.inputs),
       c.formula ? Value(*c.formula) : Value(), Value(who.project), Value(c.id)});
}

}  // namespace

// Changes the features passed in: named ones get their unnamed_dependencies, and those that reach
// the id step get an id, even if the request is refused later. Checks run for the whole request
// first, then the writes, then a read that verifies the rows written by statement.
ChangeResults RegistryStore::persist_features(datamodel::LocalFeatures &features) {
  ChangeResults results;
  if (features.size() == 0) return results;

  // Attach unnamed features to the named features whose dependencies name them.
  std::vector<std::string> unnamed;
  for (const auto &[name, f] : features.items())
    if (is_unnamed(name)) unnamed.push_back(name);
  const std::set<std::string> unnamed_set(unnamed.begin(), unnamed.end());
  std::set<std::string> linked;
  datamodel::OrderedMap<datamodel::FeatureDict> attached;
  for (const auto &[name, f] : features.items()) {
    if (is_unnamed(name)) continue;
    datamodel::FeatureDict current;
    // Dependencies at any depth count here, so an unnamed feature used through another one is
    // attached as well. What gets attached is a fresh feature built from the name, function and
    // params alone.
    if (f && f->dependencies) {
      for (const auto &[dep, depth] : *f->dependencies) {
        if (!unnamed_set.count(dep)) continue;
        datamodel::FeaturePtr u = features.get(dep);
        shared::ValueMap fields{{"name", Value(u->name)}, {"function", Value(u->function)},
                                {"params", datamodel::to_value(u->params)}};
        current.set(u->name, datamodel::create_feature_or_raise(fields));
        linked.insert(dep);
      }
    }
    attached.set(name, std::move(current));
  }
  std::vector<std::string> not_linked;
  // An unnamed feature that no named one uses would have nowhere to be stored, so the whole
  // request is refused, before the transaction is opened.
  for (const std::string &u : unnamed)
    if (!linked.count(u)) not_linked.push_back(u);
  if (!not_linked.empty()) {
    shared::ValueList names;
    for (const auto &n : not_linked) names.push_back(Value(n));
    detail::store_logger().error("Attempting to persist unnamed features", {{"unnamed_features", Value(std::move(names))}});
    throw UserException(codes::kCannotPersistUnnamedFeature,
                        "Cannot persist unnamed features. Unnamed features must be dependencies of named features.");
  }

  const detail::Changer who = detail::current_changer();
  RegistrySession &s = *session_;
  // Opened before the first read of stored features, so that the existence checks and the writes
  // that rest on them belong to one transaction.
  s.begin();

  // Checks, by reads only.
  std::vector<std::string> names;
  for (const auto &[name, f] : features.items())
    if (!is_unnamed(name)) names.push_back(f->name);
  const std::unordered_map<std::string, Stored> stored_rows = read_stored(s, who.project, names);
  std::vector<Write> writes;
  for (const auto &[name, f] : features.items()) {
    if (is_unnamed(name)) continue;
    // Must come before the conversion further down, which builds the definition row from the
    // feature; the same holds for the id.
    f->unnamed_dependencies = attached.find(name) ? *attached.find(name) : datamodel::FeatureDict{};
    // A UDF or MACRO may not take the name of a global function. This is a collected error: the
    // loop goes on so that the final message can list the other refused features too.
    if ((f->function == "UDF" || f->function == "MACRO") && datamodel::get_global_function_registry().get_function(name)) {
      results.set(name, {status::kError, "Persist a UDF or a MACRO feature with the same name as global function is not allowed"});
      continue;
    }
    // At least three parts are needed, so "a.b" is refused and "a.b.c" passes.
    if (name_parts(f->name) < 3) {
      results.set(name, {status::kError, "Features cannot be stored in this namespace"});
      continue;
    }
    check_session_integrity(name, 0);

    auto stored = stored_rows.find(f->name);
    const bool exists = stored != stored_rows.end();
    if (exists) {
      // Taking over the stored id lets a replacement update the rows in place; a new feature gets
      // a random one.
      f->id = datamodel::parse_uuid(stored->second.id);
      // Thrown at once instead of being collected, unlike the errors above: a definition row
      // without its computed row means the stored data is inconsistent.
      if (!stored->second.computed)
        throw UserException(codes::kFeatureNotInSync,
                            "Feature and computed feature should have been created or deleted together: feature_name='" +
                                name + "'");
    } else {
      f->id = shared::Uuid::random();
    }
    Write w{name, f, datamodel::Feature_to_SQLMFeature(*f), datamodel::Feature_to_SQLMFeatureComputed(*f, features), false};
    w.row->project_id = who.project;
    w.computed->project_id = who.project;
    const std::string mode = insert_mode_of(*f);
    // The insert mode matters only for a feature that is already stored. A new one goes on to be
    // written whatever its mode says.
    if (exists) {
      if (mode == "IF_NOT_EXISTS") {
        results.set(name, {status::kSkipped, "Feature skipped as already exists"});
        continue;
      }
      if (mode == "NORMAL") {
        results.set(name, {status::kError, "Feature raised error as already exists"});
        continue;
      }
      if (mode != "OR_REPLACE") continue;  // no insert mode: nothing to do
      const Value &stored_type = stored->second.datatype;
      const std::string new_type = w.computed->datatype.value_or("None");
      // A stored type that is null accepts any new type. A new feature without a type is compared
      // as "None", so replacing a stored "FLOAT" with it is refused.
      if (stored_type.is_string() && stored_type.as_string() != new_type)
        throw UserException(codes::kReplaceFeatureTypeMismatch,
                            "Cannot replace feature " + name + ": type would change from " + stored_type.as_string() +
                                " to " + new_type + ". Drop the feature first if you want to change its type.");
      w.replace = true;
    }
    // Only checks at this stage. The rows are sealed in the write loop, after the last point at
    // which the request can be refused by a check.
    cipher().check_before_write(name, *w.row);
    results.set(name, {"", ""});  // keeps the feature's place; set when written
    writes.push_back(std::move(w));
  }

  // A stored feature that a written feature uses directly may have been
  // dropped by another writer after this request read it. The checks run
  // under the project's write lock (taken by `begin`), so what they read
  // here stays true until the commit.
  check_stored_dependencies(s, who.project, features, writes, results);

  // One error refuses the whole request, including the features that passed, and the message lists
  // each failed feature with its reason.
  std::vector<std::string> errors;
  for (const auto &[name, result] : results.entries())
    if (result.first == status::kError) errors.push_back(name + " : " + result.second);
  if (!errors.empty())
    throw UserException(codes::kCreateFeaturesErrors, "TarnwickCreateFeatureError: errors=" + shared::py_repr_str_list(errors));

  // Writes. A session with a bulk path appends the new features' rows in
  // two appends (a statement per row costs far more than the row); it
  // cannot tell which row failed, so a failure names the first of them.
  const Value now = now_timestamp();
  // Both lambdas hold results by reference. The error therefore carries the statuses of features
  // written before the failure, along with empty ones for those not reached.
  auto failed = [&](const Write &w, const RegistryDatabaseError &e) {
    const bool constraint = e.is_constraint();
    results.set(w.name, {status::kError, constraint ? "Database constraint violation occurred" : "Failed to persist feature"});
    detail::store_logger().error(constraint ? "IntegrityError while persisting feature" : "ProgrammingError while persisting feature",
                                 {{"feature_name", Value(w.name)}, {"error", Value(std::string(e.what()))}});
    detail::raise_with_cause(ApplicationException(
        codes::kFeaturePersistFailed,
        "Failed to persist feature '" + w.name + "' due to a database error: " + e.what(), Value(),
        Value(shared::ValueMap{{"feature_name", Value(w.name)}, {"feature_results", detail::results_value(results)}})));
  };
  auto written = [&](const Write &w) {
    results.set(w.name, w.replace ? ChangeResult{status::kReplaced, "Feature was replaced"}
                                  : ChangeResult{status::kCreated, "Feature created as not exists"});
  };
  const bool bulk = s.appends_in_bulk();
  // The writes made by statements, whose rows are checked afterwards.
  std::vector<const Write *> by_statement;
  // These pointers lead into writes, which must not grow or be reordered from here on.
  std::vector<const Write *> appended;
  for (Write &w : writes) {
    // Sealing changes the rows in place and has to precede their use. For bulk appends it is done
    // here as well, since their values are copied out of the rows only after this loop.
    cipher().seal_rows(*w.row, *w.computed);
    // Replacements are left out of the bulk path because appending can only add rows, not change
    // stored ones.
    if (bulk && !w.replace) {
      appended.push_back(&w);
      continue;
    }
    try {
      if (w.replace) update_rows(s, w, who, now);
      else insert_rows(s, w, who, now);
    } catch (const RegistryDatabaseError &e) {
      failed(w, e);
    }
    written(w);
    by_statement.push_back(&w);
  }
  if (!appended.empty()) {
    std::vector<Row> feature_rows, computed_rows;
    feature_rows.reserve(appended.size());
    computed_rows.reserve(appended.size());
    for (const Write *w : appended) {
      feature_rows.push_back(features_row(*w, who, now));
      computed_rows.push_back(computed_row(*w, who));
    }
    try {
      // If the second append fails, the definition rows of the first are already pending, and the
      // caller's rollback has to remove them.
      s.append_rows("features", feature_rows);
      s.append_rows("features_computed", computed_rows);
    } catch (const RegistryDatabaseError &e) {
      failed(*appended.front(), e);
    }
    // Reported as created only once both appends went through, so a failure never leaves a CREATED
    // status for a feature with one row.
    for (const Write *w : appended) written(*w);
  }

  // Both rows of every feature reported as written must be there.
  // (An append either wrote all its rows or failed.)
  std::vector<std::string> written_ids;
  // With no statement writes the list is empty, and complete_ids returns without making a query.
  for (const Write *w : by_statement) written_ids.push_back(w->row->id);
  const std::set<std::string> complete = complete_ids(s, who.project, written_ids);
  std::vector<std::string> failures;
  for (const Write *wp : by_statement) {
    const Write &w = *wp;
    if (complete.count(w.row->id)) continue;
    // The joined read tells only that a pair is incomplete. These two counts, made just for the
    // failing features, show which of the rows is absent.
    const bool feature_exists = count_rows(s, "features", who.project, w.row->id) > 0;
    const bool computed_exists = count_rows(s, "features_computed", who.project, w.row->id) > 0;
    failures.push_back(w.name + ": reported as " + results.find(w.name)->first + " but feature_exists=" +
                       (feature_exists ? "True" : "False") + ", feature_computed_exists=" +
                       (computed_exists ? "True" : "False"));
  }
  if (!failures.empty()) {
    shared::ValueList list;
    for (const auto &f : failures) list.push_back(Value(f));
    detail::store_logger().error("Feature persistence verification failed - this may indicate a session integrity issue",
                                 {{"failures", Value(std::move(list))},
                                  {"feature_results", detail::results_value(results)},
                                  {"identity_map_count", Value("N/A")}});
    // Raised even though no statement failed, so the caller must roll back here too; returning
    // would report features as stored whose rows are not both there.
    throw ApplicationException(codes::kFeaturePersistVerificationFailed,
                               "Features were reported as persisted but verification failed: " + shared::py_repr_str_list(failures));
  }
  return results;
}

}  // namespace tarnwick::registry
