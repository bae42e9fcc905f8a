// Registry display orders of the function reference pages.
#include "components/registry/docs/display_order.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "components/registry/docs/text_rules.h"
#include "datamodel/functions/ordering.h"
#include "datamodel/functions/registry.h"
#include "shared/logging.h"
#include "shared/unicode_tables.h"

namespace tarnwick::registry::docs {

namespace {

// Gives pages without a display order of their own the order declared for the function or operator
// they describe. A page path leads to a folder name, which is looked up in a map that is built
// once from an order source and only read after that. The map and its once-flag are replaced
// together, so a reset installs a new state object rather than emptying the old one.
const shared::log::Logger &logger() {
  static const auto &l = shared::log::get_logger("components.registry.docs");
  return l;
}

OrderSource default_order_source() {
  OrderSource source;
  for (const auto &[name, config] : datamodel::get_function_registry().get_all_functions()) {
    source.functions.push_back(
        {name, std::nullopt,
         {datamodel::get_member_display_order(config->category), config->doc ? config->doc->display_order : 0}});
  }
  // An operator also carries its display name, which build_map turns into a second key for the
  // same order. A declaration without a doc record gets 0 as its second number.
  for (const auto &[name, config] : datamodel::get_global_function_registry().operators()) {
    source.operators.push_back(
        {name, config->display_name,
         {datamodel::get_member_display_order(config->category), config->doc ? config->doc->display_order : 0}});
  }
  return source;
}

using OrderMap = std::unordered_map<std::string, RegistryOrder>;

struct CacheState {
  std::once_flag once;
  std::shared_ptr<const OrderMap> map;
};

struct CacheHolder {
  std::mutex mutex;
  std::shared_ptr<CacheState> state = std::make_shared<CacheState>();
  OrderSourceFn source = default_order_source;
  std::atomic<int> builds{0};
};

CacheHolder &holder() {
  static CacheHolder h;
  return h;
}

std::shared_ptr<const OrderMap> build_map(const OrderSourceFn &source) {
  auto map = std::make_shared<OrderMap>();
  try {
    const OrderSource items = source();
    for (const auto &fn : items.functions) (*map)[shared::unicode::lower(fn.name)] = fn.order;
    // Runs after the functions, so an operator replaces a function that has the same lower-case
    // name.
    for (const auto &op : items.operators) {
      const std::string key = shared::unicode::lower(op.name);
      (*map)[key] = op.order;
      const std::string display =
          shared::unicode::lower(op.display_name && !op.display_name->empty() ? *op.display_name : op.name);
      if (display != key) (*map)[display] = op.order;
    }
  } catch (const std::exception &e) {
    logger().warning("Could not build registry display order cache", {{"error", shared::Value(std::string(e.what()))}});
    // Drops whatever was filled in before the exception. Returning normally matters to cache():
    // had the exception left call_once, the next lookup would build again.
    return std::make_shared<const OrderMap>();
  }
  return map;
}

const OrderMap &cache() {
  auto &h = holder();
  std::shared_ptr<CacheState> state;
  OrderSourceFn source;
  {
    // The lock covers only the two copies. The build runs outside it, and threads that arrive
    // meanwhile wait in call_once.
    std::lock_guard lock(h.mutex);
    state = h.state;
    source = h.source;
  }
  std::call_once(state->once, [&] {
    state->map = build_map(source);
    h.builds.fetch_add(1);
  });
  return *state->map;  // `state` stays alive in the holder until a test reset
}

}  // namespace

std::optional<RegistryOrder> get_registry_display_order(std::string_view name_lower) {
  const OrderMap &map = cache();
  auto it = map.find(std::string(name_lower));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

DisplayOrder resolve_display_order_for_all_functions(std::string_view clean_path, const DisplayOrder &display_order) {
  if (!display_order.empty()) return display_order;
  if (clean_path.find(kGeneratedKeepSubtree) == std::string_view::npos) return display_order;
  const auto parts = split_path_parts(clean_path);
  size_t af = 0;
  while (af < parts.size() && parts[af] != "all_functions") ++af;
  // Also catches a path without that folder, since af then equals parts.size(). With the parts x,
  // all_functions, text, upper, +page.md, af is 1 and parts[3], "upper", is looked up.
  if (af + 2 >= parts.size()) return display_order;
  if (auto order = get_registry_display_order(parts[af + 2])) return DisplayOrder{order->first, order->second};
  return display_order;
}

// An empty function restores the default source. A map already built stays in use until the cache
// is reset.
void set_registry_order_source_for_tests(OrderSourceFn source) {
  std::lock_guard lock(holder().mutex);
  holder().source = source ? std::move(source) : OrderSourceFn(default_order_source);
}

void reset_registry_display_order_cache_for_tests() {
  std::lock_guard lock(holder().mutex);
  // A once_flag cannot be rearmed, so a fresh state is what makes the next lookup build again.
  holder().state = std::make_shared<CacheState>();
  holder().builds = 0;
}

int registry_display_order_cache_builds() { return holder().builds.load(); }

}  // namespace tarnwick::registry::docs
