// Host-value maps against a plain model of an insertion-ordered dict: random
// sets, replacements, erases, copies and moves on both sides of the size
// from which a map keeps its position index, with keys chosen to defeat
// shortcuts (same length and same first and last bytes, differing only in
// the middle; empty; long). Deferred maps read as the maps their source
// makes, whatever reads them first.
#include "shared/value.h"

#include "shared/pyrepr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using tarnwick::shared::Value;
using tarnwick::shared::ValueMap;

namespace {

using Model = std::vector<std::pair<std::string, int64_t>>;

std::vector<std::string> tricky_keys() {
  std::vector<std::string> keys = {"", "a", "ab"};
  // Lengths around the word sizes a search may compare at once.
  for (size_t len : {7, 8, 9, 12, 15, 16, 17, 24, 33})
    for (char middle : {'x', 'y', 'z'}) {
      std::string k(len, 'k');
      k[len / 2] = middle;
      keys.push_back(k);
    }
  // Keys differing in their first or their last byte only, at the lengths
  // where a compare switches between bytes, half words and words.
  for (size_t len : {3, 4, 5, 6, 9, 16, 17, 20})
    for (size_t at : {size_t{0}, len - 1}) {
      std::string k(len, 'q');
      k[at] = 'w';
      keys.push_back(k);
    }
  for (int i = 0; i < 60; ++i) keys.push_back("feature_" + std::to_string(i));
  return keys;
}

void expect_same(const ValueMap &map, const Model &model, const std::vector<std::string> &keys) {
  ASSERT_EQ(map.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(map.entries()[i].first, model[i].first);
    EXPECT_EQ(map.entries()[i].second.as_int(), model[i].second);
  }
  for (const std::string &k : keys) {
    auto it = std::find_if(model.begin(), model.end(), [&](const auto &e) { return e.first == k; });
    const Value *v = map.find(k);
    if (it == model.end()) {
      EXPECT_EQ(v, nullptr) << "key '" << k << "'";
    } else {
      ASSERT_NE(v, nullptr) << "key '" << k << "'";
      EXPECT_EQ(v->as_int(), it->second) << "key '" << k << "'";
    }
  }
}

}  // namespace

TEST(ValueMap, MatchesAnOrderedDictThroughRandomChanges) {
  const std::vector<std::string> keys = tricky_keys();
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ValueMap map;
    Model model;
    const size_t steps = 20 + round * 4;  // later rounds cross the index size
    for (size_t step = 0; step < steps; ++step) {
      const std::string &k = keys[rng() % keys.size()];
      const int64_t value = static_cast<int64_t>(step);
      auto it = std::find_if(model.begin(), model.end(), [&](const auto &e) { return e.first == k; });
      if (rng() % 6 == 0) {
        EXPECT_EQ(map.erase(k), it != model.end());
        if (it != model.end()) model.erase(it);
      } else {
        map.set(k, Value(value));
        if (it != model.end()) it->second = value;
        else model.emplace_back(k, value);
      }
      if (step % 7 == 0) expect_same(map, model, keys);
    }
    expect_same(map, model, keys);

    // Copies and moves answer alike, and stay independent of the source.
    ValueMap copy(map);
    expect_same(copy, model, keys);
    ValueMap assigned;
    assigned = map;
    expect_same(assigned, model, keys);
    copy.set("only_in_copy", Value(int64_t{1}));
    EXPECT_FALSE(map.contains("only_in_copy"));
    ValueMap moved(std::move(copy));
    EXPECT_TRUE(moved.contains("only_in_copy"));
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from map is empty and usable
    EXPECT_EQ(copy.find("only_in_copy"), nullptr);
    copy.set("again", Value(int64_t{2}));
    EXPECT_EQ(copy.at("again").as_int(), 2);
  }
}

TEST(ValueMap, LargeMapsFindEveryKeyAfterGrowingAndErasing) {
  ValueMap map;
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    map.set("k" + std::to_string(i), Value(int64_t{i}));
    if (i == 40) ASSERT_TRUE(map.contains("k0"));  // index built early, then grown key by key
  }
  for (int i = 0; i < n; i += 997) ASSERT_EQ(map.at("k" + std::to_string(i)).as_int(), i);
  EXPECT_FALSE(map.contains("k5000"));
  ASSERT_TRUE(map.erase("k10"));
  EXPECT_FALSE(map.contains("k10"));
  EXPECT_EQ(map.at("k11").as_int(), 11);
  EXPECT_EQ(map.entries()[10].first, "k11");
}

namespace {

// Records {"n": index, "tag": "t<index>"}, with a count of the fills and of
// the sources alive.
int fills = 0;
int alive = 0;
class CountingSource final : public tarnwick::shared::ValueMapSource {
 public:
  CountingSource() { ++alive; }
  ~CountingSource() override { --alive; }
  void fill(uint32_t index, std::vector<ValueMap::Entry> &out) const override {
    ++fills;
    out = {{"n", Value(int64_t{index})}, {"tag", Value("t" + std::to_string(index))}};
  }
};

ValueMap eager(uint32_t index) { return ValueMap{{"n", Value(int64_t{index})}, {"tag", Value("t" + std::to_string(index))}}; }

}  // namespace

TEST(ValueMap, DeferredMapsReadAsTheMapTheirSourceMakes) {
  fills = alive = 0;
  auto *source = new CountingSource;
  source->hold();
  // Every way of reading or changing a map, on a deferred map and on the
  // map of the same entries.
  using Read = std::function<std::string(ValueMap &)>;
  const std::vector<std::pair<const char *, Read>> reads = {
      {"find", [](ValueMap &m) { return m.find("tag")->as_string(); }},
      {"find absent", [](ValueMap &m) { return std::to_string(m.find("nope") == nullptr); }},
      {"contains", [](ValueMap &m) { return std::to_string(m.contains("n")); }},
      {"at", [](ValueMap &m) { return std::to_string(m.at("n").as_int()); }},
      {"size", [](ValueMap &m) { return std::to_string(m.size()) + std::to_string(m.empty()); }},
      {"iteration", [](ValueMap &m) {
         std::string out;
         for (const auto &[k, v] : std::as_const(m)) out += k + "=" + tarnwick::shared::py_repr(v) + ";";
         return out;
       }},
      {"entries", [](ValueMap &m) { return m.entries().back().first; }},
      {"set", [](ValueMap &m) {
         m.set("n", Value(int64_t{-1}));
         m.set("new", Value(true));
         return tarnwick::shared::py_repr(Value(m));
       }},
      {"erase", [](ValueMap &m) { return std::to_string(m.erase("n")) + tarnwick::shared::py_repr(Value(m)); }},
      {"equality", [](ValueMap &m) { return std::to_string(Value(m) == Value(eager(3))); }},
      {"copy", [](ValueMap &m) {
         ValueMap copy(m);
         copy.set("tag", Value("changed"));
         return tarnwick::shared::py_repr(Value(copy)) + tarnwick::shared::py_repr(Value(m));
       }},
      {"assignment", [](ValueMap &m) {
         ValueMap assigned{{"old", Value(1)}};
         assigned = m;
         return tarnwick::shared::py_repr(Value(assigned));
       }},
      {"move", [](ValueMap &m) {
         ValueMap moved(std::move(m));
         return tarnwick::shared::py_repr(Value(moved)) + std::to_string(m.size());  // NOLINT(bugprone-use-after-move)
       }},
  };
  for (const auto &[name, read] : reads) {
    ValueMap plain = eager(3), deferred = ValueMap::deferred(*source, 3);
    ASSERT_EQ(deferred.deferred_source(), source);
    EXPECT_EQ(read(deferred), read(plain)) << name;
  }
  // A copy made before any read shares the source; each map is made once.
  fills = 0;
  {
    ValueMap a = ValueMap::deferred(*source, 7);
    ValueMap b(a);
    ValueMap c;
    c = b;
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(b.deferred_index(), 7u);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(tarnwick::shared::py_repr(Value(a)), tarnwick::shared::py_repr(Value(eager(7))));
    EXPECT_EQ(fills, 1);  // a copy of a filled map copies its entries
    EXPECT_EQ(Value(b), Value(c));
    EXPECT_EQ(fills, 3);
  }
  // The source lives while a map or its maker holds it.
  ValueMap kept = ValueMap::deferred(*source, 1);
  source->let_go();
  EXPECT_EQ(alive, 1);
  kept = ValueMap{};
  EXPECT_EQ(alive, 0);
}

// Readers on several threads meet a map still deferred: it is made once and
// every reader sees it whole.
TEST(ValueMap, DeferredMapReadFromThreadsIsMadeOnce) {
  fills = 0;
  auto *source = new CountingSource;
  source->hold();
  for (int round = 0; round < 20; ++round) {
    const Value shared_map = Value::map(ValueMap::deferred(*source, static_cast<uint32_t>(round)));
    std::vector<std::thread> readers;
    std::vector<std::string> seen(6);
    for (size_t t = 0; t < seen.size(); ++t)
      readers.emplace_back([&shared_map, &seen, t] { seen[t] = shared_map.as_map().at("tag").as_string(); });
    for (std::thread &r : readers) r.join();
    for (const std::string &s : seen) EXPECT_EQ(s, "t" + std::to_string(round));
  }
  EXPECT_EQ(fills, 20);
  source->let_go();
}

namespace {

// Tells, for odd records, that "tag" is absent and "flag" is false,
// without making them; even records and other keys are made.
class PeekingSource final : public tarnwick::shared::ValueMapSource {
 public:
  void fill(uint32_t index, std::vector<ValueMap::Entry> &out) const override {
    ++fills;
    out = {{"n", Value(int64_t{index})}, {"flag", Value(false)}};
  }
  const Value *peek(uint32_t index, std::string_view key, bool &known) const override {
    static const Value kFalse(false);
    known = index % 2 == 1 && (key == "flag" || key == "tag");
    return known && key == "flag" ? &kFalse : nullptr;
  }
};

}  // namespace

// A read-only look-up the source answers leaves the map unmade; any other
// read makes it, and then reads the same.
TEST(ValueMap, DeferredMapAnswersWhatItsSourceTellsWithoutBeingMade) {
  fills = 0;
  auto *source = new PeekingSource;
  source->hold();
  {
    const ValueMap odd = ValueMap::deferred(*source, 1);
    EXPECT_FALSE(odd.find("flag")->as_bool());
    EXPECT_EQ(odd.find("tag"), nullptr);
    EXPECT_FALSE(odd.contains("tag"));
    EXPECT_TRUE(odd.contains("flag"));
    EXPECT_EQ(fills, 0);
    EXPECT_NE(odd.deferred_source(), nullptr);
    EXPECT_EQ(odd.find("n")->as_int(), 1);  // not told: made
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(odd.deferred_source(), nullptr);
    EXPECT_FALSE(odd.find("flag")->as_bool());
    EXPECT_EQ(odd.find("tag"), nullptr);

    const ValueMap even = ValueMap::deferred(*source, 2);
    EXPECT_FALSE(even.find("flag")->as_bool());
    EXPECT_EQ(fills, 2);
  }
  source->let_go();
}
