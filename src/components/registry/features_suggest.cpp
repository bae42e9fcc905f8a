// Suggestions for a call of a function that does not exist: the candidate
// names, their similarity to the name as written, and the ranked choice.
//
// The similarity rests on the Ratcliff/Obershelp ratio exactly as Python's
// difflib.SequenceMatcher(None, a, b).ratio() computes it (same longest-block
// tie-break, same popularity rule for long texts), over code points, so the
// scores and therefore the suggestions match the reference to the last bit.
// Upper-casing is ASCII only: names that pass the name rule are ASCII, and
// any other letter compares as written.
#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "components/registry/features.h"
#include "datamodel/functions/registry.h"
#include "shared/utf8.h"

namespace tarnwick::registry {

namespace {

// Turns a function name that was not found into a ranked list of near names.
// suggest_similar_function_names gathers the registry's names, their aliases and the local UDFs
// and macros, scores each against the attempted name and keeps the best, with a second, looser
// pass when fewer than two qualify. The score starts from sequence_matcher_ratio, which splits
// both texts around their longest common block again and again, and is then scaled by length,
// prefix, suffix and shared characters. One set of scratch vectors serves a whole ratio, so
// find_longest_match must hand them back zeroed.
struct Block {
  size_t i, j, size;
};

// difflib's find_longest_match for one range, with b2j the positions of
// each non-popular character of b in ascending order.
Block find_longest_match(std::u32string_view a, std::u32string_view b,
                         const std::unordered_map<char32_t, std::vector<size_t>> &b2j, size_t alo, size_t ahi,
                         size_t blo, size_t bhi, std::vector<size_t> &j2len, std::vector<size_t> &newj2len,
                         std::vector<size_t> &touched, std::vector<size_t> &newtouched) {
  // Until a match is found the block is empty at the start of both ranges, so the growing loops
  // below can still extend from there over equal popular characters.
  size_t besti = alo, bestj = blo, bestsize = 0;
  // j2len[j + 1] is the length of the match ending at a[i - 1], b[j].
  for (size_t i = alo; i < ahi; ++i) {
    newtouched.clear();
    auto it = b2j.find(a[i]);
    if (it != b2j.end()) {
      for (size_t j : it->second) {
        if (j < blo) continue;
        if (j >= bhi) break;
        // Row i reads the lengths of row i - 1 and writes its own to newj2len, so a slot just
        // written is not taken for the previous row's. For a = "xab", b = "ab", the row of 'a'
        // stores 1 in slot 1; the row of 'b' reads it and stores 2 in slot 2.
        size_t k = j2len[j] + 1;  // j2len[(j - 1) + 1]
        newj2len[j + 1] = k;
        newtouched.push_back(j + 1);
        // The strict comparison keeps the first of equally long blocks, the earliest in a and then
        // in b. In the example above, i = 2, j = 1, k = 2 give start 1 in a and 0 in b.
        if (k > bestsize) {
          besti = i + 1 - k;
          bestj = j + 1 - k;
          bestsize = k;
        }
      }
    }
    // Resetting just the written slots ties the cost of a row to its matches, not to the length of
    // b. The old row is cleared first, since a slot in both lists must end with the new value.
    for (size_t t : touched) j2len[t] = 0;
    for (size_t t : newtouched) j2len[t] = newj2len[t], newj2len[t] = 0;
    std::swap(touched, newtouched);
  }
  for (size_t t : touched) j2len[t] = 0;
  touched.clear();
  // Popular characters are not junk: the block grows over equal ones.
  while (besti > alo && bestj > blo && a[besti - 1] == b[bestj - 1]) --besti, --bestj, ++bestsize;
  while (besti + bestsize < ahi && bestj + bestsize < bhi && a[besti + bestsize] == b[bestj + bestsize]) ++bestsize;
  return {besti, bestj, bestsize};
}

// Bytes outside a to z stay as they are, which leaves multi-byte UTF-8 sequences whole.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// Without the size check the subtraction would wrap for a suffix longer than the text.
bool ends_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

constexpr std::array<std::string_view, 6> kCommonPrefixes = {"ARRAY_", "LIST_", "STRING_", "JSON_", "EXTERNAL_", "SOURCE_"};
// No entry is the ending of another, so a pair earns at most one suffix bonus; _KEY against _KEYS
// earns none.
constexpr std::array<std::string_view, 5> kCommonSuffixes = {"_END", "_START", "_KEY", "_KEYS", "_POS"};

// The candidate is dropped from the backup pass when a rule holds.
bool semantic_mismatch(std::string_view attempted_upper, std::string_view candidate_upper, size_t attempted_len,
                       size_t candidate_len) {
  auto is_one_of = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), candidate_upper) != names.end();
  };
  if (attempted_upper.find("SLICE") != std::string_view::npos && is_one_of({"REPLACE", "LIKE", "CONCAT"})) return true;
  if (attempted_upper.find("ARRAY") != std::string_view::npos && is_one_of({"REPLACE", "LIKE"})) return true;
  // For a three-letter attempt, candidates of 7 or more characters are dropped and those of 6
  // still pass.
  return attempted_len < 6 && candidate_len > 2 * attempted_len;
}

}  // namespace

double sequence_matcher_ratio(std::u32string_view a, std::u32string_view b) {
  const size_t la = a.size(), lb = b.size();
  if (la + lb == 0) return 1.0;
  std::unordered_map<char32_t, std::vector<size_t>> b2j;
  for (size_t j = 0; j < lb; ++j) b2j[b[j]].push_back(j);
  // With lb = 200, ntest is 3, so a character found four times or more leaves the index and can no
  // longer start a block there.
  if (lb >= 200) {
    const size_t ntest = lb / 100 + 1;
    for (auto it = b2j.begin(); it != b2j.end();) {
      if (it->second.size() > ntest) it = b2j.erase(it);
      else ++it;
    }
  }
  std::vector<size_t> j2len(lb + 1, 0), newj2len(lb + 1, 0), touched, newtouched;
  size_t matches = 0;
  // The ranges still to search, as difflib's own work list (no recursion).
  std::vector<std::array<size_t, 4>> queue = {{0, la, 0, lb}};
  while (!queue.empty()) {
    auto [alo, ahi, blo, bhi] = queue.back();
    queue.pop_back();
    Block m = find_longest_match(a, b, b2j, alo, ahi, blo, bhi, j2len, newj2len, touched, newtouched);
    if (m.size == 0) continue;
    matches += m.size;
    // Matched blocks must keep their order in both texts, so left is searched with left and right
    // with right. A side that is empty in either text can add nothing.
    if (alo < m.i && blo < m.j) queue.push_back({alo, m.i, blo, m.j});
    if (m.i + m.size < ahi && m.j + m.size < bhi) queue.push_back({m.i + m.size, ahi, m.j + m.size, bhi});
  }
  // "ABCD" and "BCDE" share the block "BCD": 2 * 3 / 8 = 0.75.
  return 2.0 * static_cast<double>(matches) / static_cast<double>(la + lb);
}

double calculate_function_similarity_score(std::string_view attempted_name, std::string_view candidate_name) {
  const std::string attempted_upper = ascii_upper(attempted_name), candidate_upper = ascii_upper(candidate_name);
  const std::u32string a = shared::decode_utf8_code_points(attempted_upper);
  const std::u32string c = shared::decode_utf8_code_points(candidate_upper);
  // The attempted name goes first: tie-breaks and the popularity rule treat the two texts
  // differently, so swapping them can change the score.
  double base_ratio = sequence_matcher_ratio(a, c);

  // ASCII upper-casing keeps the number of code points.
  const size_t la = a.size(), lc = c.size();
  const size_t length_diff = la > lc ? la - lc : lc - la, max_length = std::max(la, lc);
  // Lengths 3 and 7 differ by 4 / 7, about 0.57, and are penalised; 3 and 6 give exactly 0.5 and
  // are not.
  if (max_length > 0 && static_cast<double>(length_diff) / static_cast<double>(max_length) > 0.5) base_ratio *= 0.7;

  // Two different listed prefixes cost twice: LIST_ against ARRAY_ gives 0.9 * 0.9 = 0.81.
  for (std::string_view prefix : kCommonPrefixes) {
    bool in_a = starts_with(attempted_upper, prefix), in_c = starts_with(candidate_upper, prefix);
    if (in_a && in_c) base_ratio *= 1.2;
    else if (in_a || in_c) base_ratio *= 0.9;
  }
  for (std::string_view suffix : kCommonSuffixes)
    if (ends_with(attempted_upper, suffix) && ends_with(candidate_upper, suffix)) base_ratio *= 1.1;

  // The overlap is one-way: distinct characters of the attempt that the candidate also has. Four
  // of five is not above 0.8, five of six is.
  std::unordered_set<char32_t> attempted_chars(a.begin(), a.end()), candidate_chars(c.begin(), c.end());
  if (!attempted_chars.empty()) {
    size_t shared_count = 0;
    for (char32_t ch : attempted_chars) shared_count += candidate_chars.contains(ch) ? 1 : 0;
    double char_overlap = static_cast<double>(shared_count) / static_cast<double>(attempted_chars.size());
    if (char_overlap > 0.8) base_ratio *= 1.1;
  }
  return base_ratio > 1.0 ? 1.0 : base_ratio;
}

// The name is compared exactly, case included, with the identifier each POTENTIAL_MACRO_OR_UDF
// feature calls; the second value is set just when the first is true.
std::pair<bool, std::optional<std::string>> is_potential_function_call_error(std::string_view feature_name,
                                                                             const LocalFeatures &local_features) {
  for (const auto &[name, feature] : local_features.all_items()) {
    if (!feature || feature->function != "POTENTIAL_MACRO_OR_UDF") continue;
    ExprPtr function_param = feature->param("function");
    if (!function_param || !function_param->is_identifier()) continue;
    std::string called = function_param->get_value_str();
    if (called == feature_name) return {true, called};
  }
  return {false, std::nullopt};
}

// The set merges a name that is both registered and local, and its order later decides between
// equal scores.
std::vector<std::string> get_all_available_function_names(const LocalFeatures &local_features) {
  std::set<std::string> names;  // byte order of UTF-8 is code-point order
  auto functions = datamodel::get_function_registry().get_all_functions();
  for (const auto &[name, config] : functions) {
    names.insert(name);
    if (config && config->aliases)
      for (const auto &alias : *config->aliases) names.insert(alias);
  }
  for (const auto &[name, feature] : local_features.all_items())
    if (feature && (feature->function == "UDF" || feature->function == "MACRO")) names.insert(name);
  return {names.begin(), names.end()};
}

std::vector<std::string> suggest_similar_function_names(std::string_view attempted_name,
                                                        const LocalFeatures &local_features,
                                                        int64_t max_suggestions) {
  struct Scored {
    double score;
    std::string name;
  };
  std::vector<Scored> scored;
  for (auto &name : get_all_available_function_names(local_features)) {
    // Scored before the next line moves the name away.
    double s = calculate_function_similarity_score(attempted_name, name);
    scored.push_back({s, std::move(name)});
  }
  // The stable sort keeps equal scores in name order, so the result is the same on each run.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored &x, const Scored &y) { return x.score > y.score; });

  // Zero or a negative maximum becomes a limit of 0, which makes both passes add nothing.
  const size_t limit = max_suggestions > 0 ? static_cast<size_t>(max_suggestions) : 0;
  std::vector<std::string> suggestions;
  for (const auto &s : scored) {
    if (s.score >= kMinSimilarityThreshold && suggestions.size() < limit) suggestions.push_back(s.name);
    else if (suggestions.size() >= limit) break;
  }
  // The backup pass takes scores from kBackupThreshold up to, but not including,
  // kMinSimilarityThreshold, so its names follow the stronger ones and the list stays ranked.
  if (suggestions.size() < 2) {
    const std::string attempted_upper = ascii_upper(attempted_name);
    const size_t attempted_len = shared::decode_utf8_code_points(attempted_upper).size();
    for (const auto &s : scored) {
      if (s.score < kBackupThreshold || s.score >= kMinSimilarityThreshold || suggestions.size() >= limit) continue;
      if (std::find(suggestions.begin(), suggestions.end(), s.name) != suggestions.end()) continue;
      const std::string candidate_upper = ascii_upper(s.name);
      if (semantic_mismatch(attempted_upper, candidate_upper, attempted_len,
                            shared::decode_utf8_code_points(candidate_upper).size()))
        continue;
      suggestions.push_back(s.name);
    }
  }
  return suggestions;
}

std::vector<std::string> suggest_similar_types() {
  return {"BIGINT", "DOUBLE", "VARCHAR", "BOOLEAN", "TIMESTAMP", "DATE", "ARRAY(BIGINT)"};
}

}  // namespace tarnwick::registry
