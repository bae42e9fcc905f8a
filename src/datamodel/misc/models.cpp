// Locations and the SELECT clause record.
#include "datamodel/misc/models.h"

#include <algorithm>

#include "datamodel/functions/lookups.h"

namespace tarnwick::datamodel {

// Turns recorded query positions into Location lists and builds the clause record of a SELECT.
// Lookups by feature or parameter name read position lists from the feature's meta, pass them
// through one checking helper and yield start and stop points, or an empty list when nothing
// usable is recorded. The field tables drive dumps, reads and assignments by name, so a member
// left out of its table is invisible to all of them. QueryAttributes records can be built from a
// statement's clauses, sharing the empty ones, or from named fields, with fresh defaults.
const std::vector<FieldSpec<Location>> &Location::field_specs() {
  static const std::vector<FieldSpec<Location>> kFields = {TW_FIELD(Location, line), TW_FIELD(Location, column)};
  return kFields;
}

std::string Location::str() const {
  auto s = [](const std::optional<int64_t> &v) { return v ? std::to_string(*v) : std::string("None"); };
  return "Location(line=" + s(line) + ", column=" + s(column) + ")";
}

// The stop point is looked at only once a start line exists: {3, 5, 3, 12} gives two locations,
// {3, 5, absent, absent} gives one, and {absent, 5, 3, 12} gives none. A missing column is kept as
// absent.
std::vector<LocationPtr> position_info_to_locations(const std::array<std::optional<int64_t>, 4> &positions) {
  std::vector<LocationPtr> out;
  if (!positions[0]) return out;
  out.push_back(std::make_shared<Location>(positions[0], positions[1]));
  if (positions[2]) out.push_back(std::make_shared<Location>(positions[2], positions[3]));
  return out;
}

namespace {

// Accepts a null pointer, so callers can pass a failed map lookup straight in. An element that is
// not an integer stays absent rather than failing the whole list.
std::vector<LocationPtr> from_position_value(const Value *info) {
  if (!info || !info->is_list() || info->as_list().size() != 4) return {};
  std::array<std::optional<int64_t>, 4> p;
  for (size_t i = 0; i < 4; ++i) {
    const Value &v = info->as_list()[i];
    if (v.is_int()) p[i] = v.as_int();
  }
  return position_info_to_locations(p);
}

}  // namespace

std::vector<LocationPtr> feature_name_to_location(const std::string &feature_name, const LocalFeatures &local_features) {
  FeaturePtr f = local_features.get(feature_name);
  if (!f || !f->meta.is_map()) return {};
  return from_position_value(f->meta.as_map().find("position_info"));
}

std::vector<LocationPtr> param_name_to_location(const std::string &feature_name, const std::string &param_name,
                                                const LocalFeatures &local_features) {
  FeaturePtr f = local_features.get(feature_name);
  if (!f || !f->meta.is_map()) return {};
  if (const Value *per_param = f->meta.as_map().find("params_position_info"); per_param && per_param->is_map()) {
    auto found = from_position_value(per_param->as_map().find(param_name));
    // An entry that is present but unusable falls through to the next source, just like a missing
    // one.
    if (!found.empty()) return found;
  }
  // The positions the parse recorded for the arguments, in call order: the
  // parameter's place among the function's declared positions picks one.
  if (const Value *listed = f->meta.as_map().find("param_positions"); listed && listed->is_list()) {
    const std::vector<std::string> declared = get_function_positions(f->function);
    const auto at = std::find(declared.begin(), declared.end(), param_name);
    const size_t index = static_cast<size_t>(at - declared.begin());
    // Both tests are needed: an undeclared name gets index declared.size(), which could still fall
    // inside a longer recorded list. With declared names a, b and one recorded position, b has
    // index 1 and falls back to the feature's position.
    if (at != declared.end() && index < listed->as_list().size()) {
      auto found = from_position_value(&listed->as_list()[index]);
      if (!found.empty()) return found;
    }
  }
  return feature_name_to_location(feature_name, local_features);
}

Value locations_value(const std::vector<LocationPtr> &locations) { return to_value(locations); }

const std::vector<FieldSpec<QueryAttributes>> &QueryAttributes::field_specs() {
  static const std::vector<FieldSpec<QueryAttributes>> kFields = {
      TW_FIELD(QueryAttributes, select),         TW_FIELD(QueryAttributes, select_alias),
      TW_FIELD(QueryAttributes, select_hidden),  TW_FIELD(QueryAttributes, where),
      TW_FIELD(QueryAttributes, group_by),       TW_FIELD(QueryAttributes, having),
      TW_FIELD(QueryAttributes, order_by),       TW_FIELD(QueryAttributes, order_by_asc_desc),
      TW_FIELD(QueryAttributes, order_by_nulls), TW_FIELD(QueryAttributes, limit),
      TW_FIELD(QueryAttributes, offset),         TW_FIELD(QueryAttributes, options),
  };
  return kFields;
}

namespace {

// The clauses a SELECT statement never states, each an empty expression
// (and the options an empty map) made once and shared by every record made
// from a statement: a record's field is replaced whole, never changed in
// place (as with the absent clauses the statement's reader shares).
const ExprPtr &unstated_list() {
  // Held through a pointer that is never deleted, so the reference stays valid even during static
  // destruction.
  static const ExprPtr *const kList = new ExprPtr(std::make_shared<ArrayExpr>());
  return *kList;
}
const ExprPtr &unstated_condition() {
  static const ExprPtr *const kEmpty = new ExprPtr(std::make_shared<EmptyExpr>());
  return *kEmpty;
}
const Value &unstated_options() {
  static const Value *const kOptions = new Value(Value::map());
  return *kOptions;
}

}  // namespace

// select_alias and group_by end up pointing at the same expression object. A null pointer in
// clauses is stored as it is, with no empty expression put in its place.
QueryAttributes::QueryAttributes(StatedClauses clauses)
    : select(std::move(clauses.select)),
      select_alias(unstated_list()),
      select_hidden(std::move(clauses.select_hidden)),
      where(std::move(clauses.where)),
      group_by(unstated_list()),
      having(unstated_condition()),
      order_by(std::move(clauses.order_by)),
      order_by_asc_desc(std::move(clauses.order_by_asc_desc)),
      order_by_nulls(std::move(clauses.order_by_nulls)),
      limit(std::move(clauses.limit)),
      offset(std::move(clauses.offset)),
      options(unstated_options()) {}

// If a name is unknown or a value has the wrong type, set_fields throws and the partly filled
// record is dropped before a caller can see it.
std::shared_ptr<QueryAttributes> QueryAttributes::create(const ValueMap &fields) {
  auto q = std::make_shared<QueryAttributes>();
  q->set_fields(fields);
  return q;
}

}  // namespace tarnwick::datamodel
