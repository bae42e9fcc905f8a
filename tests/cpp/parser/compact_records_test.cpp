// The records of a long list's items: each reads as its own map whether it
// is written into a fresh list of entries or over the entries of another
// item (as the CLI's writer reuses one list), view() agrees with fill(), and
// an item's key is its literal node's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/parser/compact_lists.h"
#include "components/parser/parser_contexts.h"
#include "shared/value.h"

namespace tarnwick::parser {
namespace {

using shared::Value;
using shared::ValueMap;

TEST(CompactRecordsTest, FillOverAnotherItemsEntriesGivesTheItemsOwnMap) {
  const std::string text = "12, 'ab', 3.5";
  const std::vector<CompactItem> items = {{0, 2, 1, 0, CompactKind::Integer},
                                          {4, 4, 1, 4, CompactKind::String},
                                          {10, 3, 2, 7, CompactKind::Decimal}};
  const ValueMap shape{{"function", Value("FEATURE_LITERAL")}, {"value", Value("12")},
                       {"type", Value("IntegerLiteral")},       {"start_line", Value(int64_t{1})},
                       {"start_column", Value(int64_t{0})},     {"stop_line", Value(int64_t{1})},
                       {"stop_column", Value(int64_t{0})},      {"declaration_order", Value(int64_t{5})},
                       {"stylistic_form", Value("LITERAL")},    {"query_clause", Value("SELECT")}};
  auto *records = new CompactRecords(shape, text, items, 5);
  records->hold();
  CompactRecordsRef held(records);

  struct Expected {
    const char *value, *type;
    int64_t line, column, order;
  };
  const Expected expected[] = {{"12", "IntegerLiteral", 1, 0, 5},
                               {"ab", "StringLiteral", 1, 4, 6},
                               {"3.5", "DecimalLiteral", 2, 7, 7}};
  std::vector<ValueMap::Entry> reused;
  // Every order of reading, so each item is written over each other one.
  for (const uint32_t index : {2u, 0u, 1u, 2u, 1u, 0u}) {
    records->fill(index, reused);
    std::vector<ValueMap::Entry> fresh;
    records->fill(index, fresh);
    ASSERT_EQ(reused, fresh) << index;
    const Expected &e = expected[index];
    const ValueMap m{{"function", Value("FEATURE_LITERAL")},
                     {"value", Value(e.value)},
                     {"type", Value(e.type)},
                     {"start_line", Value(e.line)},
                     {"start_column", Value(e.column)},
                     {"stop_line", Value(e.line)},
                     {"stop_column", Value(e.column)},
                     {"declaration_order", Value(e.order)},
                     {"stylistic_form", Value("LITERAL")},
                     {"query_clause", Value("SELECT")},
                     {"feature_name", Value(records->key(index))}};
    EXPECT_EQ(fresh, m.entries()) << index;

    CompactRecords::OwnValues own;
    std::vector<CompactRecords::EntryView> views;
    records->view(index, own, views);
    ASSERT_EQ(views.size(), fresh.size());
    for (size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(views[i].first, fresh[i].first);
      EXPECT_EQ(*views[i].second, fresh[i].second) << fresh[i].first;
    }
  }
  // An item's key is the one its own literal node would have had.
  for (uint32_t i = 0; i < records->size(); ++i)
    EXPECT_EQ(records->key(i), rule_node_key(items[i].line, items[i].column, items[i].line, items[i].column));
}

}  // namespace
}  // namespace tarnwick::parser
