// The dialects that write the array layers of a query inside a transform:
// each has its own text (TRINO with lambdas over arrays, DUCKDB with list
// functions and ordinality-ordered sub-queries); the others are refused
// before any layer is written.
#pragma once

#include "components/translator/error_codes.h"
#include "components/translator/inference/error_codes.h"
#include "shared/enum_base.h"
#include "shared/enums.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query_sql {

inline const shared::TemplateCompiled &array_form_template(shared::LanguageEnum language,
                                                           const shared::TemplateCompiled &trino,
                                                           const shared::TemplateCompiled &duckdb) {
  switch (language) {
    case shared::LanguageEnum::TRINO: return trino;
    case shared::LanguageEnum::DUCKDB: return duckdb;
    default:
      throw shared::UserException(inference::codes::kTransformNotImplemented,
                                  "TRANSFORM_L is not implemented for ctx.language=" + shared::enum_repr(language));
  }
}

}  // namespace tarnwick::translator::query_sql
