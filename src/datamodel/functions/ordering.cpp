// The display-order list and the three maps derived from it, each built on
// first use and kept for the life of the process.
#include "datamodel/functions/ordering.h"

#include <atomic>
#include <map>
#include <string>

namespace tarnwick::datamodel {

using C = shared::FunctionCategoryEnum;

namespace {

// Ranks function categories, their subcategories and single members for display, all from one
// hand-ordered list. Three maps are derived from it, each on its first lookup, and the getters
// read only those maps and the list. Moving an entry here can therefore change ranks at all three
// levels. Values the list does not name mostly rank just after the listed ones.
const std::vector<C> &display_list() {
  static const std::vector<C> kList = {
      C::CORE__SEMANTICS, C::CORE__BIND, C::CORE__STRUCTURAL, C::CORE__TYPES, C::CORE__FUNCTIONS,
      C::SOURCE__CONNECTION, C::SOURCE__MAPPING, C::CONDITIONAL, C::LOGICAL, C::COMPARISON__EQUALITY,
      C::COMPARISON__ORDERING, C::COMPARISON__PATTERN_MATCHING, C::MATH__ARITHMETIC, C::MATH__ROUNDING,
      C::MATH__SIGN_AND_ABSOLUTE, C::MATH__EXPONENTIAL, C::MATH__TRIGONOMETRIC, C::MATH__HYPERBOLIC,
      C::MATH__ANGLE_CONVERSION, C::MATH__BASE_CONVERSION, C::MATH__CONSTANT, C::MATH__VALIDATION_MATH,
      C::MATH__BUCKETING, C::BITWISE, C::STRING__CASE_CONVERSION, C::STRING__PADDING_AND_TRIMMING,
      C::STRING__SEARCH_STRING, C::STRING__EXTRACTION_STRING, C::STRING__TRANSFORMATION_STRING,
      C::STRING__CONCATENATION, C::STRING__CHARACTER, C::STRING__DISTANCE, C::STRING__PHONETIC,
      C::STRING__VALIDATION_STRING, C::DATE_AND_TIME__ARITHMETIC_DATE, C::DATE_AND_TIME__EXTRACTION_DATE,
      C::DATE_AND_TIME__FORMATTING_DATE, C::DATE_AND_TIME__PARSING_DATE, C::DATE_AND_TIME__CONVERSION_DATE,
      C::DATE_AND_TIME__DURATION, C::JSON, C::ARRAY__ELEMENT_ACCESS, C::ARRAY__SEARCH_AND_LOOKUP,
      C::ARRAY__FILTERING_AND_TRANSFORMATION, C::ARRAY__SET_OPERATIONS, C::ARRAY__AGGREGATION_AND_STATISTICS,
      C::ARRAY__BOOLEAN_OPERATIONS, C::ARRAY__ARRAY_COMBINATION, C::ARRAY__ARRAY_GENERATION,
      C::ARRAY__STRING_CONVERSION, C::ARRAY__VECTOR_OPERATIONS, C::ROW, C::ARRAY_OF_ROWS,
      C::ARRAY_OF_ROWS__INDEXING, C::GROUP_BY__NUMERIC, C::GROUP_BY__COUNTING, C::GROUP_BY__BOOLEAN,
      C::GROUP_BY__COLLECTION, C::WINDOW_FUNCTION__NUMERIC, C::WINDOW_FUNCTION__COUNTING,
      C::WINDOW_FUNCTION__BOOLEAN, C::WINDOW_FUNCTION__NUMBERING, C::WINDOW_FUNCTION__OFFSET,
      C::WINDOW_FUNCTION__COLLECTION, C::METADATA__EXPLORATION, C::BUSINESS__TIME_TRAVEL,
      C::BUSINESS__GROWTH_ACCOUNTING, C::BUSINESS__EXPERIMENTATION, C::BUSINESS__SIMULATIONS,
  };
  return kList;
}

// Atomic because different maps may be built on different threads at the same time.
std::atomic<int> g_builds{0};

// Function-local statics: built once, thread-safe, never invalidated.
const std::map<std::string, int> &category_order() {
  static const std::map<std::string, int> kMap = [] {
    ++g_builds;
    std::map<std::string, int> m;
    // The size is read before the insertion, and a name already present is left alone, so a
    // category takes the rank of its first member. The five CORE entries share 0, SOURCE gets 1
    // and CONDITIONAL gets 2.
    for (C c : display_list()) m.emplace(shared::category_name(c), static_cast<int>(m.size()));
    return m;
  }();
  return kMap;
}

const std::map<std::string, std::map<std::string, int>> &subcategory_order() {
  static const std::map<std::string, std::map<std::string, int>> kMap = [] {
    ++g_builds;
    std::map<std::string, std::map<std::string, int>> m;
    for (C c : display_list()) {
      auto sub = shared::subcategory_name(c);
      // A category whose members have no subcategory gets no inner map, which the lookup below
      // answers with 0.
      if (!sub) continue;
      auto &inner = m[shared::category_name(c)];
      // Numbering restarts in each category: SOURCE__CONNECTION gives 0 and SOURCE__MAPPING gives
      // 1 within SOURCE.
      inner.emplace(*sub, static_cast<int>(inner.size()));
    }
    return m;
  }();
  return kMap;
}

const std::map<C, int> &member_order() {
  static const std::map<C, int> kMap = [] {
    ++g_builds;
    std::map<C, int> m;
    for (size_t i = 0; i < display_list().size(); ++i) m.emplace(display_list()[i], static_cast<int>(i));
    return m;
  }();
  return kMap;
}

}  // namespace

// The caller gets a copy and may reorder it without disturbing the shared list.
std::vector<C> get_display_order() { return display_list(); }

int get_category_display_order(C category) {
  const auto &m = category_order();
  auto it = m.find(shared::category_name(category));
  // The map size is one past the last rank, so an unlisted category sorts behind all listed ones.
  return it == m.end() ? static_cast<int>(m.size()) : it->second;
}

int get_member_display_order(C member) {
  const auto &m = member_order();
  auto it = m.find(member);
  return it == m.end() ? static_cast<int>(display_list().size()) : it->second;
}

int get_subcategory_display_order(C category, std::optional<shared::FunctionSubcategoryEnum> subcategory) {
  // An absent subcategory returns before the map is touched, so this call alone does not build it.
  if (!subcategory) return 9999;
  const auto &m = subcategory_order();
  auto it = m.find(shared::category_name(category));
  if (it == m.end()) return 0;
  auto sub = it->second.find(std::string(shared::enum_name(*subcategory)));
  // An unlisted subcategory ranks behind its listed siblings; in SOURCE, which has two, it gets 2.
  return sub == it->second.end() ? static_cast<int>(it->second.size()) : sub->second;
}

// The count is 0 before any lookup and 3 once each map has been used; further lookups leave it
// unchanged.
int display_order_map_builds() { return g_builds.load(); }

}  // namespace tarnwick::datamodel
