// Display orders of the function reference pages, taken from the function
// and operator declarations: (position of the declaration's category in the
// category display list, display order of its documentation record).
//
// The lookup cache is built once per process, on the first lookup (from any
// thread), and published whole; a failed build leaves an empty cache and
// one warning, and is not retried.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/registry/docs/doc_entry.h"

namespace tarnwick::registry::docs {

using RegistryOrder = std::pair<int64_t, int64_t>;

// `display_order` unchanged, unless it is empty and `clean_path` lies in the
// function reference subtree: then the registry order of the folder two
// levels below "all_functions", when one is known.
DisplayOrder resolve_display_order_for_all_functions(std::string_view clean_path, const DisplayOrder &display_order);

// The registry order cached for a lower-case name.
std::optional<RegistryOrder> get_registry_display_order(std::string_view name_lower);

// One declaration as the cache sees it.
struct OrderSourceItem {
  std::string name;
  std::optional<std::string> display_name;  // operators only
  RegistryOrder order;
};
struct OrderSource {
  std::vector<OrderSourceItem> functions;
  std::vector<OrderSourceItem> operators;
};
// Where the cache is built from: by default the function registry in force
// and the global operators. Tests swap in a small fake (which may throw) and
// reset the cache; neither call may overlap a lookup.
using OrderSourceFn = std::function<OrderSource()>;
void set_registry_order_source_for_tests(OrderSourceFn source);
void reset_registry_display_order_cache_for_tests();
// How many times the cache has been built since the last reset.
int registry_display_order_cache_builds();

}  // namespace tarnwick::registry::docs
