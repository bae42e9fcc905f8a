// TRANSFORM_A: the target of TRANSFORM ... METHOD ARRAY. It has no mapping
// part yet, so its type cannot be found: it is refused in every language
// before any nested request is made.
#include "components/translator/error_codes.h"
#include "components/translator/query_sql/transforms.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::query_sql {

std::string compute_transform_a_corvex_mapping_part_in_with(const std::string &, LanguageEnum,
                                                            const LocalFeaturesPtr &) {
  return "NOT IMPLEMENTED YET";
}

TypePtr query_transform_a_return_output_type(const std::string &feature_name, const LocalFeaturesPtr &local_features) {
  const LanguageEnum language = language_of(*local_features);
  throw shared::UserException(
      codes::kArrayLayerTransformNotImplemented,
      "TRANSFORM_A is not implemented for ctx.language=" + shared::enum_repr(language),
      datamodel::locations_value(datamodel::feature_name_to_location(feature_name, *local_features)),
      shared::Value(shared::ValueMap{{"feature_name", shared::Value(feature_name)}}));
}

}  // namespace tarnwick::translator::query_sql
