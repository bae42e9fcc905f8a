// The service table, its fixed registration list and the scoped override.
#include "components/orchestrator/services.h"

#include <atomic>
#include <mutex>

#include "components/actions/register.h"
#include "components/actions/show_entities.h"
#include "components/actions/wenvold.h"
#include "components/meta/meta.h"
#include "components/orchestrator/error_codes.h"
#include "components/orchestrator/request_entry.h"
#include "components/registry/dunvell/registry_store.h"
#include "components/registry/features.h"
#include "components/translator/antlr/entry.h"
#include "components/translator/core/planning.h"
#include "components/translator/fetch.h"
#include "components/translator/inference/driver.h"
#include "components/translator/inference/rules_scalar.h"
#include "components/translator/inference/rules_composite.h"
#include "components/translator/query/register.h"
#include "components/translator/query_sql/transforms.h"
#include "components/translator/rewrites/register.h"
#include "shared/exceptions.h"

namespace tarnwick::orchestrator {

namespace {

using RegistrationFn = void (*)();

// One row of the registration list. A component name may stand in several rows, as type inference
// does with three, because a component can bind its slots from more than one function.
struct ComponentRegistration {
  const char *component;
  RegistrationFn register_component;
};

// Components bind their slots here, in this order; a new component adds
// its one line.
const std::vector<ComponentRegistration> &component_registrations() {
  // Binding a slot again replaces its earlier function, so if two rows bind the same slot, the
  // later row wins.
  static const std::vector<ComponentRegistration> kComponents = {
      {component::kRequestEntry, &register_request_entry_component},
      {component::kPreprocessor, &meta::register_metaprogramming_component},
      {component::kExtraction, &translator::antlr::register_feature_extraction_component},
      {component::kLookup, &registry::register_feature_lookup_component},
      {component::kExtraction, &translator::register_layer_planning_component},
      {component::kSqlWriterQuery, &translator::query::register_sql_writer_query_component},
      {component::kTranslationPipeline, &translator::register_translation_pipeline_component},
      {component::kTypeInference, &translator::inference::register_type_inference_component},
      {component::kSqlWriterTransforms, &translator::query_sql::register_sql_writer_transforms_component},
      {component::kTypeInference, &translator::inference::register_scalar_inference_rules},
      {component::kTypeInference, &translator::inference::register_composite_inference_rules},
      {component::kRewrites, &translator::rewrites::register_feature_rewrites_component},
      {component::kActions, &actions::register_statement_actions_component},
      {component::kVariantRewrites, &translator::rewrites::register_variant_rewrites_component},
      {component::kShowCatalogue, &actions::register_show_catalogue_component},
      {component::kDefinitionChanges, &actions::register_definition_changes_component},
      {component::kRegistryStore, &registry::register_registry_store_component},
  };
  return kComponents;
}

// Built on first use, so it does not depend on the order in which static objects of other source
// files are set up. Its slots start named but unbound.
EngineServices &base_table() {
  static EngineServices table;
  return table;
}

std::atomic<const EngineServices *> &active_table() {
  static std::atomic<const EngineServices *> active{&base_table()};
  return active;
}

}  // namespace

// For slot "describe" the text reads "describe is provided by the statement actions component,
// which is not registered".
void raise_component_not_registered(std::string_view slot, std::string_view component) {
  throw shared::ApplicationException(codes::kComponentNotRegistered,
                                     std::string(slot) + " is provided by the " + std::string(component) +
                                         " component, which is not registered");
}

// This is the base table even while an override is active, so a slot bound here then does not
// reach the override's copy.
EngineServices &registration_table() { return base_table(); }

void register_engine_components() {
  static std::once_flag once;
  // Concurrent first callers wait here until the list is done. If a registration throws, the next
  // call runs the list again from its start. A registration function must not call services(),
  // which would enter this same flag again.
  std::call_once(once, [] {
    for (const auto &c : component_registrations()) c.register_component();
  });
}

const EngineServices &services() {
  register_engine_components();
  // The acquire load pairs with the release store of an override, so another thread sees the
  // copied table complete. Do not keep the returned reference beyond the life of that override.
  return *active_table().load(std::memory_order_acquire);
}

// Calling services() first makes the copy start with the registered slots bound.
ServicesOverride::ServicesOverride()
    : table_(std::make_unique<EngineServices>(services())), previous_(active_table().load()) {
  active_table().store(table_.get(), std::memory_order_release);
}

// The pointer is put back before table_ is freed. Nested overrides must end in reverse order, or
// previous_ could name a table already gone.
ServicesOverride::~ServicesOverride() { active_table().store(previous_, std::memory_order_release); }

// Assigns in place, so the active pointer stays valid and each slot keeps its name for the error.
void ServicesOverride::clear_all() { *table_ = EngineServices{}; }

}  // namespace tarnwick::orchestrator
