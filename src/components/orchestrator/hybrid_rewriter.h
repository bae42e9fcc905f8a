// Hybrid SQL rewriter: finds the Corvex islands inside SQL text, written
// CORVEX( ... ) or CORVEX /* ... */, and replaces each by "(" + the text a
// caller-supplied translator returns for it + ")". Nested parenthesised
// islands are translated first, so an outer island's content already holds
// their replacements; comment islands follow, left to right.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwick::orchestrator {

class HybridSQLRewriter {
 public:
  // Called with an island's content and its 1-based index within one call.
  using Translator = std::function<std::string(const std::string &content, int64_t index)>;
  using Callback = std::function<std::string(const std::string &content)>;

  // Islands nested deeper than this are refused with a located UserException.
  static constexpr int kMaxNesting = 200;

  bool is_hybrid(std::string_view query);
  std::string rewrite(std::string_view query, Translator translator);

  // Islands handled by the current or the last call.
  int64_t count() const { return count_; }

  // The two passes, reachable on their own.
  std::string apply(std::string_view query, const Callback &callback) const;
  std::string replace_parenthesised(std::string_view query, const Callback &callback) const;
  std::string replace_comment_islands(std::string_view query, const Callback &callback) const;

 private:
  int64_t count_ = 0;
  Translator translator_;
};

}  // namespace tarnwick::orchestrator
