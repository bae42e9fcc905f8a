// EXTRACT: one value (a position or a field name) or several values (lists
// of positions and field names, with optional new names) out of a row, an
// array of rows or a plain array. Positions count from 1; any position
// outside the row's fields is refused, never read.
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
using shared::Value;

// Works out the type that EXTRACT returns. infer_extract has classify turn the parameters into an
// ExtractCall, which settles whether one value or several are wanted, then looks up the type of
// the base and hands its row to extract_one_from_rows or extract_several_from_rows. For an array
// of rows the result is wrapped in an array again, while a plain array needs no row lookup. Field
// names match without regard to case, and the first match wins. get_field_index_with_name applies
// the same rule to a list of optional names and passes over the unset ones.
std::optional<size_t> get_field_index_with_name(const std::string &field_name,
                                                const std::vector<std::optional<std::string>> &names) {
  const std::string wanted = shared::unicode::upper(field_name);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] && shared::unicode::upper(*names[i]) == wanted) return i;
  return std::nullopt;
}

namespace {

// The request as classify reads it. With `several` false, classify sets position or field_name,
// never both; with `several` true it leaves both unset and the lists are read from `positions` and
// `fields`.
struct ExtractCall {
  std::string base_name;
  ExprPtr positions, fields, as_fields;
  bool several = false;
  std::optional<int64_t> position;       // one value by position
  std::optional<std::string> field_name;  // one value by name
};

// The common tail of the refusal messages; callers put the field or index in front of it.
std::string choose_among(const ExtractCall &call, const std::vector<std::string> &names) {
  return " not found in feature " + call.base_name + ". Please choose among: " + shared::py_repr_str_list(names);
}

ExtractCall classify(InferenceContext &ctx) {
  const LocalFeatures &set = *ctx.local_features;
  ExtractCall call;
  call.base_name = ctx.param("base")->get_value_identifier();
  call.positions = ctx.param("positions");
  call.fields = ctx.param("fields");
  call.as_fields = ctx.param("as_fields");
  // Two lists ask for several values. Their lengths are compared here because the loop in
  // extract_several_from_rows stops at the shortest list and would drop the surplus items without
  // a word.
  if (call.positions->is_array() && call.fields->is_array()) {
    if (call.positions->get_inner_exprs(&set).size() != call.fields->get_inner_exprs(&set).size())
      ctx.raise_user_exception(codes::kExtractDifferentLengths, "Length of positions_to_extract=" +
                                                                    call.positions->repr() + " and fields_to_extract=" +
                                                                    call.fields->repr() + " should be equal.");
    call.several = true;
    return call;
  }
  TypePtr position_type = call.positions->get_type(&set);
  TypePtr field_type = call.fields->get_type(&set);
  // Each form needs the other parameter to be empty. Position 2 with no field is an extraction by
  // position, a field with no position is one by name, and giving both or neither falls through to
  // the error.
  if (position_type && position_type->is_xxxint() && call.fields->is_empty())
    call.position = call.positions->get_value_int();
  else if (registry::is_empty_expr_universal(call.positions, set) && field_type && field_type->is_field())
    call.field_name = call.fields->get_value_str();
  else
    ctx.raise_user_exception(codes::kInvalidPositionsAndFields, "Invalid position to extract '" +
                                                                    call.positions->str() +
                                                                    "' or field name to extract '" +
                                                                    call.fields->str() + "'");
  // A single value comes out bare, not as a field of a row, so there is nothing that could bear a
  // new name.
  if (call.as_fields->is_not_empty())
    ctx.raise_user_exception(codes::kExtractOneFieldNotNamed,
                             "You cannot name a field when extracting a single value as an array.");
  return call;
}

// The row's field names, for the messages of a refused extraction only: a
// list per extraction made every extraction out of a wide row as costly as
// the row.
std::vector<std::string> row_names(const std::vector<RowFieldPtr> &row) {
  std::vector<std::string> out;
  out.reserve(row.size());
  for (const auto &f : row) out.push_back(f->name);
  return out;
}

// The index of the first field named `field_name` (case-insensitive).
std::optional<size_t> field_index(const std::string &field_name, const std::vector<RowFieldPtr> &row) {
  const std::string wanted = shared::unicode::upper(field_name);
  for (size_t i = 0; i < row.size(); ++i)
    if (shared::unicode::upper(row[i]->name) == wanted) return i;
  return std::nullopt;
}

TypePtr extract_one_from_rows(InferenceContext &ctx, const ExtractCall &call, const std::vector<RowFieldPtr> &row) {
  int64_t index = 0;
  if (call.position) {
    // Position 1 becomes index 0. Position 0 becomes -1, which the range check below refuses.
    index = *call.position - 1;
  } else {
    // Without a position, classify has set field_name, so the dereference holds.
    std::optional<size_t> found = field_index(*call.field_name, row);
    if (!found)
      ctx.raise_user_exception(codes::kFieldNotFoundForExtractOne,
                               "Field " + *call.field_name + choose_among(call, row_names(row)));
    index = static_cast<int64_t>(*found);
  }
  // The size is cast to a signed type to match the index. The message shows the zero-based index:
  // position 4 in a row of three fields is reported as index 3.
  if (index < 0 || index >= static_cast<int64_t>(row.size()))
    ctx.raise_user_exception(codes::kFieldIndexNotFoundForExtractOne,
                             "Field index " + std::to_string(index) + choose_among(call, row_names(row)));
  return row[static_cast<size_t>(index)]->field_type;
}

// The zero-based index a position item gives, when it holds an integer.
std::optional<int64_t> position_index(const Value &v) {
  // Anything but an integer, even 2.0, gives no index, and the caller then refuses the item as a
  // field not found.
  if (v.is_int()) return v.as_int() - 1;
  return std::nullopt;
}

// Builds the output row item by item, each picked by position or by name. From ROW(a BIGINT, b
// VARCHAR), positions [2, NULL], fields [NULL, 'a'] and new names [NULL, 'x'] give ROW(b VARCHAR,
// x BIGINT).
TypePtr extract_several_from_rows(InferenceContext &ctx, const ExtractCall &call,
                                  const std::vector<RowFieldPtr> &row) {
  const LocalFeatures &set = *ctx.local_features;
  std::vector<ExprPtr> positions = call.positions->get_inner_exprs(&set);
  std::vector<ExprPtr> fields = call.fields->get_inner_exprs(&set);
  std::vector<ExprPtr> as_fields = call.as_fields->get_inner_exprs(&set);
  std::vector<RowFieldPtr> out;
  for (size_t i = 0; i < positions.size() && i < fields.size() && i < as_fields.size(); ++i) {
    // A null pointer in a list counts as a NULL value, so both ways of leaving an item out behave
    // alike.
    Value position = positions[i] ? positions[i]->get_value() : Value();
    Value field = fields[i] ? fields[i]->get_value() : Value();
    // Refuses only items that set both. An item that sets neither goes on with no index and is
    // refused by the check on `index` below.
    if (!position.is_null() && !field.is_null())
      ctx.raise_user_exception(codes::kOneAndOnlyOneOfPositionsOrFieldsShouldBeNone,
                               "One and only one of positions_to_extract=" + call.positions->repr() +
                                   " or fields_to_extract=" + call.fields->repr() + " should be None.");
    std::optional<int64_t> index;
    if (!position.is_null()) index = position_index(position);
    // An unknown name leaves `index` unset rather than raising here, so a bad name and a bad
    // position share one error.
    if (!field.is_null())
      if (auto found = field_index(fields[i]->get_value_str(), row)) index = static_cast<int64_t>(*found);
    std::string field_text = fields[i] ? fields[i]->str() : "None";
    if (!index)
      ctx.raise_user_exception(codes::kFieldNotFoundForExtractMultiple,
                               "Field " + field_text + choose_among(call, row_names(row)));
    // Must come before row is indexed. An index found by name is within range by construction, so
    // this stops positions such as 0 or one past the last field.
    if (*index < 0 || *index >= static_cast<int64_t>(row.size()))
      ctx.raise_user_exception(codes::kFieldIndexNotFoundForExtractMultiple,
                               "Field index " + std::to_string(*index) + choose_among(call, row_names(row)));
    const RowFieldPtr &picked = row[static_cast<size_t>(*index)];
    Value alias = as_fields[i] ? as_fields[i]->get_value() : Value();
    // Without a new name the field object itself is reused; with one, a new field is made that
    // keeps the picked type.
    out.push_back(alias.is_null() ? picked : datamodel::row_field(as_fields[i]->get_value_str(), picked->field_type));
  }
  return datamodel::row_of(std::move(out));
}

}  // namespace

Answer infer_extract(InferenceContext &ctx) {
  if (ctx.function != "EXTRACT"sv) return std::nullopt;
  ExtractCall call = classify(ctx);
  // This check covers single values only. With several values, a base that is neither a row nor an
  // array gets as far as the last error of this function.
  if (!call.several) {
    TypePtr param = ctx.param_type("base");
    if (!param || !(param->is_row() || param->is_array()))
      ctx.raise_user_exception(codes::kExtractBaseTypeExpectedArray,
                               "Base type must be an ARRAY or ARRAY OF ROWS when extracting a position, not " +
                                   corvex_text(param));
  }
  TypePtr base = ctx.feature_type(call.base_name);
  if (!base || base->is_unknown())
    ctx.raise_user_exception(codes::kUnknownType, "Unknown type for base_name=" + shared::py_repr_str(call.base_name));
  // Comes before the plain array case, because an array of rows would satisfy is_array() too and
  // its fields would never be looked at.
  if (base->is_row() || base->is_array_of_rows()) {
    const bool array = base->is_array_of_rows();
    TypePtr row_type = array ? base->get_array_inner_type() : base;
    const std::vector<RowFieldPtr> &row = row_type->get_row_inner_type();
    TypePtr out = call.several ? extract_several_from_rows(ctx, call, row) : extract_one_from_rows(ctx, call, row);
    // Position 1 of ROW(a BIGINT) gives BIGINT, and of ARRAY<ROW(a BIGINT)> gives ARRAY<BIGINT>:
    // one value for each row.
    return ctx.r(array ? datamodel::array_of(out) : out);
  }
  // Several elements of a plain array form an array of the same type, one element has the inner
  // type. Positions aren't checked against a length, as the type holds none.
  if (base->is_array()) return ctx.r(call.several ? base : base->get_array_inner_type());
  ctx.raise_user_exception(codes::kFieldNamesSourceNotRightType, "field_names_source is not of the right type: base_name=" +
                                                                     shared::py_repr_str(call.base_name) +
                                                                     " base_type=" + debug_text(base));
}

}  // namespace tarnwick::translator::inference
