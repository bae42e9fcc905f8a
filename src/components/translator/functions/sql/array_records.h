// The record factories of the array module, one per declaration, and the
// small builders they share. array.cpp registers them in its fixed order;
// the factories live in the array_*.cpp files by theme.
#pragma once

#include <string>
#include <vector>

#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"

namespace tarnwick::translator::functions::sql::array {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::FunctionCategoryEnum;
using shared::LanguageEnum;
using shared::Value;

inline constexpr auto FULL = shared::EvaluationModeEnum::DYNAMIC_FULL;
inline constexpr auto LISTED = shared::EvaluationModeEnum::DYNAMIC_ARRAY;
inline constexpr auto STATIC = shared::InferenceModeEnum::STATIC;
inline constexpr auto DYNAMIC = shared::InferenceModeEnum::DYNAMIC;

// One documented example: call, Corvex literal, displayed text, note.
struct Ex {
  const char *call, *cvx, *out, *note;
};

inline dm::Example typed_example(const Ex &e, DataTypeEnum type) {
  return dm::example(e.call, e.cvx, Value(shared::ValueList{Value(e.out), shared::enum_value(type)}), e.note);
}

inline std::vector<dm::ExampleItem> examples(const std::vector<Ex> &rows, DataTypeEnum type) {
  std::vector<dm::ExampleItem> items;
  for (const auto &r : rows) items.emplace_back(typed_example(r, type));
  return items;
}

// One signature per member T of `subset`: the parameters `shape` builds
// from T, then the result.
template <class Shape>
std::vector<dm::Signature> per_member(const char *subset, Shape shape) {
  std::vector<dm::Signature> out;
  for (DataTypeEnum t : shared::data_type_subset(subset)) out.push_back(shape(t));
  return out;
}

inline DataTypeEnum list_of(DataTypeEnum t) { return shared::type_to_typelist(t); }

// 27.101 / 27.102: set operations, reordering and de-duplication.
dm::FunctionDeclaration array_intersect_function();
dm::FunctionDeclaration array_union_function();
dm::FunctionDeclaration array_except_function();
dm::FunctionDeclaration array_reverse_function();
dm::FunctionDeclaration array_sort_function();
dm::FunctionDeclaration array_remove_function();
dm::FunctionDeclaration array_distinct_function();
// Slicing and element access.
dm::FunctionDeclaration slice_function();
dm::FunctionDeclaration slice_end_function();
dm::FunctionDeclaration element_at_pos_function();
dm::FunctionDeclaration elements_at_pos_function();
dm::FunctionDeclaration one_function();
dm::FunctionDeclaration col_function();
// Length, joining and search.
dm::FunctionDeclaration cardinality_function();
dm::FunctionDeclaration array_join_function();
dm::FunctionDeclaration array_position_function();
dm::FunctionDeclaration contains_function();
dm::FunctionDeclaration contains_sequence_function();
dm::FunctionDeclaration arrays_overlap_function();
// Lookup, concatenation, zipping and generation.
dm::FunctionDeclaration array_lookup_function();
dm::OperatorDeclaration array_concat_operator();
dm::FunctionDeclaration array_concat_function();
dm::OperatorDeclaration zip_operator();
dm::FunctionDeclaration zip_function();
dm::FunctionDeclaration repeat_function();
dm::FunctionDeclaration sequence_function();
// Vector arithmetic, reductions and histogram.
dm::FunctionDeclaration euclidean_distance_function();
dm::FunctionDeclaration dot_product_function();
dm::FunctionDeclaration cosine_similarity_function();
dm::FunctionDeclaration normalize_function();
dm::FunctionDeclaration array_max_function();
dm::FunctionDeclaration array_min_function();
dm::FunctionDeclaration array_sum_function();
dm::FunctionDeclaration array_avg_function();
dm::FunctionDeclaration array_histogram_function();
// Boolean quantifiers and flattening.
dm::OperatorDeclaration all_operator();
dm::FunctionDeclaration all_function();
dm::OperatorDeclaration any_operator();
dm::FunctionDeclaration any_function();
dm::OperatorDeclaration none_operator();
dm::FunctionDeclaration none_function();
dm::FunctionDeclaration array_not_function();
dm::OperatorDeclaration flatten_operator();
dm::FunctionDeclaration flatten_function();

}  // namespace tarnwick::translator::functions::sql::array
