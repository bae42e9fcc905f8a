// Field tables of the registry rows.
#include "datamodel/features/models.h"

namespace tarnwick::datamodel {

// Lists the members of the two rows by name, one table for each class. Each table is a
// function-local static: it is built once, on the first call, even when threads race for it, and
// later calls return a reference to the same vector. Nothing ties the tables to the classes, so a
// member added to a class also needs an entry here to show up in field_specs.
const std::vector<FieldSpec<SQLMFeature>> &SQLMFeature::field_specs() {
  static const std::vector<FieldSpec<SQLMFeature>> kFields = {
      TW_FIELD(SQLMFeature, id),          TW_FIELD(SQLMFeature, project_id),  TW_FIELD(SQLMFeature, name),
      TW_FIELD(SQLMFeature, function),    TW_FIELD(SQLMFeature, params),      TW_FIELD(SQLMFeature, status),
      TW_FIELD(SQLMFeature, position),    TW_FIELD(SQLMFeature, description), TW_FIELD(SQLMFeature, meta),
      TW_FIELD(SQLMFeature, created_at),  TW_FIELD(SQLMFeature, updated_at),  TW_FIELD(SQLMFeature, created_by),
      TW_FIELD(SQLMFeature, updated_by),  TW_FIELD(SQLMFeature, unnamed_dependencies),
  };
  return kFields;
}

const std::vector<FieldSpec<SQLMFeatureComputed>> &SQLMFeatureComputed::field_specs() {
  static const std::vector<FieldSpec<SQLMFeatureComputed>> kFields = {
      TW_FIELD(SQLMFeatureComputed, id),           TW_FIELD(SQLMFeatureComputed, project_id),
      TW_FIELD(SQLMFeatureComputed, datatype),     TW_FIELD(SQLMFeatureComputed, signature),
      TW_FIELD(SQLMFeatureComputed, dependencies), TW_FIELD(SQLMFeatureComputed, restrictions),
      TW_FIELD(SQLMFeatureComputed, properties),   TW_FIELD(SQLMFeatureComputed, inputs),
      TW_FIELD(SQLMFeatureComputed, formula),
  };
  return kFields;
}

}  // namespace tarnwick::datamodel
