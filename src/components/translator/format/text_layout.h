// The layout made from a request's own text, for statements whose records do
// not carry all that was written (named queries, sub-queries, expressions
// the listener does not read, names given twice, ...). Only the white space
// between the parts of a statement that stand outside any bracket changes:
// each clause (SELECT, FROM, FOR, WHERE, ...) begins a line, the items of a
// list clause stand one per line, indented, and every other run of white
// space outside brackets becomes one blank. What brackets and quotes hold is
// kept as written, so inline data and foreign SQL keep their text, and the
// same tokens come back in the same order: the text says what it said. The
// layout of its own output is that output.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace tarnwick::format {

// One laid-out text per statement of `text`, in order; a statement keeps its
// semicolon and the comments that follow it on its line. With
// `drop_format_prefix`, the FORMAT keyword and its option block opening a
// statement are left out (the text of a FORMAT request lays out the
// statement it formats).
std::vector<std::string> layout_statement_texts(std::string_view text, bool drop_format_prefix = false);

// The semicolons of `text` that end its statements (outside quotes, comments
// and brackets), each as the parser counts positions: its line from 1 and
// its column in characters from 0.
std::vector<std::pair<int64_t, int64_t>> statement_separators(std::string_view text);

}  // namespace tarnwick::format
