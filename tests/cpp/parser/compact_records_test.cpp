// The records of a long list's items: each reads as its own map whether it
// is written into a fresh list of entries or over the entries of another
// item (as the CLI's writer reuses one list), view() agrees with fill(), and
// an item's key is its literal node's. The statement's features read them
// as maps of their own, which outlive the parse.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/parser/compact_lists.h"
#include "components/parser/parser_contexts.h"
#include "components/parser/selvane/parse_entry.h"
#include "shared/context_vars.h"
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

TEST(CompactRecordsTest, ItemFeaturesAreMapsOfTheirOwnThatOutliveTheParse) {
  constexpr int kItems = 100;
  std::string text = "SELECT X := ARRAY[";
  for (int i = 0; i < kItems; ++i) text += (i ? "," : "") + std::to_string(i);
  text += "]";
  std::optional<selvane::ParseActionsResult> parsed = selvane::parse_actions(text, ParserOpts{});
  shared::reset_context_vars();
  ASSERT_TRUE(parsed->ok());
  // The features of the items after the first, in their order: maps not
  // read yet, over the list's records.
  auto over_records = [](const Value &f) {
    return dynamic_cast<const CompactRecords *>(f.as_map().deferred_source()) != nullptr;
  };
  std::vector<Value> items;
  for (const Value &f : parsed->value().actions.at(0).get("features").as_list())
    if (over_records(f)) items.push_back(f);
  ASSERT_EQ(items.size(), static_cast<size_t>(kItems - 1));
  const int64_t first_order = items[0].as_map().at("declaration_order").as_int();
  auto check = [&](const Value &f, int at) {
    const ValueMap &m = f.as_map();
    EXPECT_EQ(m.at("value"), Value(std::to_string(at + 1))) << at;
    EXPECT_EQ(m.at("declaration_order"), Value(first_order + at)) << at;
    EXPECT_EQ(m.at("feature_name").as_string().size(), 11u) << at;
  };
  // A change to one item's map is that item's alone.
  items[5].as_map().set("value", Value("changed"));
  EXPECT_EQ(items[5].as_map().at("value"), Value("changed"));
  check(items[4], 4);
  check(items[6], 6);
  // Items kept, unread, after the parse and the other items are gone still
  // read their records.
  const Value last = items.back(), middle = items[50];
  items.clear();
  parsed.reset();
  ASSERT_TRUE(over_records(middle) && over_records(last));
  check(middle, 50);
  check(last, kItems - 2);
}

}  // namespace
}  // namespace tarnwick::parser
