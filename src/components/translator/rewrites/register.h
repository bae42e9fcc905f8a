// Binds the feature-graph rewrites to the local-features hub: each rewrite
// is the hub operation of its own name and runs on the set itself.
#pragma once

namespace tarnwick::translator::rewrites {

void register_feature_rewrites_component();
// The VARIANT, macro, UDF and prepared-statement rewrites (per-query steps
// 7 to 10).
void register_variant_rewrites_component();

}  // namespace tarnwick::translator::rewrites
