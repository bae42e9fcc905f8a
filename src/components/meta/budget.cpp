// The pre-processor's work budget.
#include "components/meta/budget.h"

#include <string>

#include "components/meta/error_codes.h"
#include "datamodel/misc/models.h"
#include "shared/exceptions.h"

namespace tarnwick::meta {

namespace {

struct Meter {
  size_t budget = 0;
  size_t used = 0;
  bool spent = false;
};
thread_local Meter *t_meter = nullptr;

// Starts of the @-tokens (the words the scanner accepts, then an opening
// parenthesis after optional white space), in order.
std::vector<size_t> token_starts(TextView text, size_t limit) {
  static constexpr std::string_view kWords[] = {"ECHO", "echo", "LITERAL", "literal"};
  std::vector<size_t> out;
  for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
    if (text[i] != U'@') continue;
    for (std::string_view word : kWords) {
      if (!matches_word(text, i + 1, word)) continue;
      const size_t after = skip_spaces(text, i + 1 + word.size());
      if (after < text.size() && text[after] == U'(') out.push_back(i);
      break;
    }
  }
  return out;
}

// Where a spent budget is reported: the first of the first few @-tokens
// whose parentheses hold the next one, else the first @-token, else the
// start of the text.
size_t blamed_position(TextView text) {
  constexpr size_t kLooked = 16;
  const std::vector<size_t> starts = token_starts(text, kLooked + 1);
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    const size_t open = text.find(U'(', starts[k]);
    const int64_t close = find_matching_parentheses(text, static_cast<int64_t>(open));
    if (close == -1 || starts[k + 1] < static_cast<size_t>(close)) return starts[k];
  }
  return starts.empty() ? 0 : starts.front();
}

}  // namespace

shared::Value location_at(TextView text, size_t position) {
  int64_t line = 1, column = 0;
  for (size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == U'\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return shared::Value::list({shared::Value(std::make_shared<datamodel::Location>(line, column))});
}

void spend_expansion_units(size_t units) {
  Meter *m = t_meter;
  if (m == nullptr) return;
  m->used += units;
  if (m->used <= m->budget) return;
  m->spent = true;
  throw shared::UserException(codes::kTooComplex, kTooComplexMessage);
}

ExpansionScope::ExpansionScope(size_t budget) : owner_(t_meter == nullptr) {
  if (owner_) t_meter = new Meter{budget};
}

ExpansionScope::~ExpansionScope() {
  if (!owner_) return;
  delete t_meter;
  t_meter = nullptr;
}

bool ExpansionScope::spent_here() const { return owner_ && t_meter->spent; }

void ExpansionScope::raise_located(TextView text) const {
  throw shared::UserException(codes::kTooComplex, kTooComplexMessage, location_at(text, blamed_position(text)));
}

}  // namespace tarnwick::meta
