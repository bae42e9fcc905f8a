// Splitting SQL example files into their code samples.
#include "components/registry/docs/slt.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "shared/unicode_tables.h"

namespace tarnwick::registry::docs {

namespace uc = tarnwick::shared::unicode;

namespace {

// Cuts a SQL example file into named samples in one pass over its lines. parse_slt_file tracks the
// open sample's name, its lines so far and whether it is still among the leading header lines; a
// later header, a second blank line or the end of the input closes the sample. Lines stay views
// into the caller's text until joined_and_stripped copies them. code_sample_name builds an entry
// name from a sample's position.
bool is_header(std::string_view line) { return line.size() >= 2 && line[0] == '#' && line[1] == ' '; }
bool is_blank(std::string_view line) { return uc::strip(line).empty(); }

std::string joined_and_stripped(const std::vector<std::string_view> &lines) {
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) text += '\n';
    text += lines[k];
  }
  return std::string(uc::strip(text));
}

}  // namespace

datamodel::OrderedMap<std::string> parse_slt_file(std::string_view content) {
  datamodel::OrderedMap<std::string> snippets;
  std::optional<std::string> current_name;
  std::vector<std::string_view> current_lines;
  bool in_header = false;

  std::vector<std::string_view> lines;
  for (size_t i = 0;;) {
    size_t nl = content.find('\n', i);
    if (nl == std::string_view::npos) {
      lines.push_back(content.substr(i));
      break;
    }
    lines.push_back(content.substr(i, nl - i));
    i = nl + 1;
  }
  lines.emplace_back();  // the closing blank that ends a trailing sample

  auto store = [&] { snippets.set(*current_name, joined_and_stripped(current_lines)); };
  for (std::string_view line : lines) {
    if (is_header(line)) {
      if (!current_name) {
        current_name = std::string(uc::strip(line.substr(2)));
        current_lines.clear();
        in_header = true;
      } else if (in_header) {
        // Still in the leading block: "# a", "# note", "SELECT 1" make one sample a whose text
        // starts with "# note", not two samples.
        current_lines.push_back(line);
      } else {
        if (!current_lines.empty()) store();
        current_name = std::string(uc::strip(line.substr(2)));
        current_lines.clear();
        in_header = true;
      }
    } else if (is_blank(line) && !current_lines.empty() && is_blank(current_lines.back())) {
      // The first blank line was kept as text, so only a second one in a row gets here. With no
      // sample open nothing is stored, and the next header clears the loose lines.
      if (current_name && !current_name->empty()) {
        store();
        current_name.reset();
        current_lines.clear();
        in_header = false;
      }
    } else {
      in_header = false;
      current_lines.push_back(line);
    }
  }
  if (current_name && !current_name->empty() && !current_lines.empty()) store();
  return snippets;
}

std::string code_sample_name(std::string_view clean_path, size_t pos, std::string_view sample_name) {
  char number[24];
  // The buffer has room for the 20 digits of the largest 64-bit size_t; 7 is written as "007",
  // 1234 as "1234".
  std::snprintf(number, sizeof number, "%03zu", pos);
  std::string name(clean_path);
  name += '#';
  name += number;
  name += '.';
  name += sample_name;
  return name;
}

}  // namespace tarnwick::registry::docs
