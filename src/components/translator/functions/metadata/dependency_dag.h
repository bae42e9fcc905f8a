// The dependency map of a registered feature as the DAG functions write it
// into SQL (metadata/dependency_dag.cpp).
#pragma once

#include <string>

namespace tarnwick::translator::functions {

// The dependency map of the registered feature that `feature_ref` names
// (enclosing quotes of an SQL literal are removed first), as compact JSON
// ("{"A": 1, "B": 2}", map order kept, non-ASCII escaped) with every single
// quote doubled, ready to stand between the quotes of an SQL literal.
// Only the request's registry store is searched; its lookup errors pass
// through. A feature without a map raises UserException
// "FEATURE-HAS-NO-DEPENDENCIES".
std::string get_dependencies_of(const std::string &feature_ref);

}  // namespace tarnwick::translator::functions
