// Small builders that every library module uses to write its records:
// a template text, and the documentation of a function with one signature.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

inline datamodel::TemplateEntry text(std::string t) { return datamodel::TemplateEntry::Text(std::move(t)); }

// The documentation of a function with one documented signature.
inline datamodel::FunctionDocPtr doc(const char *description, int64_t order, std::vector<datamodel::DocParam> params,
                                     datamodel::DocReturn ret, const char *notes, std::set<datamodel::Tag> tags = {}) {
  return datamodel::FunctionDoc::create(
      {.description = description,
       .display_order = order,
       .tags = std::move(tags),
       .signatures = {datamodel::DocSignature{.parameters = std::move(params), .return_type = std::move(ret)}},
       .notes = notes});
}

}  // namespace tarnwick::translator::functions
