// The insertion-ordered map of the model, on both sides of its index
// threshold: lookups by a view of a name (also one cut out of a longer
// text), replacement in place, erase and the order kept.
#include "datamodel/misc/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using tarnwick::datamodel::OrderedMap;

TEST(OrderedMap, LooksNamesUpByViewWithAndWithoutIndex) {
  for (size_t n : {size_t{3}, OrderedMap<int>::kIndexThreshold + 5}) {
    SCOPED_TRACE(n);
    OrderedMap<int> map;
    // Names longer than a short-string buffer, so a lookup that copied the
    // key would allocate, and one that hashed it differently would miss.
    auto name = [](size_t i) { return "a_rather_long_feature_name_" + std::to_string(i); };
    for (size_t i = 0; i < n; ++i) map.set(name(i), static_cast<int>(i));

    const std::string text = "(" + name(2) + ")";
    const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
    ASSERT_NE(map.find(inner), nullptr);
    EXPECT_EQ(*map.find(inner), 2);
    EXPECT_FALSE(map.contains(std::string_view(text).substr(1, 5)));

    map.set(name(1), 100);  // replaced where it stands
    EXPECT_EQ(map.size(), n);
    EXPECT_EQ(map.entries()[1].second, 100);

    EXPECT_TRUE(map.erase(name(0)));
    EXPECT_FALSE(map.contains(name(0)));
    EXPECT_EQ(*map.find(name(n - 1)), static_cast<int>(n - 1));
    EXPECT_EQ(map.keys().front(), name(1));
  }
}

TEST(OrderedMap, CopiesAndMovesOfIndexedMapsAnswerAlikeAndStayApart) {
  OrderedMap<int> map;
  const int n = static_cast<int>(OrderedMap<int>::kIndexThreshold) * 40;
  for (int i = 0; i < n; ++i) map.set("name_" + std::to_string(i), i);

  OrderedMap<int> copy(map);
  OrderedMap<int> assigned;
  assigned = map;
  for (const OrderedMap<int> *m : {&map, &copy, &assigned})
    for (int i = 0; i < n; i += 37) {
      ASSERT_NE(m->find("name_" + std::to_string(i)), nullptr);
      EXPECT_EQ(*m->find("name_" + std::to_string(i)), i);
    }

  // A key added to the copy, and one erased from it, leave the source as it was.
  copy.set("only_in_copy", -1);
  ASSERT_TRUE(copy.erase("name_3"));
  EXPECT_FALSE(map.contains("only_in_copy"));
  EXPECT_TRUE(map.contains("name_3"));
  EXPECT_EQ(*copy.find("name_4"), 4);

  OrderedMap<int> moved(std::move(copy));
  EXPECT_EQ(*moved.find("only_in_copy"), -1);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from map is empty and usable
  EXPECT_FALSE(copy.contains("name_4"));
  copy.set("fresh", 1);
  EXPECT_EQ(*copy.find("fresh"), 1);
}
