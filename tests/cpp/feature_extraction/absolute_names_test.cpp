// The namespace step of feature extraction: absolute names stamped on the
// identifier values, statement by statement, and the resolution log.
#include <gtest/gtest.h>

#include <functional>

#include "components/translator/antlr/absolute_names.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::antlr;
using tarnwick::shared::py_repr;
using tarnwick::shared::ValueList;
using tarnwick::shared::ValueMap;

namespace {

// The resolution log is kept in the context variables, which outlive a single call, so they are
// cleared on both sides of each test. A test that runs the step a second time and then looks at
// the log, or expects none, has to clear them itself in between.
class AbsoluteNames : public ::testing::Test {
 protected:
  void SetUp() override { tarnwick::shared::reset_context_vars(); }
  void TearDown() override { tarnwick::shared::reset_context_vars(); }
};

// An identifier value of statement `query_num`; `as_name` marks a definition.
Value ident(const char *id, const char *used, int query_num, ValueMap properties = {}, const char *as_name = nullptr,
            ValueMap extra = {}) {
  // The extra fields go in first, so a fixed field set below wins over an extra one of the same
  // key. Without `as_name` the key is left out altogether rather than set to null.
  ValueMap m = extra;
  m.set("feature_name", id);
  m.set("function", "FEATURE_IDENTIFIER");
  m.set("feature_used", used);
  if (as_name) m.set("as_name", as_name);
  m.set("properties", Value(std::move(properties)));
  m.set("query_num", query_num);
  return Value(std::move(m));
}

// "ID=stamped" for every value, "-" when it carries none.
std::string stamps(const Value &values) {
  std::string out;
  for (const Value &v : values.as_list()) {
    // A missing stamp is told apart from a stamped name by the absence of the key, so a value the
    // step passed over shows as "-" instead of failing the lookup.
    const Value *stamped = v.as_map().find("feature_absolute_name");
    out += (out.empty() ? "" : " ") + v.as_map().at("feature_name").as_string() + "=" +
           (stamped ? stamped->as_string() : "-");
  }
  return out;
}

Value resolution_log() {
  Value record = tarnwick::shared::get_output_data();
  const Value *ns = record.as_map().find("unknown");
  // Null stands for "nothing was logged", whichever of the two keys is absent; the refusal test
  // relies on this.
  if (!ns) return Value();
  const Value *log = ns->as_map().find("namespace_resolution_log");
  return log ? *log : Value();
}

// Gives "CODE: message" for a coded refusal and the empty text when nothing is thrown, so a
// missing refusal fails the comparison. An exception of another type passes through and fails the
// test.
std::string raised(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const tarnwick::shared::CodedException &e) {
    return e.code() + ": " + e.message();
  }
  return "";
}

}  // namespace

TEST_F(AbsoluteNames, OneStatement) {
  ValueMap use{{"namespace_used", "tw.sales"}};
  // The namespaces of a statement are pooled from its values: ID_3 declares none itself, yet its
  // _B is resolved through the "from" map carried by ID_2. ID_1 is a definition and stays TOTAL
  // despite the namespace in use, while the plain use REVENUE takes that namespace in upper case.
  // ID_6 belongs to a nested query and ID_7 is no identifier, so neither is stamped.
  Value values = Value::list({
      ident("ID_1", "TOTAL", 1, use, "TOTAL"),
      ident("ID_2", "REVENUE", 1, use, nullptr, {{"from", Value::map({{"tw.b", "_b"}})}}),
      ident("ID_3", "_B.COST", 1),
      ident("ID_4", "TW.X.Y", 1),
      ident("ID_5", "W", 1, {}, "W", {{"namespace", "_"}}),
      ident("ID_6", "TOTAL", 1, {}, nullptr, {{"nested_query_name", "ID_Q"}}),
      Value::map({{"feature_name", "ID_7"}, {"function", "IntegerLiteral"}, {"query_num", 1}}),
  });
  add_absolute_names_to_antlr_features(values);
  EXPECT_EQ(stamps(values), "ID_1=TOTAL ID_2=TW.SALES.REVENUE ID_3=TW.B.COST ID_4=TW.X.Y ID_5=W ID_6=- ID_7=-");

  Value log = resolution_log();
  ASSERT_TRUE(log.is_map());
  std::string keys;
  for (const auto &[k, v] : log.as_map()) keys += k + " ";
  EXPECT_EQ(keys, "timestamp namespace_context input_features resolved_features antlr_mapping summary ");
  EXPECT_EQ(py_repr(log.as_map().at("namespace_context")),
            "{'ns_use': [['TW.SALES', None]], 'ns_create_in': None, 'ns_from': [['TW.B', '_B']]}");
  // Seven values go in: the nested one (ID_6) is left out of the total, which gives 6, and the
  // literal ID_7 counts there but not among the identifiers, which gives 5.
  EXPECT_EQ(py_repr(log.as_map().at("summary")),
            "{'total_antlr_features': 6, 'feature_identifiers': 5, 'resolved_count': 5, 'antlr_mappings': 5}");
  // A local name is logged as LOCAL.W but stamped as plain W; the prefix must not reach the
  // stamped value.
  EXPECT_EQ(py_repr(log.as_map().at("antlr_mapping").as_map().at("ID_5")),
            "{'original_name': 'W', 'new_system_resolved': 'LOCAL.W', 'legacy_format_output': 'W', "
            "'antlr_namespace': '_', 'is_with_feature': True}");
  // The clock differs on each run, so only the shape is checked: index 10 is the character right
  // after a ten-character date such as 2024-01-02.
  const std::string timestamp = log.as_map().at("timestamp").as_string();
  EXPECT_EQ(timestamp.substr(10, 1), "T");
  EXPECT_TRUE(timestamp.ends_with("+00:00")) << timestamp;
}

TEST_F(AbsoluteNames, UseAliasesReachTheResolver) {
  Value aliased = Value::list({Value::map({{"namespace", "tw.sales"}, {"alias", "_s"}}),
                               Value::map({{"namespace", ""}, {"alias", "_x"}})});
  Value values = Value::list({ident("ID_1", "_S.REVENUE", 1, {{"namespace_used_multiple", aliased},
                                                              {"namespace_used", "tw.ignored"}})});
  add_absolute_names_to_antlr_features(values);
  EXPECT_EQ(stamps(values), "ID_1=TW.SALES.REVENUE");

  // A null alias and an absent one both count as unnamed, so a bare X could belong to TW.A or TW.B
  // and the statement is refused.
  ValueMap two_unnamed{{"namespace_used_multiple", Value::list({Value::map({{"namespace", "TW.A"}, {"alias", Value()}}),
                                                                Value::map({{"namespace", "TW.B"}})})}};
  // Without this reset the log of the first call would still be there, and the check below for no
  // log would fail.
  tarnwick::shared::reset_context_vars();
  Value refused = Value::list({ident("ID_1", "X", 1, two_unnamed)});
  EXPECT_EQ(raised([&] { add_absolute_names_to_antlr_features(refused); }),
            "MULTIPLE_UNNAMED_NAMESPACES: Multiple unnamed namespaces not allowed: TW.A, TW.B");
  // A refusal leaves neither stamps nor a log behind.
  EXPECT_EQ(stamps(refused), "ID_1=-");
  EXPECT_TRUE(resolution_log().is_null());
}

TEST_F(AbsoluteNames, EachStatementWithItsOwnNamespaces) {
  Value values = Value::list({
      // A use before its definition, in another statement.
      ident("ID_0", "F2", 1),
      ident("ID_1", "F1", 2, {{"namespace_in", "tw.a"}}, "F1"),
      ident("ID_2", "F2", 3, {{"namespace_in", "tw.b"}}, "F2"),
      ident("ID_3", "F1", 4),
      // Two statements that each read one namespace without alias.
      ident("ID_4", "P", 5, {}, nullptr, {{"from", Value::map({{"tw.p", Value()}})}}),
      ident("ID_5", "Q", 6, {}, nullptr, {{"from", Value::map({{"tw.q", ""}})}}),
  });
  add_absolute_names_to_antlr_features(values);
  EXPECT_EQ(stamps(values), "ID_0=TW.B.F2 ID_1=TW.A.F1 ID_2=TW.B.F2 ID_3=TW.A.F1 ID_4=TW.P.P ID_5=TW.Q.Q");
  Value log = resolution_log();
  const ValueList &contexts = log.as_map().at("namespace_context").as_list();
  // With several statements the context is a list with one entry for each, here 1 to 6; with a
  // single statement, as in OneStatement, it is one map without a statement number.
  ASSERT_EQ(contexts.size(), 6u);
  // Statements that declare no namespace log empty lists, each its own.
  EXPECT_EQ(py_repr(contexts[0]), "{'query_num': 1, 'ns_use': [], 'ns_create_in': None, 'ns_from': []}");
  // Addresses are compared because the lists are equal in content: one empty list shared by all of
  // them would print the same text.
  EXPECT_NE(&contexts[0].as_map().at("ns_use").as_list(), &contexts[3].as_map().at("ns_use").as_list());
  EXPECT_NE(&contexts[0].as_map().at("ns_use").as_list(), &contexts[0].as_map().at("ns_from").as_list());
  EXPECT_EQ(py_repr(log.as_map().at("resolved_features").as_list()[1]),
            "{'query_num': 2, 'resolved_features': {'F1': 'TW.A.F1'}}");
  // The log names a use by its defining statement's answer, not its own.
  EXPECT_EQ(py_repr(log.as_map().at("resolved_features").as_list()[0]),
            "{'query_num': 1, 'resolved_features': {'F2': 'LOCAL.F2'}}");
  // The mapping carries the final answer, TW.B.F2 from the definition in statement 3, although the
  // entry of statement 1 above says LOCAL.F2.
  EXPECT_EQ(py_repr(log.as_map().at("antlr_mapping").as_map().at("ID_0")),
            "{'original_name': 'F2', 'new_system_resolved': 'TW.B.F2', 'legacy_format_output': 'TW.B.F2', "
            "'antlr_namespace': None, 'is_with_feature': False}");

  // Statements are numbered by their place, whatever the order of the values.
  tarnwick::shared::reset_context_vars();
  // Neither X has a namespace, so both define the same local name; being in different statements
  // does not keep them apart.
  Value twice = Value::list({ident("ID_1", "X", 2, {}, "X"), ident("ID_2", "X", 1, {}, "X")});
  EXPECT_EQ(raised([&] { add_absolute_names_to_antlr_features(twice); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: X");
}

TEST_F(AbsoluteNames, StatementsMetOutOfOrderAreGroupedAndOrderedByNumber) {
  // Statement 3's values before and after statement 1's, then a value of
  // no number, and statement 2 last: each statement keeps its own
  // namespaces, and the log lists them by number (no number last).
  Value unnumbered = ident("ID_5", "U", 0);
  // `ident` takes the number as an int, so a null one can only be put in afterwards.
  unnumbered.as_map().set("query_num", Value());
  Value values = Value::list({
      ident("ID_1", "A", 3, {{"namespace_in", "tw.c"}}, "A"),
      ident("ID_2", "B", 1, {{"namespace_used", "tw.one"}}),
      ident("ID_3", "C", 3, {{"namespace_in", "tw.c"}}, "C"),
      ident("ID_4", "D", 3, {{"namespace_in", "tw.c"}}),
      unnumbered,
      ident("ID_6", "E", 2),
  });
  add_absolute_names_to_antlr_features(values);
  // D is only used, never defined, and still takes TW.C from its own statement. E and U declare no
  // namespace and inherit none from the statements around them.
  EXPECT_EQ(stamps(values), "ID_1=TW.C.A ID_2=TW.ONE.B ID_3=TW.C.C ID_4=TW.C.D ID_5=U ID_6=E");
  std::string order;
  for (const Value &s : resolution_log().as_map().at("resolved_features").as_list())
    order += py_repr(s.as_map().at("query_num")) + ":" + py_repr(s.as_map().at("resolved_features")) + " ";
  EXPECT_EQ(order,
            "1:{'B': 'TW.ONE.B'} 2:{'E': 'LOCAL.E'} 3:{'A': 'TW.C.A', 'C': 'TW.C.C', 'D': 'TW.C.D'} "
            "None:{'U': 'LOCAL.U'} ");
}

TEST_F(AbsoluteNames, NothingToResolve) {
  Value values = Value::list();
  // An empty input is not a refusal: it still writes a log, with all counts at zero.
  EXPECT_TRUE(get_absolute_names_from_antlr_features_new(values).empty());
  EXPECT_EQ(py_repr(resolution_log().as_map().at("summary")),
            "{'total_antlr_features': 0, 'feature_identifiers': 0, 'resolved_count': 0, 'antlr_mappings': 0}");
  // A value with neither a node id nor a statement number raises an error instead of being
  // skipped.
  EXPECT_THROW(add_absolute_names_to_antlr_features(Value::list({Value::map({{"function", "X"}})})),
               tarnwick::shared::KeyError);
}

TEST_F(AbsoluteNames, ANodeIdGivenTwiceTakesItsLastName) {
  // Every value of that node id is stamped with the last identifier's
  // answer, whatever the value is, and the mapping keeps the id once.
  Value values = Value::list({
      ident("ID_1", "A", 1, {}, "A"),
      ident("ID_2", "C", 1),
      ident("ID_1", "B", 1),
      Value::map({{"feature_name", "ID_1"}, {"function", "IntegerLiteral"}, {"query_num", 1}}),
  });
  add_absolute_names_to_antlr_features(values);
  EXPECT_EQ(stamps(values), "ID_1=B ID_2=C ID_1=B ID_1=B");
  tarnwick::shared::reset_context_vars();
  // The pairs come in the order the ids were first met, so ID_1 stays ahead of ID_2 although its
  // name B was settled later.
  std::string mapping;
  for (const auto &[node, name] : get_absolute_names_from_antlr_features_new(values)) mapping += node + "=" + name + " ";
  EXPECT_EQ(mapping, "ID_1=B ID_2=C ");
  // The last count is 3 while the mapping holds two ids: it goes by identifier values, and ID_1 is
  // given by two of them.
  EXPECT_EQ(py_repr(resolution_log().as_map().at("summary")),
            "{'total_antlr_features': 4, 'feature_identifiers': 3, 'resolved_count': 3, 'antlr_mappings': 3}");
}
