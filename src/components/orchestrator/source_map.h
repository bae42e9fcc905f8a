// Positions of the text a request parses mapped back to the text the user
// wrote. Metaprogramming removes CONST blocks, folds blank lines and
// replaces @-tokens with values, so a position in the expanded text is
// found in the user's text by lining the two texts up line by line (lines
// the expansion left alone pair up exactly), then, within a pair of lines,
// by their common start and end (a column before a replaced token keeps its
// place, one after it moves by the difference in length, one inside it
// lands on the token's start).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::orchestrator {

class SourceMap {
 public:
  // Holds views of both texts: they must outlive the map.
  SourceMap(std::string_view expanded, std::string_view original);

  // (line from 1, column from 0, in code points) of the expanded text to
  // the same in the original text.
  std::pair<int64_t, int64_t> to_original(int64_t line, int64_t column) const;

 private:
  std::vector<std::string_view> expanded_, original_;
  std::vector<size_t> line_of_;  // expanded line index -> original line index
};

// Every location of an engine error raised while the expanded text was
// worked on, moved onto the user's text (changed in place).
void relocate_error_locations(const std::exception &error, const SourceMap &map);

}  // namespace tarnwick::orchestrator
