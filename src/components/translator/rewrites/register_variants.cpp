// Hub operations of the VARIANT, macro, UDF and prepared-statement rewrites.
#include "components/translator/rewrites/register.h"
#include "components/translator/rewrites/rewrite_variant_calls.h"
#include "components/translator/rewrites/rewrite_variants.h"

namespace tarnwick::translator::rewrites {

// Registers each rewrite of the table under its name as a hub operation that changes the set in
// place and returns a null Value. A further rewrite with the same signature needs only a new row.
void register_variant_rewrites_component() {
  using datamodel::LocalFeatures;
  using Rewrite = void (*)(LocalFeatures &);
  static constexpr std::pair<const char *, Rewrite> kRewrites[] = {
      {"rewrite_prepared_statements", &rewrite_prepared_statements},
      {"rewrite_macros", &rewrite_macros},
      {"rewrite_udfs", &rewrite_udfs},
      {"rewrite_variants", &rewrite_variants},
  };
  // The capture copies the function pointer into the handler, which is kept after this loop and
  // its binding have ended.
  for (const auto &[operation, rewrite] : kRewrites)
    datamodel::register_local_features_operation(operation, [rewrite = rewrite](LocalFeatures &set, const shared::CallArgs &) {
      rewrite(set);
      return shared::Value();
    });
}

}  // namespace tarnwick::translator::rewrites
