// The two registry rows of a persisted feature: its definition ("features")
// and the attributes computed for it ("features_computed"), joined on `id`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datamodel/misc/record.h"

namespace tarnwick::datamodel {

// Holds what is stored for a feature as two plain records, one for the definition and one for what
// was worked out from it. Both give their members by name, get_attr passing the request on to
// field_value, and keep their JSON members as Value. The converters fill each row from a Feature,
// and SQLMFeature_to_Feature needs both rows to build one again.
class SQLMFeature : public shared::HostObject, public Record<SQLMFeature> {
 public:
  static constexpr const char *kTypeName = "SQLMFeature";
  static constexpr const char *kTableName = "features";
  static const std::vector<FieldSpec<SQLMFeature>> &field_specs();

  std::string id;
  std::string project_id;
  std::string name;
  std::string function;
  Value params = Value::map();  // JSON
  std::string status;
  std::optional<double> position;
  std::optional<std::string> description;
  Value meta = Value::map();  // JSON
  Value created_at;           // timestamp or null
  Value updated_at;           // timestamp or null
  std::optional<std::string> created_by;
  std::optional<std::string> updated_by;
  Value unnamed_dependencies = Value::map();  // JSON

  std::string type_name() const override { return kTypeName; }
  std::optional<Value> get_attr(std::string_view attr) const override { return field_value(attr); }
};

class SQLMFeatureComputed : public shared::HostObject, public Record<SQLMFeatureComputed> {
 public:
  static constexpr const char *kTypeName = "SQLMFeatureComputed";
  static constexpr const char *kTableName = "features_computed";
  static const std::vector<FieldSpec<SQLMFeatureComputed>> &field_specs();

  std::string id;
  std::string project_id;
  // Optional in the row, yet SQLMFeature_to_Feature refuses a row without it, since the feature's
  // type is parsed from this text.
  std::optional<std::string> datatype;
  std::optional<std::string> signature;
  // Starts as null, unlike the other JSON members here, which start empty: null is read back as
  // dependencies that are unset.
  Value dependencies;                // JSON
  Value restrictions = Value::list();  // JSON
  Value properties = Value::map();   // JSON
  Value inputs = Value::list();      // JSON
  std::optional<std::string> formula;

  std::string type_name() const override { return kTypeName; }
  std::optional<Value> get_attr(std::string_view attr) const override { return field_value(attr); }
};

using SQLMFeaturePtr = std::shared_ptr<SQLMFeature>;
using SQLMFeatureComputedPtr = std::shared_ptr<SQLMFeatureComputed>;

}  // namespace tarnwick::datamodel
