// Registry store frame: construction, lookups, the base hooks and the reads
// for display and for the pre-processor.
#include "components/registry/dunvell/registry_store.h"

#include <unordered_map>

#include "components/orchestrator/services.h"
#include "components/registry/dunvell/credential_cipher.h"
#include "components/registry/dunvell/error_codes.h"
#include "components/registry/dunvell/registry_rows.h"
#include "datamodel/features/converters.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::registry {

using shared::ApplicationException;

// Looks up features of the current project through the session and turns their rows into features
// or host values. A feature is a definition row plus a computed row with the same id; reads that
// need both leave out a definition without its partner. Stored values pass through the cipher
// before they are returned: lookups open them, the project listing redacts them. The three hooks
// throw until a backend overrides them, while the other reads work on a bare store, which the
// component registration at the end relies on.
RegistryStore::RegistryStore(RegistrySessionPtr session) : session_(std::move(session)) {}
// Defined here because deleting the object that cipher_ owns needs the complete CredentialCipher
// type.
RegistryStore::~RegistryStore() = default;

// The identity may be a map or a host object. If it has no project_id, or one that is not text,
// the result is empty text and not an error, and the callers filter by that.
std::string RegistryStore::current_project() {
  Value identity = shared::get_current_identity_required();
  std::optional<Value> project;
  if (identity.is_map()) {
    if (const Value *p = identity.as_map().find("project_id")) project = *p;
  } else if (identity.is_object() && identity.as_object()) {
    project = identity.as_object()->get_attr("project_id");
  }
  if (project && project->is_string()) return project->as_string();
  return "";
}

// Built on first use, so a store that only answers is_feature never creates a cipher. It is given
// the session by reference, which session_ keeps alive.
CredentialCipher &RegistryStore::cipher() const {
  if (!cipher_) cipher_ = std::make_unique<CredentialCipher>(*session_);
  return *cipher_;
}

// Returns null both for an unknown name and for a definition without a computed row. In the second
// case is_feature still answers true, because it reads the definitions alone.
datamodel::FeaturePtr RegistryStore::get_feature(const std::string &name) const {
  const std::string project = current_project();
  const std::vector<Value> by_name{Value(project), Value(name)};
  try {
    // Two nested try blocks, because a handler's own exceptions are not caught by its sibling
    // handlers. The inner one explains duplicates with a further query; if that query fails too,
    // the outer block still turns the error into a coded one.
    try {
      std::optional<Row> row =
          session_->one_or_none(std::string(kFeatureSelect) + " WHERE project_id = ? AND name = ?", by_name);
      if (!row) return nullptr;
      datamodel::SQLMFeature feature = feature_row_from(*row);
      std::optional<Row> computed = session_->one_or_none(
          std::string(kComputedSelect) + " WHERE project_id = ? AND id = ?", {Value(project), Value(feature.id)});
      if (!computed) return nullptr;
      datamodel::SQLMFeatureComputed computed_row = computed_row_from(*computed);
      // The rows must be opened before the conversion, which would otherwise build the feature
      // from the stored form of its values.
      cipher().open_rows(feature, computed_row);
      return datamodel::SQLMFeature_to_Feature(feature, computed_row);
    } catch (const RegistryDatabaseError &e) {
      // Other database errors go on to the outer block, which wraps them as kSqlError.
      if (e.kind() != RegistryDatabaseError::Kind::MultipleRows) throw;
      Rows ids = session_->execute("SELECT CAST(id AS VARCHAR) FROM features WHERE project_id = ? AND name = ?", by_name);
      std::string joined;
      for (const Row &r : ids.rows) {
        if (!joined.empty()) joined += ", ";
        joined += r.at(0).is_string() ? r.at(0).as_string() : "None";
      }
      // The database error stays attached as the nested exception, so its cause is not lost behind
      // the list of ids.
      std::throw_with_nested(ApplicationException(codes::kMultipleFeaturesFound,
                                                  "Multiple features found with name " + name + ". IDs: " + joined));
    }
  } catch (const shared::CodedException &) {
    // Errors that already carry a code leave unchanged, the duplicate-name report among them.
    throw;
  } catch (const RegistryDatabaseError &e) {
    std::throw_with_nested(ApplicationException(codes::kSqlError, std::string("SQLAlchemyError: ") + e.what()));
  }
}

// Database errors are not translated here: the caller gets the RegistryDatabaseError itself, not
// the coded exception that get_feature gives.
bool RegistryStore::is_feature(const std::string &name) const {
  return !session_
              ->execute("SELECT 1 FROM features WHERE project_id = ? AND name = ? LIMIT 1",
                        {Value(current_project()), Value(name)})
              .rows.empty();
}

std::vector<std::string> RegistryStore::get_downstream_of(const std::string &, int64_t) {
  throw shared::NotImplementedError("Subclasses must implement get_downstream_of()");
}

void RegistryStore::update_position(const std::string &, std::optional<double>) {
  throw shared::NotImplementedError("Subclasses must implement _update_position()");
}

void RegistryStore::check_session_integrity(const std::string &, int64_t) {
  throw shared::NotImplementedError("Subclasses must implement _check_session_integrity()");
}

Value RegistryStore::read_project_rows() const {
  const std::string project = current_project();
  // Two reads for the whole project, matched by id here: a read per feature
  // made the copy of a large project slow.
  Rows features = session_->execute(std::string(kFeatureSelect) + " WHERE project_id = ? ORDER BY name", {Value(project)});
  Rows computed_rows = session_->execute(std::string(kComputedSelect) + " WHERE project_id = ?", {Value(project)});
  // The map points into computed_rows, which must therefore stay alive and unchanged until the
  // loop below has finished.
  std::unordered_map<std::string, const Row *> computed_by_id;
  computed_by_id.reserve(computed_rows.rows.size());
  // Rows without a text id are skipped, and emplace keeps the first row if an id appears twice.
  for (const Row &c : computed_rows.rows)
    if (!c.empty() && c[0].is_string()) computed_by_id.emplace(c[0].as_string(), &c);
  shared::ValueList out;
  out.reserve(features.rows.size());
  for (const Row &r : features.rows) {
    datamodel::SQLMFeature f = feature_row_from(r);
    auto c = computed_by_id.find(f.id);
    // A definition without a computed row is left out without an error, so the list can be shorter
    // than the features table.
    if (c == computed_by_id.end()) continue;
    datamodel::SQLMFeatureComputed computed = computed_row_from(*c->second);
    // Redaction comes before the fields are copied; after that, the output would already hold the
    // stored values.
    cipher().redact_rows(f, computed);
    shared::ValueMap row;
    // Definition fields go in first, and the computed row adds only names not yet present. A field
    // that both structs have thus keeps the definition's value.
    for (const auto &field : datamodel::SQLMFeature::field_specs()) row.set(field.name, field.get(f));
    for (const auto &field : datamodel::SQLMFeatureComputed::field_specs())
      if (!row.contains(field.name)) row.set(field.name, field.get(computed));
    out.push_back(Value(std::move(row)));
  }
  return Value(std::move(out));
}

// The id breaks ties between equal names, which keeps the order stable. Only the definitions table
// is read, so features without a computed row appear as well.
std::vector<DefinitionRow> RegistryStore::definition_rows_by_function(const std::string &function) const {
  const std::string project = current_project();
  Rows rows = session_->execute(
      "SELECT name, CAST(params AS VARCHAR), CAST(unnamed_dependencies AS VARCHAR), CAST(id AS VARCHAR) FROM features "
      "WHERE project_id = ? AND function = ? ORDER BY name, id",
      {Value(project), Value(function)});
  std::vector<DefinitionRow> out;
  for (const Row &r : rows.rows) {
    // The cipher receives the project, the row id and the column name with each value, so these
    // must be those of the row the value came from.
    const std::string id = r.at(3).is_string() ? r.at(3).as_string() : "";
    DefinitionRow d{r.at(0).is_string() ? r.at(0).as_string() : "",
                    cipher().open_value(json_column(r.at(1)), project, id, "params"),
                    cipher().open_value(json_column(r.at(2)), project, id, "unnamed_dependencies")};
    out.push_back(std::move(d));
  }
  return out;
}

std::optional<Value> RegistryStore::get_attr(std::string_view name) const {
  // The callables capture this shared pointer and keep the store alive for as long as a script
  // holds them. It requires a store that is itself owned by a shared_ptr; one on the stack cannot
  // be used this way.
  auto self = std::static_pointer_cast<const RegistryStore>(shared_from_this());
  if (name == "get_feature" || name == "is_feature") {
    const bool lookup = name == "get_feature";
    return Value(std::make_shared<shared::Callable>(std::string(name), [self, lookup](const shared::CallArgs &args) {
      // The first positional argument is taken, but a keyword `name` replaces it when both are
      // given. Other keywords are ignored.
      const Value *arg = args.positional.empty() ? nullptr : &args.positional[0];
      for (const auto &[k, v] : args.keyword)
        if (k == "name") arg = &v;
      if (!arg || !arg->is_string()) throw shared::TypeError("name must be str");
      if (lookup) {
        datamodel::FeaturePtr f = self->get_feature(arg->as_string());
        // A missing feature becomes a null value, not an object that wraps a null pointer.
        return f ? Value(std::static_pointer_cast<shared::HostObject>(f)) : Value();
      }
      return Value(self->is_feature(arg->as_string()));
    }));
  }
  if (name == "_db") return Value(std::static_pointer_cast<shared::HostObject>(session_));
  return std::nullopt;
}

void register_registry_store_component() {
  orchestrator::registration_table().definition_rows_by_function.bind([](const std::string &function) -> Value {
    const Value session = shared::get_registry_sql_session();
    // No session gives null, which a caller can tell apart from the empty list of a project
    // without matching rows. A session of another type is an error instead.
    if (session.is_null()) return Value();
    auto db = session.object_as<RegistrySession>();
    if (!db)
      throw ApplicationException(codes::kRegistrySessionNotSupported,
                                 "The registry SQL session is not a registry database session");
    shared::ValueList rows;
    // The temporary store is gone once the loop starts. The returned vector owns its rows and
    // lives until the loop ends, so their values can be moved out.
    for (DefinitionRow &row : RegistryStore(db).definition_rows_by_function(function))
      rows.push_back(Value::map({{"name", std::move(row.name)},
                                 {"params", std::move(row.params)},
                                 {"unnamed_dependencies", std::move(row.unnamed_dependencies)}}));
    return Value(std::move(rows));
  });
}

}  // namespace tarnwick::registry
