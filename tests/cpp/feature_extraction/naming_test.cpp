// Content identities, generated names (with the clash of six-character
// suffixes), absolute names and the duplicate-binding check.
#include <gtest/gtest.h>

#include "components/translator/antlr/naming.h"
#include "datamodel/expr_and_features/feature.h"
#include "shared/exceptions.h"

using namespace tarnwick::translator::antlr;
using tarnwick::datamodel::Expression::IdentifierList;
using tarnwick::datamodel::Feature;
using tarnwick::datamodel::LocalFeatures;

namespace {

// Checks how parsed nodes are identified by content, how nodes without a written name get one, and
// when a second binding of a name is refused. Records built by rec go into a RecordIndex, which
// the identity and naming calls use to follow ids from one record to another. GeneratedNames also
// remembers the names already taken, so the order of its calls decides who gets the short name.
// The binding check works on the stored features, with or without a BindingIndex kept beside them.
Value rec(const char *id, ValueMap extra = {}) {
  ValueMap m = extra;
  m.set("feature_name", id);
  return Value(std::move(m));
}

// The bound names go under the parameter "features", and only if there are some, so
// feature("INPUT") has no such entry at all.
std::shared_ptr<Feature> feature(const char *function, std::vector<std::string> bound = {}) {
  auto f = std::make_shared<Feature>();
  f->function = function;
  if (!bound.empty()) f->params.set("features", IdentifierList(bound));
  return f;
}

}  // namespace

TEST(Naming, ContentIdentity) {
  // The records cover the edge cases: ID_A appears twice, ID_D and ID_E refer to each other, and
  // ID_F has a value that is present but empty.
  Value records = Value::list({
      rec("ID_A", {{"value", 0}, {"expression", "ignored"}}),
      rec("ID_B", {{"value", Value()}, {"feature_used", "REVENUE"}}),
      rec("ID_C", {{"params", Value::list({"ID_A"})}}),
      rec("ID_D", {{"params", Value::list({"ID_E"})}}),
      rec("ID_E", {{"params", Value::list({"ID_D"})}}),
      rec("ID_F", {{"value", ""}}),
      rec("ID_A", {{"value", "later"}}),
  });
  RecordIndex index(records);
  struct Case {
    Value param;
    const char *identity;
  };
  // The first ID_A record wins, and its value 0 counts as a value. ID_B has a null value, so its
  // used feature speaks for it. ID_C leads through its one parameter to ID_A and reads "0". ID_D
  // leads to ID_E and back, where the walk stops and answers ID_D. An unknown id stands for
  // itself. Lists are written in brackets with null as nothing, hence "[0,[REVENUE],]".
  const Case cases[] = {
      {Value(), ""},
      {Value("ID_A"), "0"},
      {Value("ID_B"), "REVENUE"},
      {Value("ID_C"), "0"},
      {Value("ID_D"), "ID_D"},
      {Value("ID_F"), ""},
      {Value("bare"), "bare"},
      {Value::list({"ID_A", Value::list({"ID_B"}), Value()}), "[0,[REVENUE],]"},
  };
  for (const Case &c : cases) EXPECT_EQ(_resolve_param_identity(c.param, index), c.identity);
  EXPECT_THROW(_resolve_param_identity(Value(3), index), tarnwick::shared::TypeError);
  // A record without a feature_name cannot be indexed and raises a key error as the index is
  // built.
  EXPECT_THROW(RecordIndex(Value::list({Value::map()})), tarnwick::shared::KeyError);
}

TEST(Naming, GeneratedNames) {
  Value records = Value::list({
      rec("ID_X1", {{"value", "col"}}),
      rec("ID_F1", {{"value", "field"}}),
      rec("ID_ABCDEFGH", {{"function", "ADD"}}),
      rec("ID_NESTEDGH", {{"function", "ADD"}, {"nested_query_name", "ID_Q"}}),
      rec("ID_SELECTGH", {{"function", "ADD"}, {"nested_query_name", "ID_Q"}}),
      rec("ID_E1", {{"function", "EXTRACT"}, {"params", Value::list({"ID_X1", Value(), "ID_F1"})}}),
      rec("ID_E2", {{"function", "EXTRACT"}, {"params", Value::list({"ID_X1", Value(), "ID_F1"})}}),
      rec("ID_E3", {{"function", "EXTRACT"}, {"params", Value::list({"ID_F1"})}}),
  });
  RecordIndex index(records);
  // ID_SELECTGH and ID_NESTEDGH differ only in their id; being listed here is what makes the
  // former ANONYMOUS_SELECT instead of an UNNAMED_FIELD_ name.
  const std::vector<std::string> selected = {"ID_SELECTGH"};
  auto name = [&](size_t i) { return _create_unnamed_name(records.as_list()[i].as_map(), selected, index); };
  EXPECT_EQ(name(2), "UNNAMED_FEATURE_ABCDEF");
  EXPECT_EQ(name(3), "UNNAMED_FIELD_NESTED");
  EXPECT_EQ(name(4), "ANONYMOUS_SELECT");
  // EXTRACT calls are named by their inputs, not their own ids: ID_E1 and ID_E2 have equal
  // parameters and share a name, while ID_E3 has other ones.
  EXPECT_EQ(name(5), name(6));
  EXPECT_EQ(name(5).substr(0, 16), "UNNAMED_FEATURE_");
  // The prefix UNNAMED_FEATURE_ has 16 characters and the suffix six, which makes 22.
  EXPECT_EQ(name(5).size(), 22u);
  EXPECT_NE(name(5), name(7));
}

TEST(Naming, ClashingSuffixesGetLongerNames) {
  Value records = Value::list({
      rec("ID_ABCDEF11", {{"function", "ADD"}}),
      rec("ID_ABCDEF22", {{"function", "ADD"}}),
      rec("ID_ABCDEF11", {{"function", "ADD"}}),
      rec("ID_X", {{"value", "x"}}),
      rec("ID_E1", {{"function", "EXTRACT"}, {"params", Value::list({"ID_X"})}}),
      rec("ID_E2", {{"function", "EXTRACT"}, {"params", Value::list({"ID_X"})}}),
      rec("ID_ABCDEF1I", {{"function", "ADD"}}),  // not a generated key ('I')
      rec("ID_ABCDEF1I", {{"function", "ADD"}}),
      rec("ID_NESTED11", {{"function", "ADD"}, {"nested_query_name", "ID_Q"}}),
      rec("ID_NESTED22", {{"function", "ADD"}, {"nested_query_name", "ID_Q"}}),
      rec("ID_WRITTN11", {{"function", "ADD"}, {"nested_query_name", "ID_Q"}}),
  });
  RecordIndex index(records);
  GeneratedNames names({}, index);
  // Written names must be reserved before nodes are named. With this one held, ID_WRITTN11 finds
  // its six-character name taken and gets all eight characters.
  names.reserve_written("UNNAMED_FIELD_WRITTN");
  std::vector<std::string> given;
  // Records are named in list order, and the first to claim a short name keeps it: ID_ABCDEF11
  // takes ABCDEF, so ID_ABCDEF22 has to use its full key.
  for (const Value &r : records.as_list()) given.push_back(names.name_for(r.as_map()));
  EXPECT_EQ(given[0], "UNNAMED_FEATURE_ABCDEF");
  EXPECT_EQ(given[1], "UNNAMED_FEATURE_ABCDEF22");
  EXPECT_EQ(given[2], "UNNAMED_FEATURE_ABCDEF");  // the same node keeps its name
  EXPECT_EQ(given[4], given[5]);                  // EXTRACT calls on the same inputs share theirs
  EXPECT_EQ(given[4].size(), 22u);
  EXPECT_EQ(given[6], "UNNAMED_FEATURE_ABCDEF1I");
  EXPECT_EQ(given[7], given[6]);
  EXPECT_EQ(given[8], "UNNAMED_FIELD_NESTED");
  EXPECT_EQ(given[9], "UNNAMED_FIELD_NESTED22");
  EXPECT_EQ(given[10], "UNNAMED_FIELD_WRITTN11");  // written in the text
}

// Items of long literal lists are named beside the other nodes and the
// names the text writes: each later claim of a name taken gets the longer one.
TEST(Naming, ListItemsClashWithNodesAndWrittenNames) {
  Value records = Value::list({rec("ID_ZXCVBN22"), rec("ID_POIUYT11"), rec("ID_LKJHGF11")});
  RecordIndex index(records);
  // Only ID_SELECT11 is a selected id, so ID_SELECT22 is named like an ordinary item.
  GeneratedNames names({"ID_SELECT11"}, index);
  names.reserve(3, 8);
  names.reserve_written("UNNAMED_FEATURE_ABCDEF");
  names.reserve_written("UNNAMED_FEATURE_MNBVCX22");
  const std::string ids[] = {"ID_ABCDEF33", "ID_QWERTY11", "ID_QWERTY22", "ID_ZXCVBN11", "ID_MNBVCX11",
                             "ID_MNBVCX22", "ID_SELECT11", "ID_SELECT22", "ID_LKJHGF11"};
  // Claims pass the address of the id as well as its text, so the ids sit in an array that does
  // not move while claims are made. The answer is copied into a string at once.
  auto item = [&](size_t i) { return std::string(names.claim_list_item(ids[i], &ids[i])); };
  auto node = [&](size_t i) { return names.name_for(records.as_list()[i].as_map()); };
  // The entries of a braced list are evaluated from top to bottom, so the claims happen in the
  // order written. Moving a row changes which claimant comes first and with it the expected names:
  // item(5) finds MNBVCX taken by item(4) and MNBVCX22 written in the text, and so ends in _2.
  const std::pair<std::string, const char *> cases[] = {
      {item(0), "UNNAMED_FEATURE_ABCDEF33"},    // written in the text
      {item(1), "UNNAMED_FEATURE_QWERTY"},
      {item(2), "UNNAMED_FEATURE_QWERTY22"},    // another item's
      {item(3), "UNNAMED_FEATURE_ZXCVBN"},
      {node(0), "UNNAMED_FEATURE_ZXCVBN22"},    // a node after an item
      {node(1), "UNNAMED_FEATURE_POIUYT"},
      {item(4), "UNNAMED_FEATURE_MNBVCX"},
      {item(5), "UNNAMED_FEATURE_MNBVCX22_2"},  // the longer one written too
      {item(6), "ANONYMOUS_SELECT"},
      {item(7), "UNNAMED_FEATURE_SELECT"},      // another head: no clash
      {item(8), "UNNAMED_FEATURE_LKJHGF"},
      {node(2), "UNNAMED_FEATURE_LKJHGF11"},    // the same id, another node
  };
  for (const auto &[given, expected] : cases) EXPECT_EQ(given, expected);
  // An item after a node of its short name.
  const std::string after = "ID_POIUYT22";
  EXPECT_EQ(names.claim_list_item(after, &after), "UNNAMED_FEATURE_POIUYT22");
}

TEST(Naming, AbsoluteNames) {
  // The absolute name is preferred to the value under the given key, which serves only when there
  // is none. With neither, the answer is a marker text that contains the whole record.
  EXPECT_EQ(_get_absolute_name(rec("ID_1", {{"feature_used", "X"}, {"feature_absolute_name", "TW.A.X"}}).as_map(),
                               "feature_used"),
            "TW.A.X");
  EXPECT_EQ(_get_absolute_name(rec("ID_1", {{"feature_used", "X"}}).as_map(), "feature_used"), "X");
  EXPECT_EQ(_get_absolute_name(rec("ID_1").as_map(), "feature_used"),
            "UNKNOWN_ABSOLUTE_NAME_FOR_antlr_feature={'feature_name': 'ID_1'}");
  EXPECT_THROW(_get_absolute_name(rec("ID_1", {{"feature_used", 3}}).as_map(), "feature_used"),
               tarnwick::shared::TypeError);
}

TEST(Naming, DuplicateBindings) {
  struct Case {
    std::vector<std::pair<const char *, std::shared_ptr<Feature>>> stored;
    const char *name;
    std::shared_ptr<Feature> added;
    bool refused;
  };
  // Refused are a second BIND_VALUE of the same bound name, whatever name it is stored under, and
  // a second INPUT of the same name. An input X and a binding of X may stand together, BIND_VALUE
  // does not clash with BIND_VALUES, and once X itself is stored as an ADD, another binding of X
  // is accepted.
  const Case cases[] = {
      {{{"B1", feature("BIND_VALUE", {"X"})}}, "B2", feature("BIND_VALUE", {"X"}), true},
      {{{"X", feature("INPUT")}}, "X", feature("INPUT"), true},
      {{{"X", feature("INPUT")}}, "B1", feature("BIND_VALUE", {"X"}), false},
      {{{"X", feature("INPUT")}}, "X", feature("ADD"), false},  // neither a binding nor an input
      {{{"B1", feature("BIND_VALUE", {"X"})}}, "B2", feature("BIND_VALUES", {"X"}), false},
      {{{"B1", feature("BIND_VALUE", {"X"})}, {"X", feature("ADD")}}, "B2", feature("BIND_VALUE", {"X"}), false},
      {{{"B1", feature("BIND_VALUE", {"Y"})}}, "B2", feature("BIND_VALUE", {"X"}), false},
  };
  // Each case runs without and with the index, and both ways must give the same verdict.
  for (bool indexed : {false, true}) {
    for (const Case &c : cases) {
      LocalFeatures lf;
      BindingIndex index;
      // The check is off while the stored features are set up, but they still pass through the
      // index, which has to know them before the checked call.
      for (const auto &[name, f] : c.stored)
        _set_local_feature_or_raise_if_exists(lf, name, f, false, indexed ? &index : nullptr);
      std::string code;
      try {
        _set_local_feature_or_raise_if_exists(lf, c.name, c.added, true, indexed ? &index : nullptr);
      } catch (const tarnwick::shared::UserException &e) {
        code = e.code() + ": " + e.message();
      }
      EXPECT_EQ(!code.empty(), c.refused) << c.name << " " << code;
      if (c.refused) {
        EXPECT_EQ(code, "DUPLICATE_BINDING_DEFINITION: Feature binding \"X\" is defined multiple times in the statement.");
        // A refused feature is not stored. In the first case B2 must be absent afterwards; in the
        // second X is present only because it was there before.
        EXPECT_EQ(lf.contains(c.name), c.stored.size() == 1 && std::string(c.stored[0].first) == c.name);
      }
    }
  }
  // Without the check a stored feature is replaced; a replaced binding no longer binds.
  LocalFeatures lf;
  BindingIndex index;
  _set_local_feature_or_raise_if_exists(lf, "B1", feature("BIND_VALUE", {"X"}), true, &index);
  // Replacing B1 must also end its hold on X in the index, or the binding of X by B2 below would
  // be refused.
  _set_local_feature_or_raise_if_exists(lf, "B1", feature("ADD"), false, &index);
  EXPECT_EQ(lf.get("B1")->function, "ADD");
  EXPECT_NO_THROW(_set_local_feature_or_raise_if_exists(lf, "B2", feature("BIND_VALUE", {"X"}), true, &index));
}
