// Building the constants query and the processed text.
#include "components/meta/constants_query.h"

#include <algorithm>
#include <unordered_set>

#include "components/meta/budget.h"
#include "shared/alphanum_hash.h"

namespace tarnwick::meta {

namespace {

// A list of names without repeats, in order of first addition.
class NameList {
 public:
  bool add(const std::string &name) {
    if (!seen_.insert(name).second) return false;
    names_.push_back(name);
    return true;
  }
  bool contains(const std::string &name) const { return seen_.count(name) != 0; }
  const std::vector<std::string> &names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::unordered_set<std::string> seen_;
};

// Runs of white space outside quoted text made one blank (a string
// literal keeps its value).
Text squeeze_spaces(TextView text) {
  Text out;
  bool in_space = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (opens_quoted(text, i)) {
      const size_t end = end_of_quoted(text, i);
      out.append(text.substr(i, end - i));
      i = end - 1;
      in_space = false;
      continue;
    }
    if (is_space(c)) {
      if (!in_space) out.push_back(U' ');
      in_space = true;
    } else {
      out.push_back(c);
      in_space = false;
    }
  }
  return out;
}

bool is_plain_name(TextView s) {
  auto letter = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_'; };
  if (s.empty() || !letter(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char32_t c) { return letter(c) || (c >= U'0' && c <= U'9'); });
}

std::string join(const std::vector<std::string> &items, const char *sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

struct Edit {
  size_t start, end;
  Text replacement;
};

// Applies the edits found in `text`; an edit inside (or overlapping) an
// earlier-starting wider one goes with it.
Text apply_edits(TextView text, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  Text out;
  out.reserve(text.size());
  size_t cursor = 0;
  for (const Edit &e : edits) {
    if (e.start < cursor) continue;
    out.append(text.substr(cursor, e.start - cursor));
    out.append(e.replacement);
    cursor = e.end;
  }
  out.append(text.substr(cursor));
  return out;
}

}  // namespace

std::string bind_keyset_arg_name(TextView argument) {
  return "BIND_KEYSET_ARG_" + shared::alphanum_hash(encode_text(strip(argument)));
}

ConstantsQuery process_const_blocks_and_tokens(TextView text) {
  const std::vector<ConstBlock> blocks = extract_const_blocks(text);
  const std::vector<AtToken> tokens = extract_at_tokens(text);
  const std::vector<BindKeysetToken> keysets = extract_bind_keyset_tokens(text);

  std::vector<std::string> all_const_definitions;
  NameList const_names;
  std::vector<std::string> unnamed_definitions;
  NameList select_variables;
  std::unordered_set<std::string> added_type_definitions;
  std::vector<Edit> edits;

  // CONST blocks: one WITH entry per block, a name per "name := ..." piece.
  for (const ConstBlock &b : blocks) {
    Text cleaned = squeeze_spaces(strip(b.content));
    while (!cleaned.empty() && cleaned.back() == U',') cleaned.pop_back();
    cleaned = Text(strip(cleaned));
    if (cleaned.empty()) continue;
    all_const_definitions.push_back(encode_text(cleaned));
    // Pieces between the commas outside quoted text.
    size_t from = 0;
    for (size_t i = 0; i <= cleaned.size(); ++i) {
      if (opens_quoted(cleaned, i)) {
        i = end_of_quoted(cleaned, i) - 1;
        continue;
      }
      if (i < cleaned.size() && cleaned[i] != U',') continue;
      const TextView piece = strip(TextView(cleaned).substr(from, i - from));
      if (size_t def = piece.find(U":="); def != TextView::npos)
        const_names.add(encode_text(strip(piece.substr(0, def))));
      from = i + 1;
    }
  }

  // Further @BIND_KEYSET arguments.
  for (const BindKeysetToken &k : keysets) {
    for (const Text &arg : k.extra_args) {
      const std::string name = bind_keyset_arg_name(arg);
      if (select_variables.contains(name)) continue;
      unnamed_definitions.push_back(name + " := " + encode_text(strip(arg)));
      select_variables.add(name);
    }
  }

  // @echo() and @literal() tokens. The definitions are the text of the
  // nested request that evaluates them: counted as they are written.
  for (const AtToken &t : tokens) {
    const TextView content = strip(t.content);
    spend_expansion_units(2 * content.size());
    const std::string stripped = encode_text(content);
    if (is_plain_name(content)) {
      select_variables.add(stripped);
      const std::string type_name = stripped + "_TYPE";
      if (added_type_definitions.insert(type_name).second)
        unnamed_definitions.push_back(type_name + " := TYPEOF(" + stripped + ")");
      select_variables.add(type_name);
      continue;
    }
    const std::string name = "UNNAMED_" + shared::alphanum_hash(stripped);
    const std::string type_name = name + "_TYPE";
    // The same expression written twice is one constant.
    if (!select_variables.contains(name)) unnamed_definitions.push_back(name + " := " + stripped);
    if (added_type_definitions.insert(type_name).second)
      unnamed_definitions.push_back(type_name + " := TYPEOF(" + stripped + ")");
    edits.push_back({static_cast<size_t>(t.start_pos), static_cast<size_t>(t.end_pos),
                     decode_text("@" + t.mode + "(" + name + ")")});
    select_variables.add(type_name);
    select_variables.add(name);
  }

  for (const ConstBlock &b : blocks)
    edits.push_back({static_cast<size_t>(b.start_pos), static_cast<size_t>(b.end_pos), Text()});

  ConstantsQuery out;
  std::vector<std::string> with_list = all_const_definitions;
  with_list.insert(with_list.end(), unnamed_definitions.begin(), unnamed_definitions.end());
  NameList select_list;
  for (const std::string &n : const_names.names()) select_list.add(n);
  for (const std::string &n : select_variables.names()) select_list.add(n);
  const std::string with_clause = join(with_list, ", ");
  const std::string select_clause = join(select_list.names(), ", ");
  if (!with_clause.empty() && !select_clause.empty()) out.query = "WITH " + with_clause + " SELECT " + select_clause;
  else if (!select_clause.empty()) out.query = "SELECT " + select_clause;
  out.select_variables = select_list.names();

  const Text edited = apply_edits(text, std::move(edits));
  out.processed_text = Text(strip(collapse_blank_lines(edited)));
  return out;
}

}  // namespace tarnwick::meta
