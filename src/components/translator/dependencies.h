// Dependency analysis: which features a feature reads. Directly, by the rule
// that its defining function imposes on its parameters; transitively among
// the explicit features of a query; and the upstream closure of a list of
// features or the features downstream of changed ones.
//
// Results are new lists and maps that the caller owns. Their order is fixed
// (layer planning reads it and the SQL text must not change from run to
// run): names in order of first appearance, closure entries in order of
// first visit, upstream names in the order they are found, downstream names
// in the order they are reached.
//
// `follow_feature_literals` says whether a literal that denotes a feature
// counts as a dependency on it. The operations that take it as
// std::optional refuse nullopt with ApplicationException
// "FOLLOW-FEATURE-LITERALS-NOT-SET" before they look anything up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/translator/dependencies_error_codes.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::translator {

using datamodel::ExprPtr;
using datamodel::FeatureDependencyList;
using datamodel::FeatureName;
using datamodel::LocalFeatures;

// The feature names `expr` reads, in pre-order, repeats kept: identifiers,
// feature literals when `follow_feature_literals`, and everything inside
// arrays and rows at any depth (walked with an explicit stack).
std::vector<FeatureName> extract_dependencies_from_expr(const ExprPtr &expr, const LocalFeatures &local_features,
                                                        bool follow_feature_literals);

// The names the feature's parameters read (without the feature itself),
// then its entry of `additional_dependencies`, each name once.
std::vector<FeatureName> compute_direct_dependencies_generic(const FeatureName &feature_name,
                                                             const LocalFeatures &local_features,
                                                             const FeatureDependencyList *additional_dependencies,
                                                             std::optional<bool> follow_feature_literals);

// The direct dependencies of one feature by the rule of its function. For a
// function that is no registered language function, the function name is
// recorded as the feature's additional dependency: in the caller's map when
// it is non-empty (the caller sees the entry), else in a private one.
// Without additional dependencies, a list kept by the set's open
// DependencyMemoScope (below) is answered when there is one.
std::vector<FeatureName> compute_direct_dependencies(const FeatureName &feature_name,
                                                     const LocalFeatures &local_features,
                                                     FeatureDependencyList *additional_dependencies,
                                                     std::optional<bool> follow_feature_literals);

// Direct dependencies kept for one set while a scope is open on it (one
// SELECT's plannings and the rewrites between them): each feature's list,
// as compute_direct_dependencies answers it without additional
// dependencies, is made once and answered again while the feature reads as
// it did. A feature reads as it did when the set still gives the same
// object under that name with the same function text and the same
// parameters (names and expression objects, and for an AGGREGATE the
// expression objects of each inline feature), and the request's functions
// are those the list was made with. The rewrites change a feature by
// replacing it in the set, or by giving it a new function or new parameter
// expressions, all of which are seen; an expression changed where it
// stands is not, which is why the scope ends with the plannings it serves.
// Scopes nest: an inner scope on a set that has one uses the outer one.
//
// A scope may leave its lists without feature literals followed, at its
// end, to the next scope that takes them: a set copied from the one the
// lists were made for holds the same records, whose lists are answered
// again (the same checks apply), and any other record's list is made.
class DependencyMemoScope {
 public:
  enum class Lists { kOwn, kTakeLeft };
  explicit DependencyMemoScope(const LocalFeatures &set, Lists lists = Lists::kOwn);
  ~DependencyMemoScope();
  // The scope, when it opened the set's memo, leaves its lists at its end
  // (replacing what an earlier scope left and no scope took).
  void leave_lists();
  // The lists serve the set's next planning (prepare_query) and nothing
  // after it: what follows (the SQL writer) may change expressions where
  // they stand.
  void end_after_next_planning();
  // Called by that planning when it is done.
  static void planning_done(const LocalFeatures &set);
  // Whether the set's open scope serves one more planning only: that
  // planning is the last of its SELECT, and nothing asks for its plan again.
  static bool last_planning(const LocalFeatures &set);
  DependencyMemoScope(const DependencyMemoScope &) = delete;
  DependencyMemoScope &operator=(const DependencyMemoScope &) = delete;

 private:
  const LocalFeatures &set_;
  bool opened_ = false;
  bool leave_ = false;
};

// The direct dependencies of one feature without additional dependencies:
// from the memo of the set's open scope, else computed into `scratch`. The
// list answered stays valid until the next question about the same set.
const std::vector<FeatureName> &direct_dependencies_kept(const FeatureName &feature_name,
                                                         const LocalFeatures &local_features,
                                                         bool follow_feature_literals,
                                                         std::vector<FeatureName> &scratch);

// The lists of the set's open scope by integer id, for walks that meet
// each name many times: every name met has an id for the scope's life
// (name(id) gives it back), and a list answered holds the ids of its
// names. Empty (no scope) when the set has no open scope. A list stays
// valid until the same id is asked for again.
class KeptDependencies {
 public:
  static KeptDependencies of(const LocalFeatures &set);
  explicit operator bool() const { return memo_ != nullptr; }
  uint32_t id(std::string_view name);
  // The id of a name met so far, or nullptr (valid until an id is given).
  const uint32_t *find(std::string_view name) const;
  const std::string &name(uint32_t id) const;
  // Ids given so far: each is below this.
  uint32_t size() const;
  // Holds the names of the ids where they stand, past the scope's end.
  std::shared_ptr<const void> names_holder() const;
  struct List {
    const std::vector<uint32_t> &ids;
    // When the list was made, on a count of the lists every scope of the
    // thread made: a list made at or before a count read earlier was not
    // made again since (its feature reads as it did then).
    uint64_t made_at = 0;
  };
  List list(uint32_t id, bool follow_feature_literals);
  // The record the set holds under the id's name, when it is the one the
  // id's list (of that flag) was made from; else nullptr. What the set
  // gives under the name, without looking the name up.
  const datamodel::Feature *held(uint32_t id, bool follow_feature_literals) const;
  // Where the set holds that record (the place of the id's name in its
  // map) under the same terms, or size_t(-1) when held() gives nullptr.
  size_t held_place(uint32_t id, bool follow_feature_literals) const;
  static uint64_t lists_made_so_far();

 private:
  void *memo_ = nullptr;
};

struct RecursiveDependencies {
  // Each explicit node to the explicit nodes it reaches (order of first visit).
  FeatureDependencyList dependencies_recursive;
  // Each explicit node to its direct dependencies, unfiltered.
  FeatureDependencyList full_direct_deps;
};

RecursiveDependencies compute_recursive_dependencies(const std::vector<FeatureName> &explicit_nodes,
                                                     const LocalFeatures &local_features,
                                                     FeatureDependencyList *additional_dependencies,
                                                     std::optional<bool> follow_feature_literals,
                                                     const FeatureDependencyList *precomputed_direct_deps = nullptr);

// A list of names that several entries of a map hold at once.
using SharedNames = std::shared_ptr<const std::vector<FeatureName>>;
using SharedDependencyList = datamodel::OrderedMap<SharedNames>;

// The same closure with the lists shared: nodes whose direct dependencies
// among the explicit nodes are the same list reach the same names in the
// same order, so they get one list, walked once. Many features over one
// wide node (the extractions of one aggregate) would otherwise make the
// closure quadratic in the number of features.
struct SharedRecursiveDependencies {
  SharedDependencyList dependencies_recursive;
  FeatureDependencyList full_direct_deps;
};
SharedRecursiveDependencies compute_recursive_dependencies_shared(
    const std::vector<FeatureName> &explicit_nodes, const LocalFeatures &local_features,
    FeatureDependencyList *additional_dependencies, std::optional<bool> follow_feature_literals,
    const FeatureDependencyList *precomputed_direct_deps = nullptr);

// Every entry with a list of its own.
FeatureDependencyList expand_shared_dependencies(const SharedDependencyList &shared);

// Every feature the nodes read, directly or not, in the order found. Loads
// each visited node's dependencies into the set (load_features for the
// names it lacks, then the unnamed features, then the local functions when
// the set changed since they were last looked at) while the set's refresh
// is suppressed; the flag is restored on every exit. Null entries of
// `nodes` are dropped; other non-text or empty entries raise
// "NODE-NOT-STRING-OR-EMPTY".
std::vector<FeatureName> get_upstream_dependencies(const shared::ValueList &nodes, LocalFeatures &local_features,
                                                   FeatureDependencyList *additional_dependencies,
                                                   std::optional<bool> follow_feature_literals);
std::vector<FeatureName> get_upstream_dependencies(const std::vector<FeatureName> &nodes,
                                                   LocalFeatures &local_features,
                                                   FeatureDependencyList *additional_dependencies,
                                                   std::optional<bool> follow_feature_literals);

// The names of get_upstream_dependencies (same walk, loads and refusals)
// as views: of the names table of the set's open scope when the walk reads
// its lists (no copy of a name made), else of copies; `holder` keeps them
// where they stand.
struct UpstreamNames {
  std::vector<const FeatureName *> names;
  std::shared_ptr<const void> holder;
  // When the views are of the scope's table: each name's id there (see
  // KeptDependencies, whose names_holder() is then `holder`).
  std::vector<uint32_t> ids;
};
UpstreamNames get_upstream_dependency_views(const std::vector<FeatureName> &nodes, LocalFeatures &local_features,
                                            FeatureDependencyList *additional_dependencies,
                                            std::optional<bool> follow_feature_literals);

// The walk of get_upstream_dependencies without extra dependencies or
// feature literals, for what it loads into the set: the same checks,
// refusals and loads, and no list of the names found.
void load_upstream_dependencies(const std::vector<FeatureName> &nodes, LocalFeatures &local_features);

// The nodes and every feature of the set that reads one of them through its
// parameter expressions, directly or not; insertion order, no repeats.
std::vector<FeatureName> get_downstream_features(const std::vector<FeatureName> &nodes,
                                                 const LocalFeatures &local_features,
                                                 bool follow_feature_literals = true);

}  // namespace tarnwick::translator
