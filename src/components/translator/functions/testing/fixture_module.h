// A declaration module for tests only: never in the library's module list.
// Its records cover every kind of template entry (a dialect's own text, the
// generic text, None, NOT_SUPPORTED, no entry, a "[***" placeholder), an
// operator record with its function twin, an alias, a formatter reference,
// the render-context names and the library-wide template globals, so that
// the instruments (render fixture, support matrix, example inventory) can be
// checked against records whose every answer is known.
#pragma once

namespace tarnwick::translator::functions::testing {

// Registers the records below into the process-wide registry (once per
// process: a second call raises FUNCTION-ALREADY-REGISTERED).
void register_fixture_functions();

inline constexpr const char *kFixtureOperator = "FIXTURE_PAIR_OP";
inline constexpr const char *kFixtureAlias = "FIXTURE_SUM";

}  // namespace tarnwick::translator::functions::testing
