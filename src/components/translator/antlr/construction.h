// Feature construction: the feature values of a request's statements turned
// into the name and expression of every parse id and the request's local
// feature set. Phases, in order: names (generated, then the written or
// absolute names, then the AS names of expressions), the entity map of type
// literals, the expressions of identifiers and literals, identifiers of
// their names for everything else, user functions, the definition records
// of calls (nested-query fields, grouping of their aggregates, EXTEND
// defaults, reported as "local_feature_definition_dicts"), and the local
// feature set (calls, selected literals, AS names).
#pragma once

#include <unordered_set>

#include <memory>
#include <string>
#include <vector>

#include "components/parser/compact_lists.h"
#include "components/translator/tamrel.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/ordered_map.h"
#include "shared/value.h"

namespace tarnwick::translator::antlr {

using shared::Value;
using shared::ValueMap;

// The name a long list's item is given unless another holds it already:
// UNNAMED_FEATURE_ and the first six characters of its key past "ID_", or
// (`full`) all of them.
std::string item_feature_name(std::string_view key, bool full);

// The entries of long lists' items in the two lookups, held apart from
// the tables: their names (each one of its item_feature_names), as runs of
// their lists' records and which form each item's name has, and their
// expressions, by the items' order. A run of names stands in the names
// table's order after `before` of its entries, a run of expressions in the
// expressions table's likewise. Holds the records it names.
class ListItemEntries {
 public:
  struct Run {
    const parser::CompactRecords *records;
    uint32_t first, count;  // the run's items are records first..first+count-1
    uint32_t before;        // the names table's entries before the run
  };
  struct ExprRun {
    uint32_t first, count;  // the items' places in the items' order
    uint32_t before;        // the expressions table's entries before the run
  };
  ListItemEntries() = default;
  ListItemEntries(const ListItemEntries &) = delete;
  ListItemEntries &operator=(const ListItemEntries &) = delete;
  ListItemEntries(ListItemEntries &&other) noexcept { *this = std::move(other); }
  ListItemEntries &operator=(ListItemEntries &&other) noexcept;
  ~ListItemEntries() { release(); }

  // Appends item `index` of `records`, standing after `before` names, its
  // name of the `full` form.
  void add(const parser::CompactRecords *records, uint32_t index, uint32_t before, bool full);
  // Appends the next item's expression, standing after `before` expressions.
  void add_expr(datamodel::ExprPtr expr, uint32_t before);
  const std::vector<Run> &runs() const { return runs_; }
  const std::vector<ExprRun> &expr_runs() const { return expr_runs_; }
  const datamodel::ExprPtr &expr(size_t item) const { return exprs_[item]; }
  bool empty() const { return runs_.empty(); }
  size_t size() const { return full_.size(); }
  // Calls `item(key, name)` for each item of `run`, the items before it
  // being `at` in all (at is then past the run).
  template <class OnItem>
  void names_of(const Run &run, size_t &at, OnItem &&item) const {
    for (uint32_t i = run.first; i < run.first + run.count; ++i) {
      std::string key = run.records->key(i);
      std::string name = item_feature_name(key, full_[at++]);
      item(std::move(key), std::move(name));
    }
  }
  // The keys of the items in order, one per call of next().
  class Keys {
   public:
    explicit Keys(const ListItemEntries &entries) : runs_(entries.runs_) {}
    std::string next() {
      while (offset_ == runs_[run_].count) ++run_, offset_ = 0;
      const Run &r = runs_[run_];
      return r.records->key(r.first + offset_++);
    }

   private:
    const std::vector<Run> &runs_;
    size_t run_ = 0;
    uint32_t offset_ = 0;
  };

 private:
  void release();
  std::vector<Run> runs_;
  std::vector<bool> full_;  // by the items' order
  std::vector<ExprRun> expr_runs_;
  std::vector<datamodel::ExprPtr> exprs_;  // by the items' order
};

struct FeaturesFromAntlr {
  datamodel::OrderedMap<std::string> ids_to_feature_names;
  // With `items_apart`: the entries of list items left out of
  // ids_to_feature_names and ids_to_exprs, which read as the tables with
  // them in place.
  ListItemEntries items_apart_entries;
  tamrel::IdsToExprs ids_to_exprs;
  std::shared_ptr<datamodel::LocalFeatures> local_features;
};

// `antlr_features`: the feature values (a list of mappings, changed in place
// where call extraction pads parameters or adds the written function name to
// a value's style details); `antlr_feature_ids_selected`: parse ids whose
// generated name takes the prefix ANONYMOUS; `clause_ids`: parse ids that a
// SELECT's WHERE or ORDER BY names directly, whose literals (WHERE TRUE)
// become VALUE features as selected literals do; `items_apart`: the
// entries of list items go to `items_apart_entries` where they can (a
// caller that reads the lookups only through both); `settle_fields`: the
// values' fields are settled (settle_collected_values) once read, before
// the features are made.
FeaturesFromAntlr get_features_from_antlr_features(const Value &antlr_features,
                                                   const std::vector<std::string> &antlr_feature_ids_selected,
                                                   const std::unordered_set<std::string> &clause_ids = {},
                                                   bool items_apart = false, bool settle_fields = false);

}  // namespace tarnwick::translator::antlr
