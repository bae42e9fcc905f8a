// CARRY (an array of rows with added fields), and the values of slowly
// changing histories at a point in time: SCD_AT_TIME and
// ACCUMULATION_AT_TIME.
#include <set>

#include "components/registry/features.h"
#include "components/translator/inference/error_codes.h"
#include "components/translator/inference/rules_composite.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

using namespace std::string_view_literals;

namespace tarnwick::translator::inference {

using composite::corvex_text;
using composite::debug_text;
using datamodel::ExprPtr;
using datamodel::RowFieldPtr;

// Works out the result types of CARRY, SCD_AT_TIME and ACCUMULATION_AT_TIME from the types of
// their arguments. CARRY appends typed fields to the rows of its base, while the two others
// replace a history by the type of the value it records, through get_scd_type. infer_carry and
// infer_scd return std::nullopt for a function they don't handle. The checks rely on
// raise_user_exception not returning, because the lines after them dereference the type just
// tested.
Answer infer_carry(InferenceContext &ctx) {
  if (ctx.function != "CARRY"sv) return std::nullopt;
  const LocalFeatures &set = *ctx.local_features;
  TypePtr base = ctx.param_type("base");
  if (!base || !base->is_array_of_rows())
    ctx.raise_user_exception(codes::kCarryBaseNotArrayOfRows,
                             "CARRY() base must be an array of rows, not " + corvex_text(base));
  // A copy, so that the fields appended below go into the new row and not into the type of the
  // base.
  std::vector<RowFieldPtr> fields = base->get_array_inner_type()->get_row_inner_type();
  std::vector<ExprPtr> add = composite::inner_exprs(ctx.param("add"), set);
  std::vector<ExprPtr> names =
      composite::inner_exprs(ctx.param("as_fields"), set);
  // Names compare as the SQL engines compare unquoted names: ignoring case.
  std::set<std::string> taken;
  // Unnamed base fields stay out of the set, so they clash with nothing. The result of insert is
  // ignored here: only added fields can be refused.
  for (const auto &f : fields)
    if (!f->name.empty()) taken.insert(shared::unicode::upper(f->name));
  for (size_t i = 0; i < add.size() && i < names.size(); ++i) {
    std::optional<std::string> name;
    // An empty name leaves the optional unset, and create_field_name then has the position and the
    // text of the expression to go by.
    if (names[i]->is_not_empty()) name = names[i]->get_value_str();
    std::string field_name = datamodel::create_field_name(name, static_cast<int64_t>(i), add[i]->str());
    // insert reports false when the name is already there, which covers clashes with the base and
    // between two added fields: next to a base field id, an added ID is refused, and so is a
    // second added field of the same name.
    if (!taken.insert(shared::unicode::upper(field_name)).second)
      ctx.raise_user_exception(codes::kCarryDuplicateField,
                               "CARRY() field '" + field_name + "' already exists in the base array of rows");
    fields.push_back(datamodel::row_field(field_name, add[i]->get_type(ctx.local_features)));
  }
  return ctx.r(datamodel::array_of(datamodel::row_of(std::move(fields))));
}

// The documented shape of a history, ARRAY<ROW(time_update TIMESTAMP,
// value T)>, is an SCD type whether or not its type carries the mark (the
// SQL texts read the update time first and the value second).
bool has_scd_shape(const TypePtr &t) {
  if (!t || !t->is_array_of_rows()) return false;
  const auto &fields = t->get_array_inner_type()->get_row_inner_type();
  // Both order and count matter, since the value is later taken as the second field: (value,
  // time_update) or a row with a third field does not match.
  return fields.size() == 2 && shared::unicode::lower(fields[0]->name) == "time_update" && fields[0]->field_type &&
         fields[0]->field_type->get_family() == shared::DataTypeEnum::TIMESTAMP &&
         shared::unicode::lower(fields[1]->name) == "value";
}

bool is_scd_type(const TypePtr &t) { return t && (t->is_scd() || has_scd_shape(t)); }

TypePtr get_scd_type(const TypePtr &base_type, const InferenceContext &ctx) {
  // A history known by its shape alone gives its second field at once. The loop below compares
  // names exactly, so it would take a field spelled TIME_UPDATE for a value.
  if (base_type && !base_type->is_scd() && has_scd_shape(base_type))
    return base_type->get_array_inner_type()->get_row_inner_type()[1]->field_type;
  if (!is_scd_type(base_type))
    ctx.raise_user_exception(codes::kScdTypeExpected, "SCD type expected for ctx.feature_name=" +
                                                          shared::py_repr_str(ctx.feature_name) +
                                                          ", not base_type=" + debug_text(base_type));
  std::vector<std::string> names;
  TypePtr value;
  for (const auto &f : base_type->get_array_inner_type()->get_row_inner_type()) {
    // Time columns are passed over, and exactly one field must remain: (time_create, time_update,
    // price DOUBLE) gives DOUBLE, while a row with both price and stock is refused with the two
    // names in the message.
    if (f->name == "time_create" || f->name == "time_update" || f->name == "time_delete") continue;
    names.push_back(f->name);
    value = f->field_type;
  }
  if (names.size() != 1)
    ctx.raise_user_exception(names.empty() ? codes::kScdNoFields : codes::kScdTooManyFields,
                             std::string(names.empty() ? "No" : "Too many") + " fields found in SCD base base_type=" +
                                 debug_text(base_type) + ": row_field_names=" + shared::py_repr_str_list(names));
  return value;
}

Answer infer_scd(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  if (ctx.function == "SCD_AT_TIME"sv)
    return ctx.r(get_scd_type(ctx.param_type("scd"), ctx));
  if (ctx.function != "ACCUMULATION_AT_TIME"sv) return std::nullopt;
  TypePtr accumulation = ctx.param_type("accumulation");
  if (!accumulation || !accumulation->is_array_of_rows())
    ctx.raise_user_exception(codes::kAccumulationNotArrayOfRows,
                             "ACCUMULATION_AT_TIME() applies only to arrays of rows, not to " +
                                 corvex_text(accumulation));
  std::vector<RowFieldPtr> fields;
  int64_t index = 0;
  for (const auto &f : accumulation->get_array_inner_type()->get_row_inner_type()) {
    // Fields that aren't histories are passed on unchanged. The test before the call matters,
    // because get_scd_type raises on such a type.
    if (is_scd_type(f->field_type))
      fields.push_back(
          datamodel::row_field(datamodel::create_field_name(f->name, index), get_scd_type(f->field_type, ctx)));
    else
      fields.push_back(f);
    // Counts kept fields too, so create_field_name receives the field's real position in the row.
    ++index;
  }
  return ctx.r(datamodel::array_of(datamodel::row_of(std::move(fields))));
}

}  // namespace tarnwick::translator::inference
