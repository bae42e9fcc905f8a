// Display order of function categories, subcategories and category members
// in SHOW results and the documentation.
#pragma once

#include <optional>
#include <vector>

#include "shared/enums.h"

namespace tarnwick::datamodel {

// A new list of the 69 listed categories, in display order.
std::vector<shared::FunctionCategoryEnum> get_display_order();
// Rank of the member's category (17 for a category the list does not name).
int get_category_display_order(shared::FunctionCategoryEnum category);
// Position of the member in the list (69 when not listed).
int get_member_display_order(shared::FunctionCategoryEnum member);
// Rank of the subcategory within its category: 9999 when absent; else the
// number of subcategories of that category (DEFAULT is never listed).
int get_subcategory_display_order(shared::FunctionCategoryEnum category,
                                  std::optional<shared::FunctionSubcategoryEnum> subcategory);

// How many times each derived map has been built (tests check memoisation).
int display_order_map_builds();

}  // namespace tarnwick::datamodel
