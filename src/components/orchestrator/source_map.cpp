// Expanded-text positions mapped back to the user's text.
#include "components/orchestrator/source_map.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "datamodel/misc/models.h"
#include "shared/exceptions.h"

namespace tarnwick::orchestrator {

namespace {

// Above this many line pairs the texts are lined up in order only.
constexpr size_t kMaxAlignmentCells = size_t{1} << 22;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      std::string_view line = text.substr(start, i - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      out.push_back(line);
      start = i + 1;
    }
  }
  return out;
}

size_t common_prefix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

size_t common_suffix(std::string_view a, std::string_view b, size_t prefix) {
  size_t n = 0;
  while (n + prefix < a.size() && n + prefix < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t byte_of_column(std::string_view line, size_t column) {
  // A column past the end (an error at the end of input) keeps its excess.
  size_t i = 0, n = 0;
  for (; i < line.size() && n < column; ++n) {
    ++i;
    while (i < line.size() && continuation(line[i])) ++i;
  }
  return i + (column - n);
}

size_t column_of_byte(std::string_view line, size_t byte) {
  size_t n = 0;
  for (size_t i = 0; i < byte && i < line.size(); ++i)
    if (!continuation(line[i])) ++n;
  return n + (byte > line.size() ? byte - line.size() : 0);
}

}  // namespace

SourceMap::SourceMap(std::string_view expanded, std::string_view original)
    : expanded_(lines_of(expanded)), original_(lines_of(original)), line_of_(expanded_.size(), 0) {
  const size_t n = expanded_.size(), m = original_.size();
  // Longest common subsequence of equal lines (iterative table), the
  // anchors; the lines between two anchors pair up in order, each expanded
  // line with the original line of the gap that shares most of its text.
  std::vector<std::pair<size_t, size_t>> anchors;
  if (n * m <= kMaxAlignmentCells) {
    std::vector<uint32_t> table((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t & { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        at(i, j) = expanded_[i] == original_[j] && !expanded_[i].empty() ? at(i + 1, j + 1) + 1
                                                                          : std::max(at(i + 1, j), at(i, j + 1));
    for (size_t i = 0, j = 0; i < n && j < m;) {
      if (expanded_[i] == original_[j] && !expanded_[i].empty() && at(i, j) == at(i + 1, j + 1) + 1) {
        anchors.emplace_back(i++, j++);
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  anchors.emplace_back(n, m);
  size_t i = 0, j = 0;
  for (const auto &[ai, aj] : anchors) {
    for (; i < ai; ++i) {
      size_t best = std::min(j, m ? m - 1 : 0), best_score = 0;
      for (size_t k = j; k < aj; ++k) {
        const size_t p = common_prefix(expanded_[i], original_[k]);
        const size_t score = p + common_suffix(expanded_[i], original_[k], p);
        if (score > best_score) best = k, best_score = score;
      }
      line_of_[i] = best;
      if (best_score > 0) j = best + 1;
    }
    if (ai < n) line_of_[ai] = aj;
    i = ai + 1;
    j = aj + 1;
  }
}

std::pair<int64_t, int64_t> SourceMap::to_original(int64_t line, int64_t column) const {
  if (line < 1 || static_cast<size_t>(line) > expanded_.size() || original_.empty() || column < 0)
    return {line, column};
  const size_t index = static_cast<size_t>(line - 1);
  const size_t target = line_of_[index];
  const std::string_view e = expanded_[index], o = original_[target];
  // Columns count code points; the lines are compared byte by byte.
  const size_t at = byte_of_column(e, static_cast<size_t>(column));
  size_t mapped;
  if (at >= e.size()) {
    mapped = o.size() + (at - e.size());
  } else if (e.size() * o.size() <= kMaxAlignmentCells) {
    // Longest common subsequence of the two lines: a byte the expansion
    // kept maps to its own place, a byte it wrote to the place of the next
    // kept byte's original, so that a replaced token points at the token.
    const size_t n = e.size(), m = o.size();
    std::vector<uint32_t> table((n + 1) * (m + 1), 0);
    auto cell = [&](size_t i, size_t j) -> uint32_t & { return table[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;)
      for (size_t j = m; j-- > 0;)
        cell(i, j) = e[i] == o[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    size_t i = 0, j = 0, last_kept = 0;
    std::optional<size_t> found;
    while (i < n && j < m && !found) {
      if (e[i] == o[j] && cell(i, j) == cell(i + 1, j + 1) + 1) {
        if (i == at) found = j;
        last_kept = j + 1;
        ++i, ++j;
      } else if (cell(i + 1, j) >= cell(i, j + 1)) {
        // A byte the expansion wrote: the start of what it replaced.
        if (i == at) found = last_kept;
        ++i;
      } else {
        ++j;
      }
    }
    mapped = found.value_or(last_kept);
  } else {
    const size_t p = common_prefix(e, o), q = common_suffix(e, o, p);
    mapped = at < p ? at : at >= e.size() - q ? at + o.size() - e.size() : p;
  }
  return {static_cast<int64_t>(target) + 1, static_cast<int64_t>(column_of_byte(o, mapped))};
}

void relocate_error_locations(const std::exception &error, const SourceMap &map) {
  const auto *coded = dynamic_cast<const shared::CodedException *>(&error);
  if (!coded || !coded->location().is_list()) return;
  for (const shared::Value &item : coded->location().as_list()) {
    auto location = item.object_as<datamodel::Location>();
    if (!location || !location->line || !location->column) continue;
    const auto [line, column] = map.to_original(*location->line, *location->column);
    location->line = line;
    location->column = column;
  }
}

}  // namespace tarnwick::orchestrator
