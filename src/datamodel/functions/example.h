// Worked examples of built-in functions and the headings that group them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "datamodel/error_codes.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

// The expected output: its text as a result table shows it, its data type
// and an optional precision.
struct ExampleOut {
  std::string text{};
  std::optional<shared::DataTypeEnum> type{};
  std::optional<int64_t> precision{};
  bool operator==(const ExampleOut &) const = default;
};

struct Example {
  std::string call{};
  std::string cvx{};
  ExampleOut out{};
  std::string note{};
  std::vector<shared::RestrictionEnum> restrictions{};
  bool operator==(const Example &) const = default;
};

struct ExamplesLabel {
  std::string name;
  bool operator==(const ExamplesLabel &) const = default;
};

// An item of an example list: an example or a heading for those that follow.
using ExampleItem = std::variant<Example, ExamplesLabel>;

// `out` is a text (shown as is, no type) or a list of 2 or 3 items: the
// value (none becomes "NULL"; numbers and booleans their host text), the
// DataTypeEnum member or none, and the precision (integer or none). Another
// length raises ApplicationException codes::kInvalidOutTupleLength; a type or
// precision of the wrong kind raises TypeError.
Example example(const std::string &call, const std::string &cvx, const shared::Value &out, const std::string &note,
                std::optional<std::vector<shared::RestrictionEnum>> restrictions = std::nullopt);

ExamplesLabel examples_label(const std::string &name = "");

// The examples of a list, headings skipped.
std::vector<Example> examples_only(const std::vector<ExampleItem> &items);

}  // namespace tarnwick::datamodel
