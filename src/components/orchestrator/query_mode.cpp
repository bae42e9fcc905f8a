// Query-mode detection: a fixed sequence of text tests, first decisive wins.
// All matching is hand-written scanning (no backtracking engine), so any
// input is answered in linear time per test.
#include "components/orchestrator/query_mode.h"

#include <array>
#include <cctype>

#include "components/parser/utils.h"

namespace tarnwick::orchestrator {

namespace {

// Classifies a query as SQL, CORVEX or JDBC from its characters. infer_query_mode upper-cases the
// trimmed text and reads the directives while the comments are still there. It then strips the
// comments and keeps two forms: the spaced text, for parse_metadata_command and the reference
// tests, and a compact one for the SELECT * prefix tests. Nothing is shared between calls, but the
// order of the tests matters, since several can match one query.
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// Bytes from 0x80 up count as word characters, so a keyword touching a non-ASCII letter is not
// seen as a separate word.
bool is_word(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char low(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Compares a prefix only: no word boundary is checked on either side, so callers test what follows
// where it matters. A word running past the end is no match.
bool match_ci_at(std::string_view s, size_t i, std::string_view word) {
  if (i + word.size() > s.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (up(s[i + k]) != up(word[k])) return false;
  return true;
}

size_t skip_spaces(std::string_view s, size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string to_upper(std::string_view s) { return parser::upper_unicode(s); }

std::string strip(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Lower case with every run of white space made one space, ends trimmed.
std::string lower_single_spaced(std::string_view s) {
  std::string out;
  bool pending_space = false;
  for (char c : strip(s)) {
    if (is_space(c)) {
      pending_space = true;
      continue;
    }
    // The blank is written only once another character follows, so a run of any length yields one.
    if (pending_space) out += ' ';
    pending_space = false;
    out += low(c);
  }
  return out;
}

// Whether `word` occurs in `s` with word boundaries on both sides.
bool find_word(std::string_view s, std::string_view word, size_t from, size_t &at) {
  // After a hit inside a longer word the search resumes one byte on: in "fromage from" the hit at
  // 0 fails its boundary and the one at 8 is returned.
  for (size_t i = s.find(word, from); i != std::string_view::npos; i = s.find(word, i + 1)) {
    const bool before = i == 0 || !is_word(s[i - 1]);
    const bool after = i + word.size() == s.size() || !is_word(s[i + word.size()]);
    if (before && after) {
      at = i;
      return true;
    }
  }
  return false;
}

// Texts that only Corvex statements hold.
constexpr std::array<std::string_view, 7> kCorvexStatements = {
    "CREATE FEATURE", "CREATE OR REPLACE FEATURE", "CREATE TEMPORARY FEATURE", "SHOW FEATURES",
    "DROP FEATURE", "ALTER FEATURE", "SHOW FUNCTIONS"};

constexpr std::array<std::string_view, 4> kJdbcCommands = {"SHOW CATALOGS", "SHOW SCHEMAS", "SHOW TABLES",
                                                           "SHOW COLUMNS"};

}  // namespace

bool check_keyword_in_comments(std::string_view query, std::string_view keyword) {
  // Line form, at the very start.
  size_t i = skip_spaces(query, 0);
  if (i + 1 < query.size() && query[i] == '-' && query[i + 1] == '-') {
    const size_t k = skip_spaces(query, i + 2);
    // A prefix is enough here, whereas the block form below must close right after the keyword.
    if (match_ci_at(query, k, keyword)) return true;
  }
  // Block form, anywhere.
  for (size_t b = query.find("/*"); b != std::string_view::npos; b = query.find("/*", b + 1)) {
    size_t k = skip_spaces(query, b + 2);
    if (!match_ci_at(query, k, keyword)) continue;
    k = skip_spaces(query, k + keyword.size());
    if (k + 1 < query.size() && query[k] == '*' && query[k + 1] == '/') return true;
  }
  return false;
}

// Backticks are dropped along with the white space; double quotes stay, and infer_query_mode
// removes them itself.
std::string remove_all_whitespace(std::string_view input) {
  std::string out;
  for (char c : input)
    if (c != '`' && !is_space(c)) out += c;
  return out;
}

bool includes_jdbc_references(std::string_view query) {
  return query.rfind("SELECT * FROM \"TW.", 0) == 0 || contains(to_upper(query), "SYSTEM.JDBC");
}

// Both dots are required, so a schema name without a catalog before it does not count.
bool includes_information_schema_references(std::string_view query) {
  return contains(to_upper(query), ".INFORMATION_SCHEMA.");
}

bool uses_from_clause(std::string_view query) {
  size_t at;
  return find_word(lower_single_spaced(query), "from", 0, at);
}

bool uses_tw_catalog(std::string_view query) {
  const std::string s = lower_single_spaced(query);
  for (std::string_view kw : {"from", "join"}) {
    size_t at = 0;
    for (size_t from = 0; find_word(s, kw, from, at); from = at + 1) {
      // After single-spacing, the white space is exactly one blank.
      const size_t k = at + kw.size();
      // For "SELECT 1 FROM\n TW.X" the text is "select 1 from tw.x": at is 9, k is 13 and the
      // compare starts at 14.
      if (k < s.size() && s[k] == ' ' && s.compare(k + 1, 3, "tw.") == 0) return true;
    }
  }
  return false;
}

MetadataCommand parse_metadata_command(std::string_view query) {
  const std::string text = strip(query);
  MetadataCommand out;
  size_t i = 0;
  // The skip runs only after SHOW has matched; a result of 4 means no white space followed it.
  if (!match_ci_at(text, 0, "SHOW") || (i = skip_spaces(text, 4)) == 4 || i >= text.size() || !is_word(text[i])) {
    out.emplace_back("command", "UNKNOWN");
    out.emplace_back("raw_query", text);
    return out;
  }
  size_t j = i;
  while (j < text.size() && is_word(text[j])) ++j;
  const std::string kind = to_upper(text.substr(i, j - i));
  out.emplace_back("command", "SHOW " + kind);
  const char *slot = kind == "COLUMNS" ? "table" : kind == "SCHEMAS" ? "catalog" : kind == "TABLES" ? "schema" : nullptr;

  std::string name;
  bool found = false;
  for (size_t p = 0; p < text.size();) {
    size_t kw_len = match_ci_at(text, p, "FROM") ? 4 : match_ci_at(text, p, "IN") ? 2 : 0;
    if (kw_len) {
      const size_t q = skip_spaces(text, p + kw_len);
      // White space must follow the keyword, and a comma cannot start a name.
      if (q > p + kw_len && q < text.size() && text[q] != ',') {
        size_t r = q;
        while (r < text.size() && !is_space(text[r]) && text[r] != ',') ++r;
        std::string_view run(text.data() + q, r - q);
        while (!run.empty() && (run.front() == '"' || run.front() == '\'' || run.front() == '`')) run.remove_prefix(1);
        while (!run.empty() && (run.back() == '"' || run.back() == '\'' || run.back() == '`')) run.remove_suffix(1);
        // A later match overwrites an earlier one, so the last name found is reported.
        name = std::string(run);
        found = true;
        // Resuming after the name keeps its own letters from being read as FROM or IN.
        p = r;
        continue;
      }
    }
    ++p;
  }
  if (found && slot) out.emplace_back(slot, name);

  for (size_t p = 0; p < text.size(); ++p) {
    if (!match_ci_at(text, p, "LIKE")) continue;
    const size_t q = skip_spaces(text, p + 4);
    if (q == p + 4 || q >= text.size() || text[q] != '\'') continue;
    const size_t close = text.find('\'', q + 1);
    if (close == std::string::npos) continue;
    // The pattern ends at the next single quote, and only the first complete one is recorded.
    // "show tables from s like 'a%'" gives command SHOW TABLES, schema s, like_pattern a%.
    out.emplace_back("like_pattern", text.substr(q + 1, close - q - 1));
    break;
  }
  return out;
}

QueryModeEnum infer_query_mode(std::string_view query) {
  const std::string upper = to_upper(strip(query));
  // Must run before the comments are stripped, or the directives would be lost. With both present,
  // SQL wins.
  if (check_keyword_in_comments(upper, "SQL")) return QueryModeEnum::SQL;
  if (check_keyword_in_comments(upper, "CORVEX")) return QueryModeEnum::CORVEX;
  if (contains(upper, "SHOW JDBC COLUMNS") && !contains(upper, "TW")) return QueryModeEnum::SQL;

  const std::string text = parser::strip_sql_comments(upper);
  std::string compact;
  for (char c : remove_all_whitespace(text))
    if (c != '"') compact += c;

  const MetadataCommand command = parse_metadata_command(text);
  // front() is valid because the parser puts "command" first even for text it does not recognise.
  for (std::string_view jdbc : kJdbcCommands)
    if (command.front().second == jdbc) return QueryModeEnum::JDBC;
  // Must precede the next test, whose shorter prefix also matches these queries and would answer
  // SQL.
  if (compact.rfind("SELECT*FROMTW", 0) == 0) return QueryModeEnum::JDBC;
  if (compact.rfind("SELECT*FROM", 0) == 0) return QueryModeEnum::SQL;
  if (includes_jdbc_references(text)) return QueryModeEnum::JDBC;
  // Tested before the information schema, so a query that has both is CORVEX.
  if (uses_tw_catalog(text)) return QueryModeEnum::CORVEX;
  if (includes_information_schema_references(text)) return QueryModeEnum::SQL;
  for (std::string_view stmt : kCorvexStatements)
    if (contains(text, stmt)) return QueryModeEnum::CORVEX;
  // Undecided text is CORVEX: "SELECT A FROM T" ends here, while "SELECT * FROM T" was already
  // answered as SQL.
  return QueryModeEnum::CORVEX;
}

}  // namespace tarnwick::orchestrator
