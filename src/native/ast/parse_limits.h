// Bounds that keep any input from exhausting the native stack, the time or
// the memory of a parse.
//
// The generated parser descends recursively, once per rule it enters; its
// prediction looks ahead across unclosed brackets, so each bracket level can
// rescan the rest of the input; and every node record repeats the ids and
// the text of its ancestors, so records grow with depth times size. Each
// bound fails the parse with an error record instead.
#pragma once

#include <cstddef>

namespace tarnwick::native {

// Bytes of input text accepted by one parse (checked before lexing).
inline constexpr size_t max_input_bytes = 1 << 20;

// Open parentheses and brackets nested in one another (checked on the token
// stream before parsing).
inline constexpr size_t max_bracket_depth = 100;

// Parse-tree depth: rule contexts nested in one another, checked as the
// parser enters rules and again on the finished tree, where left-recursive
// chains such as a + b + c + ... also count.
inline constexpr size_t max_nesting_depth = 1000;

// Size of the records a tree converts into: ids held in all paths, and bytes
// of all node texts. Above these, conversion is refused.
inline constexpr size_t max_path_entries = 8'000'000;
inline constexpr size_t max_value_bytes = 64'000'000;

}  // namespace tarnwick::native
