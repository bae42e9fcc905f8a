// Texts that used to make a parse take seconds or more: deep brackets with a
// late error, long operator chains, many statements with one error, deep
// CASE nests, and the inputs that the size and depth bounds refuse. Each
// front end runs the same table.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::testing {

struct PathologicalText {
  std::string name;
  std::string text;
  bool valid;  // a valid text must give actions; the others a located error
};

inline std::string repeat(const std::string &piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// SELECT 1+(1+(...1...)) +* 2 at the given bracket depth.
inline std::string nested_with_error(size_t depth) {
  return "SELECT " + repeat("1+(", depth) + "1" + repeat(")", depth) + " +* 2";
}

inline std::string nested_valid(size_t depth) {
  return "SELECT " + repeat("1+(", depth) + "1" + repeat(")", depth) + " + 2";
}

inline std::string case_nest(size_t depth, bool with_error) {
  return "SELECT " + repeat("CASE WHEN a > 1 THEN ", depth) + "b" + repeat(" ELSE c END", depth) +
         (with_error ? " +* 2" : " + 2");
}

inline std::vector<PathologicalText> pathological_texts() {
  return {
      {"brackets_20_error", nested_with_error(20), false},
      {"brackets_60_error", nested_with_error(60), false},
      {"brackets_99_error", nested_with_error(99), false},
      {"brackets_99_error_early", "SELECT " + repeat("1+(", 99) + "1 +* 2" + repeat(")", 99), false},
      {"brackets_99_valid", nested_valid(99), true},
      {"three_valid_40_then_error", repeat(nested_valid(40) + ";\n", 3) + nested_with_error(40), false},
      {"operator_chain_error", "SELECT " + repeat("a + 1 * ", 3000) + "1 +* 2", false},
      {"operator_chain_valid", "SELECT " + repeat("a + 1 * ", 300) + "1", true},
      {"statements_one_error", repeat("SELECT a, b + 1 AS c;\n", 300) + "SELECT 1 +* 2", false},
      {"case_nest_error", case_nest(60, true), false},
      {"case_nest_valid", case_nest(60, false), true},
      {"brackets_100000", "SELECT " + repeat("1+(", 100000) + "1" + repeat(")", 100000), false},
      {"ten_megabytes", "SELECT 1 -- " + std::string(10 << 20, 'x'), false},
  };
}

}  // namespace tarnwick::testing

namespace tarnwick::testing {

// Valid texts large in bytes and in tree size: a select list of calls nested
// to the bracket limit (about 7.5 KB), and many ordinary items (about 64 KB).
inline std::vector<PathologicalText> large_valid_texts() {
  std::string deep = "SELECT ";
  for (int item = 0; item < 2; ++item) {
    if (item > 0) deep += ", ";
    deep += repeat("coalesce(some_column_name + ", 99) + "1" + repeat(", 0)", 99) + " AS c" + std::to_string(item);
  }
  std::string wide = "SELECT ";
  for (int item = 0; wide.size() < 64 * 1024; ++item) {
    if (item > 0) wide += ",\n  ";
    wide += "CASE WHEN a_" + std::to_string(item) + " > 1 THEN b * (c + " + std::to_string(item) + ") ELSE d END AS x" +
            std::to_string(item);
  }
  return {{"deep_7k", deep, true}, {"wide_64k", wide, true}};
}

}  // namespace tarnwick::testing
