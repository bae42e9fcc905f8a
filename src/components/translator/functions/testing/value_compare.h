// Comparison of a value that DuckDB computed with the value an example
// expects, shared by the render fixture and the example runner.
//
//   NULL equals NULL and nothing else.
//   Numbers compare by value across integers, big integers, decimals and
//   floats. Exact against exact is exact. Once a float is involved: with a
//   precision p, |a - b| <= 10^-p * max(1, |b|); without one, the two agree
//   to 12 significant digits (a relative difference of at most 1e-12), so
//   that 3.0000000000000004 equals 3. NaN equals NaN; infinities by sign.
//   A boolean equals only a boolean (TRUE is not 1).
//   A DATE equals the TIMESTAMP at its midnight.
//   Lists compare element by element; structs field by field in order, the
//   field names without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/value.h"

namespace tarnwick::translator::functions::testing {

// Nullopt when `actual` matches `expected`; otherwise where and how they
// differ ("[2].b: 1.5 against 2").
std::optional<std::string> compare_values(const shared::Value &actual, const shared::Value &expected,
                                          std::optional<int64_t> precision = std::nullopt);

}  // namespace tarnwick::translator::functions::testing
