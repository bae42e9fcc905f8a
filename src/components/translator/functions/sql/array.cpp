// The array declaration module: registers its records in a fixed order,
// each operator record just before its function twin.
#include "components/translator/functions/sql/array.h"

#include <variant>

#include "components/translator/functions/sql/array_records.h"

namespace tarnwick::translator::functions::sql {

namespace {

namespace dm = tarnwick::datamodel;

using Factory = std::variant<dm::FunctionDeclaration (*)(), dm::OperatorDeclaration (*)()>;

// Each entry is only the address of a factory, so no declaration is built until the loop below
// calls it. The pointer's return type picks the variant alternative, which is how operator and
// function factories share one table. A new factory does nothing for this module until it is
// listed here. A twin pair goes in operator first: all_operator, which yields ALL_OP, stands
// directly before all_function, which yields ALL_FN.
const Factory kRegistrationOrder[] = {
    &array::array_intersect_function,
    &array::array_union_function,
    &array::array_except_function,
    &array::array_reverse_function,
    &array::array_sort_function,
    &array::array_remove_function,
    &array::array_distinct_function,
    &array::slice_function,
    &array::slice_end_function,
    &array::cardinality_function,
    &array::array_join_function,
    &array::array_position_function,
    &array::contains_function,
    &array::contains_sequence_function,
    &array::arrays_overlap_function,
    &array::element_at_pos_function,
    &array::elements_at_pos_function,
    &array::one_function,
    &array::col_function,
    &array::array_lookup_function,
    &array::array_concat_operator,
    &array::array_concat_function,
    &array::zip_operator,
    &array::zip_function,
    &array::repeat_function,
    &array::sequence_function,
    &array::euclidean_distance_function,
    &array::dot_product_function,
    &array::cosine_similarity_function,
    &array::normalize_function,
    &array::array_max_function,
    &array::array_min_function,
    &array::array_sum_function,
    &array::array_avg_function,
    &array::array_histogram_function,
    &array::all_operator,
    &array::all_function,
    &array::any_operator,
    &array::any_function,
    &array::none_operator,
    &array::none_function,
    &array::array_not_function,
    &array::flatten_operator,
    &array::flatten_function,
};

}  // namespace

// Keeps no record of having run, so a second call would build and register every declaration
// again.
void register_array_functions() {
  for (const Factory &factory : kRegistrationOrder) {
    // get_if gives a null pointer when the entry holds an operator factory, so std::get in the
    // else branch cannot throw while the variant has just these two alternatives. A third
    // alternative would need its own branch here.
    if (auto f = std::get_if<dm::FunctionDeclaration (*)()>(&factory))
      dm::register_function((*f)());
    else
      dm::register_operator(std::get<dm::OperatorDeclaration (*)()>(factory)());
  }
}

}  // namespace tarnwick::translator::functions::sql
