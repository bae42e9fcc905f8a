// The refusal of a layer whose kind has no writer: the query is not written
// rather than written with a placeholder in place of the layer's SELECT.
#include "components/translator/error_codes.h"
#include "components/translator/query_sql/writers.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::query_sql {

void query_error(const JinjaParams &params) {
  const std::string kind = params.stage ? shared::enum_str(params.stage->cte_type) : std::string("None");
  throw shared::ApplicationException(codes::kCteTypeWithoutWriter, "No SQL writer is registered for " + kind +
                                                                       " (layer " + std::to_string(params.layer()) + ").");
}

}  // namespace tarnwick::translator::query_sql
