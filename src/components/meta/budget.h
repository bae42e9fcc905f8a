// The pre-processor's work budget. Constants are evaluated by a nested
// request whose own text is run through the pre-processor again, so an
// @-token nested in another is scanned once per level of nesting and the
// constants query of each level repeats the text of the level below: a few
// hundred bytes of nested tokens can ask for gigabytes. Work is therefore
// counted, in units that depend on the text only (code points of token
// contents scanned and of constants queries written), over the outermost
// pre-processor call of a thread and every nested request it starts. Past
// the budget the outermost call fails with UserException "META-TOO-COMPLEX",
// located at the first @-token that holds another (or the first @-token).
#pragma once

#include <cstddef>
#include <string_view>

#include "components/meta/scanners.h"
#include "shared/value.h"

namespace tarnwick::meta {

// Units one outermost pre-processor call may spend: four times the largest
// text the parser accepts, in code points (a text made of un-nested tokens
// spends about five units per code point of their contents; nesting
// multiplies that by the depth at every level).
inline constexpr size_t kExpansionBudget = size_t{4} << 20;

inline constexpr const char *kTooComplexMessage =
    "the @-tokens of the text expand too far to evaluate: simplify their nesting";

// Counts `units` against the budget of the calling thread's outermost
// pre-processor call; past the budget raises UserException
// "META-TOO-COMPLEX" (unlocated: the outermost call locates it). Counts
// nothing outside a pre-processor call.
void spend_expansion_units(size_t units);

// The location (line from 1, column from 0) of code point `position` of
// the pre-processed text, as the errors of the pre-processor carry it.
shared::Value location_at(TextView text, size_t position);

// Installs the budget for the outermost pre-processor call of the thread
// (nested calls share it). `budget` is there for tests.
class ExpansionScope {
 public:
  explicit ExpansionScope(size_t budget = kExpansionBudget);
  ~ExpansionScope();
  ExpansionScope(const ExpansionScope &) = delete;
  ExpansionScope &operator=(const ExpansionScope &) = delete;

  // Whether this scope installed the budget and it has been spent.
  bool spent_here() const;
  // The located error of a spent budget, for the text the outermost call
  // scanned (whatever error the spending surfaced as on its way up).
  [[noreturn]] void raise_located(TextView text) const;

 private:
  bool owner_;
};

}  // namespace tarnwick::meta
