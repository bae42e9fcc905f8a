// Entry ids of the documentation registry.
#include "components/registry/docs/doc_entry.h"

namespace tarnwick::registry::docs {

// Derives the id of an entry from its stored name and its category.
std::string extract_id_from_name(std::string_view name, std::string_view category) {
  if (category != kCodeSampleCategory) return std::string(name);
  const size_t hash = name.find('#');
  if (hash == std::string_view::npos) return std::string(name);
  std::string_view rest = name.substr(hash + 1);
  // For "a.slt#001.sum", rest is "001.sum" and the id is "sum".
  return rest.size() < 4 ? std::string() : std::string(rest.substr(4));
}

}  // namespace tarnwick::registry::docs
