// One lock for every use of the generated recognizer.
//
// The runtime keeps its deserialised ATNs, DFA states and prediction-context
// caches in process-wide data shared by every lexer and parser, and does not
// lock them: two parses at once, through any entry (native node records, the
// host-side driver, the direct parse, the statement tree), can corrupt them.
// Every parse holds this lock for its whole duration. It is recursive so
// that an entry may call another while holding it.
#pragma once

#include <mutex>

namespace tarnwick::native {

std::recursive_mutex &recognizer_mutex();

}  // namespace tarnwick::native
