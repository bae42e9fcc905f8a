// Positions in the query text and the clause record of a SELECT.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/record.h"

namespace tarnwick::datamodel {

// A position in the query text: line counted from 1, column from 0.
class Location : public shared::HostObject, public Record<Location> {
 public:
  static constexpr const char *kTypeName = "Location";
  static const std::vector<FieldSpec<Location>> &field_specs();
  Location() = default;
  Location(std::optional<int64_t> line, std::optional<int64_t> column) : line(line), column(column) {}

  std::optional<int64_t> line;
  std::optional<int64_t> column;

  bool operator==(const Location &o) const { return line == o.line && column == o.column; }
  std::string type_name() const override { return kTypeName; }
  std::string str() const override;
  std::string repr() const override { return str(); }
  std::optional<Value> get_attr(std::string_view attr) const override { return field_value(attr); }
};
using LocationPtr = std::shared_ptr<Location>;

// (start line, start column, stop line, stop column) to the start and stop
// positions; an absent start line gives no position.
std::vector<LocationPtr> position_info_to_locations(const std::array<std::optional<int64_t>, 4> &positions);
// The positions of a feature's definition (its meta "position_info"), or of
// one of its arguments (meta "params_position_info", else the feature's).
std::vector<LocationPtr> feature_name_to_location(const std::string &feature_name, const LocalFeatures &local_features);
std::vector<LocationPtr> param_name_to_location(const std::string &feature_name, const std::string &param_name,
                                                const LocalFeatures &local_features);
// A list Value of locations, as errors carry them.
Value locations_value(const std::vector<LocationPtr> &locations);

// The clauses of one SELECT.
class QueryAttributes : public shared::HostObject, public Record<QueryAttributes> {
 public:
  static constexpr const char *kTypeName = "QueryAttributes";
  static const std::vector<FieldSpec<QueryAttributes>> &field_specs();

  // The clauses a SELECT statement states, each given (an absent one as its
  // empty expression): the record takes them in place of its defaults, which
  // are then never made.
  struct StatedClauses {
    ExprPtr select, select_hidden, where, order_by, order_by_asc_desc, order_by_nulls, limit, offset;
  };

  QueryAttributes() = default;
  explicit QueryAttributes(StatedClauses clauses);

  ExprPtr select = std::make_shared<ArrayExpr>();
  ExprPtr select_alias = std::make_shared<ArrayExpr>();
  ExprPtr select_hidden = std::make_shared<ArrayExpr>();
  ExprPtr where = std::make_shared<EmptyExpr>();
  ExprPtr group_by = std::make_shared<ArrayExpr>();
  ExprPtr having = std::make_shared<EmptyExpr>();
  ExprPtr order_by = std::make_shared<ArrayExpr>();
  ExprPtr order_by_asc_desc = std::make_shared<ArrayExpr>();
  ExprPtr order_by_nulls = std::make_shared<ArrayExpr>();
  ExprPtr limit = std::make_shared<EmptyExpr>();
  ExprPtr offset = std::make_shared<EmptyExpr>();
  Value options = Value::map();

  // Fields given by name; the others keep their defaults.
  static std::shared_ptr<QueryAttributes> create(const ValueMap &fields = {});

  std::string type_name() const override { return kTypeName; }
  std::optional<Value> get_attr(std::string_view attr) const override { return field_value(attr); }
};

}  // namespace tarnwick::datamodel
