// Feature construction over hand-built feature values: names and
// expressions, literal style details, errors, nested-query fields and their
// grouping, EXTEND defaults, the generated table-expression name and the
// AS-name features.
#include <gtest/gtest.h>

#include <functional>

#include "components/translator/antlr/construction.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/functions/function.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::antlr;
using tarnwick::shared::py_repr;
using tarnwick::shared::ValueList;

namespace {

class Construction : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The functions go into the global registry, so
  // all tests share them and `SetUp` does not clear them.
  static void SetUpTestSuite() {
    using tarnwick::datamodel::TemplateEntry;
    using tarnwick::shared::FunctionCategoryEnum;
    using tarnwick::shared::LanguageEnum;
    // Registers a function with a placeholder template, because these tests look at its positions
    // and category and not at rendered text. A position names the parameter at that index: the
    // first entry of a TC_PLUS call's `params` becomes `a`.
    auto declare = [](const char *name, std::vector<std::string> positions, FunctionCategoryEnum category) {
      tarnwick::datamodel::register_function({.name = name,
                                              .category = category,
                                              .templates = {{LanguageEnum::SQL, TemplateEntry::Text("x")}},
                                              .positions = std::move(positions)});
    };
    // The categories matter for nested queries: the group-by function receives a `group_by`
    // parameter there, while the arithmetic one does not.
    declare("TC_SUM", {"value"}, FunctionCategoryEnum::GROUP_BY__NUMERIC);
    declare("TC_PLUS", {"a", "b"}, FunctionCategoryEnum::MATH__ARITHMETIC);
    // Its two positions are what the nested-query test leaves null for construction to fill.
    declare("TC_QUERY", {"fields", "group_by"}, FunctionCategoryEnum::INTERNAL);
    // EXTEND is the library's own function once the library declares it.
    tarnwick::datamodel::load_function_library();
    if (!tarnwick::datamodel::get_global_function_registry().get_function("EXTEND"))
      declare("EXTEND", {"base", "features", "as_fields"}, FunctionCategoryEnum::INTERNAL);
  }
  // Construction writes its output data to context variables that outlive a single call. They are
  // reset before and after each test so that neither earlier nor later tests see leftovers.
  void SetUp() override { tarnwick::shared::reset_context_vars(); }
  void TearDown() override { tarnwick::shared::reset_context_vars(); }
};

// Builds one feature value. The keys stand in a fixed order, the id and function first and then
// the extras, which matters because error messages print the whole record.
Value rec(const char *id, const char *function, ValueMap extra = {}) {
  ValueMap m{{"feature_name", id}, {"function", function}};
  for (const auto &[k, v] : extra) m.set(k, v);
  return Value(std::move(m));
}

// Adds the type and value after the extras, so those two arguments win over entries of the same
// name in `extra`.
Value literal(const char *id, const char *type, Value value, ValueMap extra = {}) {
  extra.set("type", type);
  extra.set("value", value);
  return rec(id, "FEATURE_LITERAL", std::move(extra));
}

// Returns the code and message of a coded error, or the empty string when nothing is thrown.
// Exceptions of another kind pass through and fail the test.
std::string raised(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const tarnwick::shared::CodedException &e) {
    return e.code() + ": " + e.message();
  }
  return "";
}

// Lists the local features as name:function in the order of the set, so comparing the text also
// checks the order in which features were added.
std::string set_of(const FeaturesFromAntlr &out) {
  std::string s;
  for (const auto &[name, f] : out.local_features->items()) s += (s.empty() ? "" : " ") + name + ":" + f->function;
  return s;
}

}  // namespace

TEST_F(Construction, EmptyInput) {
  auto out = get_features_from_antlr_features(Value::list(), {});
  // An empty list is valid input and gives empty results, with `local_features` still a usable set
  // and not null.
  EXPECT_TRUE(out.ids_to_feature_names.empty() && out.ids_to_exprs.empty() && out.local_features->size() == 0);
  // The output record is written even when there is nothing to define. The same key occurs at two
  // levels, the inner one holding the empty definitions.
  Value record = tarnwick::shared::get_output_data();
  EXPECT_EQ(py_repr(record.as_map().at("unknown").as_map().at("local_feature_definition_dicts")),
            "{'local_feature_definition_dicts': {}}");
}

TEST_F(Construction, NamesAndExpressions) {
  // One value for each source of a name: an absolute name, none at all, a name given by an AS
  // value, that AS value itself, and a field identifier.
  Value values = Value::list({
      rec("ID_PRICE0", "FEATURE_IDENTIFIER", {{"feature_used", "PRICE"}, {"feature_absolute_name", "TW.S.PRICE"},
                                              {"stylistic_details", Value::map({{"quoted", true}})}}),
      literal("ID_ONE000", "IntegerLiteral", "1"),
      rec("ID_PLUS00", "TC_PLUS", {{"params", Value::list({"ID_PRICE0", "ID_ONE000"})}}),
      rec("ID_ASNAME", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "TOTAL"}, {"expression", "ID_PLUS00"}}),
      rec("ID_FIELD0", "FIELD_IDENTIFIER", {{"feature_used", "COL"}}),
  });
  auto out = get_features_from_antlr_features(values, {});
  std::string names;
  for (const auto &[id, name] : out.ids_to_feature_names) names += id + "=" + name + " ";
  // A generated name is a prefix plus the id without "ID_", so ID_ONE000 gives
  // UNNAMED_FEATURE_ONE000. ID_PLUS00 takes TOTAL from the AS value whose `expression` points to
  // it, and the field gets a generated name despite its `feature_used`.
  EXPECT_EQ(names, "ID_PRICE0=TW.S.PRICE ID_ONE000=UNNAMED_FEATURE_ONE000 ID_PLUS00=TOTAL ID_ASNAME=TOTAL "
                   "ID_FIELD0=UNNAMED_FEATURE_FIELD0 ");
  // The flag `quoted` from the record is turned into a named quote style on the expression.
  EXPECT_EQ(py_repr(out.ids_to_exprs.find("ID_PRICE0")->get()->stylistic_details), "{'quote_style': 'DOUBLE_QUOTE'}");
  EXPECT_TRUE(out.ids_to_exprs.find("ID_ONE000")->get()->is_literal());
  EXPECT_EQ(out.ids_to_exprs.find("ID_FIELD0")->get()->get_value_identifier(), "UNNAMED_FEATURE_FIELD0");
  // Of the five values the call alone becomes a local feature, under its AS name. The identifiers
  // and the unselected literal yield expressions only.
  EXPECT_EQ(set_of(out), "TOTAL:TC_PLUS");
  // Compares pointers: the argument of the call is the same expression object that the id maps to,
  // not an equal copy.
  EXPECT_EQ(out.local_features->get("TOTAL")->params.find("a")->get(), out.ids_to_exprs.find("ID_PRICE0")->get());
}

// A type literal's entity tag takes the absolute name last given to its
// name by an identifier, whichever spelling of the name gave it: names
// that differ in case alone share one entry.
TEST_F(Construction, EntityTagsTakeTheLastAbsoluteNameOfTheirName) {
  struct Case {
    std::vector<std::pair<const char *, const char *>> uses;  // feature used, absolute name
    const char *tagged;
  };
  // In the first row the pair users and A.USERS comes back after B.USERS, so a repeated pair has
  // to count again as the latest; skipping it would leave B.USERS. The third row shows that a
  // different name does not disturb the entry.
  const Case cases[] = {
      {{{"users", "A.USERS"}, {"USERS", "B.USERS"}, {"users", "A.USERS"}}, "BIGINT#A.USERS"},
      {{{"users", "A.USERS"}, {"Users", "B.USERS"}}, "BIGINT#B.USERS"},
      {{{"users", "A.USERS"}, {"users", "A.USERS"}, {"other", "C.OTHER"}}, "BIGINT#A.USERS"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tagged);
    // `SetUp` runs once for the whole test, so each row has to clear the context for itself.
    tarnwick::shared::reset_context_vars();
    ValueList values;
    int n = 0;
    for (const auto &[used, absolute] : c.uses) {
      // Gives each use an id of its own, such as ID_USE000 and ID_USE100, so the uses differ in
      // identity even where name and absolute name repeat.
      const std::string id = "ID_USE" + std::to_string(n++) + "00";
      values.push_back(rec(id.c_str(), "FEATURE_IDENTIFIER",
                           {{"feature_used", used}, {"feature_absolute_name", absolute}}));
    }
    // The part after the # is the name to look up. It is written in lower case, and the result
    // carries the absolute name in its place.
    values.push_back(rec("ID_TYPE000", "TYPE_LITERAL", {{"type", "TypeLiteral"}, {"value", "BIGINT#users"}}));
    auto out = get_features_from_antlr_features(Value(std::move(values)), {});
    const tarnwick::datamodel::ExprPtr *type = out.ids_to_exprs.find("ID_TYPE000");
    // `find` gives null for an unknown id, so this has to hold before the pointer is followed.
    ASSERT_TRUE(type);
    EXPECT_EQ((*type)->get_value_type()->serialize(tarnwick::shared::LanguageEnum::CORVEX), c.tagged);
  }
}

// The names the entity tags are read from are checked as text whether a
// type literal looks a tag up, names none, or there is no type literal.
TEST_F(Construction, AnIdentifierNameThatIsNoTextIsRefusedWhateverTheTypeLiterals) {
  // The null entry stands for a run without any type literal. It needs the cast because a bare
  // nullptr has another type than the texts, and the element type could then not be deduced.
  for (const char *type : {"BIGINT#users", "BIGINT", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(type ? type : "no type literal");
    tarnwick::shared::reset_context_vars();
    ValueList values;
    // The integer 7 as the used name is the one bad entry. The absolute name is valid text, so the
    // TypeError can come only from the name.
    values.push_back(rec("ID_USE000", "FEATURE_IDENTIFIER", {{"feature_used", 7}, {"feature_absolute_name", "A.USERS"}}));
    if (type) values.push_back(rec("ID_TYPE000", "TYPE_LITERAL", {{"type", "TypeLiteral"}, {"value", type}}));
    EXPECT_THROW(get_features_from_antlr_features(Value(std::move(values)), {}), tarnwick::shared::TypeError);
  }
}

// A node whose written name wins still holds its generated name against
// later nodes; a parse id held by two values takes the written name of
// either, in the place of its first value.
TEST_F(Construction, WrittenNamesOverClaimedAndRepeatedIds) {
  // Five values with four distinct ids. ID_TWICE0 is first an identifier with a written name and
  // later a literal without one, with ID_AFTER0 between them.
  Value values = Value::list({
      rec("ID_CLASH01", "FEATURE_IDENTIFIER", {{"feature_used", "PRICE"}, {"feature_absolute_name", "PRICE"}}),
      literal("ID_CLASH02", "IntegerLiteral", "2"),
      rec("ID_TWICE0", "FEATURE_IDENTIFIER", {{"feature_used", "COST"}, {"feature_absolute_name", "COST"}}),
      literal("ID_AFTER0", "IntegerLiteral", "4"),
      literal("ID_TWICE0", "IntegerLiteral", "3"),
  });
  auto out = get_features_from_antlr_features(values, {});
  std::string names;
  for (const auto &[id, name] : out.ids_to_feature_names) names += id + "=" + name + " ";
  // ID_TWICE0 appears once, as COST and ahead of ID_AFTER0: the later literal neither replaces the
  // name nor moves the entry.
  EXPECT_EQ(names, "ID_CLASH01=PRICE ID_CLASH02=UNNAMED_FEATURE_CLASH02 ID_TWICE0=COST "
                   "ID_AFTER0=UNNAMED_FEATURE_AFTER0 ");
}

// The calls of a statement carry its properties; a call's own subquery
// properties are merged over them for that call alone.
TEST_F(Construction, CallPropertiesAndSubqueryProperties) {
  // All three calls are given this same value, so a merge that wrote into it would change the
  // properties of the other calls too.
  const Value statement = Value::map({{"namespace_used", "NS"}});
  Value values = Value::list({
      literal("ID_ONE000", "IntegerLiteral", "1"),
      rec("ID_SUMA00", "TC_SUM", {{"params", Value::list({"ID_ONE000"})}, {"properties", statement}}),
      rec("ID_SUMB00", "TC_SUM",
          {{"params", Value::list({"ID_ONE000"})},
           {"properties", statement},
           {"subquery_properties", Value::map({{"namespace_used", "SUB"}, {"mode_temporary", true}})}}),
      rec("ID_SUMC00", "TC_SUM", {{"params", Value::list({"ID_ONE000"})}, {"properties", statement}}),
  });
  auto out = get_features_from_antlr_features(values, {});
  auto properties = [&](const char *name) { return py_repr(out.local_features->get(name)->properties); };
  EXPECT_EQ(properties("UNNAMED_FEATURE_SUMA00"), "{'namespace_used': 'NS'}");
  // NS gives way to SUB and `mode_temporary` is added, so the subquery's entries win where both
  // have a key.
  EXPECT_EQ(properties("UNNAMED_FEATURE_SUMB00"), "{'namespace_used': 'SUB', 'mode_temporary': True}");
  // This call comes after the one with subquery properties and must not inherit them.
  EXPECT_EQ(properties("UNNAMED_FEATURE_SUMC00"), "{'namespace_used': 'NS'}");
  // The caller's own map has to come through the merge unchanged.
  EXPECT_EQ(py_repr(statement), "{'namespace_used': 'NS'}");
}

TEST_F(Construction, LiteralStyleDetailsAndErrors) {
  struct Case {
    Value record;
    const char *style;
  };
  // A typed literal keeps its type and quotes as text, and a double keeps its trailing zero, which
  // the number itself would lose. A decimal gets no style details. The last row has an unknown
  // type but a null value, which gives an empty expression instead of an error.
  const Case cases[] = {
      {literal("ID_1", "BIGINT", "5"), "{'literal_text': \"BIGINT '5'\"}"},
      {literal("ID_1", "DoubleLiteral", "1.50"), "{'literal_text': '1.50'}"},
      {literal("ID_1", "StringLiteral", "x", {{"stylistic_details", Value::map({{"quote_style", "BACKTICK"}})}}),
       "{'quote_style': 'BACKTICK'}"},
      {literal("ID_1", "DecimalLiteral", "1.50"), "None"},
      {literal("ID_1", "NoSuchLiteral", Value()), "empty"},
  };
  for (const Case &c : cases) {
    auto out = get_features_from_antlr_features(Value::list({c.record}), {});
    const auto &expr = *out.ids_to_exprs.find("ID_1");
    // Emptiness is tested first, so the style details are read only from an expression that has
    // content.
    EXPECT_EQ(expr->is_empty() ? "empty" : py_repr(expr->stylistic_details), c.style);
  }
  struct Refused {
    Value record;
    const char *message;
  };
  // In contrast to the table above, an unknown type with a real value is an error, and so are an
  // absent type and a call without `params`. The last value has twenty digits and exceeds the
  // 64-bit maximum of 9223372036854775807.
  const Refused refused[] = {
      {rec("ID_1", "OTHER_LITERAL", {{"value", Value()}}),
       "MISSING-KEY-TYPE: Missing key 'type' in antlr_feature={'feature_name': 'ID_1', 'function': 'OTHER_LITERAL', "
       "'value': None}"},
      {literal("ID_1", "Nope", "1"), "LITERAL-NON-SUPPORTED: Type Nope is not in LITERAL_EQUIVALENTS={'IntegerLiteral': "},
      {rec("ID_1", "TC_PLUS"),
       "PARAMS-ENTRY-MISSING: Missing key 'params' in dict antlr_feature={'feature_name': 'ID_1', 'function': 'TC_PLUS'}"},
      {literal("ID_1", "BIGINT", "99999999999999999999"),
       "INVALID-VALUE-FOR-LITERAL-TYPE: Invalid value '99999999999999999999' for literal type BIGINT."},
  };
  for (const Refused &r : refused) {
    std::string got = raised([&] { get_features_from_antlr_features(Value::list({r.record}), {}); });
    // Only the beginning is compared, because the message on unsupported types goes on to print
    // its whole table. An empty result, meaning that nothing was thrown, fails as well.
    EXPECT_TRUE(got.starts_with(r.message)) << got;
  }
}

TEST_F(Construction, NestedQueryFieldsAndGrouping) {
  // Builds a call that belongs to the nested query ID_QUERY0. The link is the id in
  // `nested_query_name`, not the position in the list.
  auto nested = [](const char *id, const char *function, ValueList params) {
    return rec(id, function, {{"params", Value(std::move(params))}, {"nested_query_name", "ID_QUERY0"}});
  };
  // The query comes last and both of its params are null, so its fields must be gathered from the
  // values that name it.
  Value values = Value::list({
      rec("ID_X00000", "FEATURE_IDENTIFIER", {{"feature_used", "X"}, {"nested_query_name", "ID_QUERY0"}}),
      nested("ID_SUM001", "TC_SUM", {"ID_X00000"}),
      nested("ID_PLUS01", "TC_PLUS", {"ID_X00000", "ID_X00000"}),
      nested("ID_SUM002", "TC_SUM", {"ID_X00000"}),
      rec("ID_QUERY0", "TC_QUERY", {{"params", Value::list({Value(), Value()})}}),
  });
  auto out = get_features_from_antlr_features(values, {});
  auto query = out.local_features->get("UNNAMED_FEATURE_QUERY0");
  ASSERT_TRUE(query);
  std::vector<std::string> fields;
  // Turns each field into its name and the text of its `group_by`, with a dash where the parameter
  // is not set.
  for (const auto &f : query->params.find("fields")->get()->get_inner_exprs()) {
    auto feature = f->get_value_feature();
    fields.push_back(feature->name + ":" + (feature->params.contains("group_by")
                                                ? feature->params.find("group_by")->get()->repr()
                                                : std::string("-")));
  }
  // The three calls make three fields and the fourth is the added aggregation key. The identifier
  // ID_X00000 names the query too but does not become a field.
  ASSERT_EQ(fields.size(), 4u);
  // The first 27 characters are the 20 of the name, the colon and the start of the array's text,
  // enough to show that an array was set without fixing its contents.
  EXPECT_EQ(fields[0].substr(0, 27), "UNNAMED_FIELD_SUM001:ArrayE");
  EXPECT_EQ(fields[1], "UNNAMED_FIELD_PLUS01:-");
  EXPECT_EQ(fields[3], "FAKE_AGGREGATION_KEY:-");
  // The nested calls appear only inside the query. None of them is listed as a local feature of
  // its own.
  EXPECT_EQ(set_of(out), "UNNAMED_FEATURE_QUERY0:TC_QUERY");
}

TEST_F(Construction, ExtendDefaultsAndGeneratedTableNames) {
  // EXTEND gets a base, two features and two field names, the second of them null, so that a
  // default has to be found for ID_B00000.
  Value values = Value::list({
      rec("ID_A00000", "FEATURE_IDENTIFIER", {{"feature_used", "A"}}),
      rec("ID_B00000", "FEATURE_IDENTIFIER", {{"feature_used", "B"}}),
      rec("ID_T00000", "FEATURE_IDENTIFIER", {{"feature_used", "T"}}),
      rec("ID_F00000", "FIELD_LITERAL", {{"type", "FieldLiteral"}, {"value", "fa"}}),
      rec("ID_EXTEND", "EXTEND", {{"params", Value::list({"ID_T00000", Value::list({"ID_A00000", "ID_B00000"}),
                                                         Value::list({"ID_F00000", Value()})})}}),
      rec("ID_AS0000", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "_E"}, {"expression", "ID_EXTEND"}}),
  });
  auto out = get_features_from_antlr_features(values, {});
  ASSERT_EQ(out.local_features->size(), 1u);
  const auto &[name, feature] = out.local_features->items()[0];
  // The feature is stored under a generated name of the 12-character prefix plus 8 more
  // characters, 20 in all. The written name _E is not lost: the id still maps to a name that
  // begins with it.
  EXPECT_EQ(name.substr(0, 12), "UNNAMED_CTE_");
  EXPECT_EQ(name.size(), 20u);
  EXPECT_EQ(feature->name, name);
  EXPECT_EQ(out.ids_to_feature_names.find("ID_EXTEND")->substr(0, 2), "_E");
  auto as_fields = feature->params.find("as_fields")->get()->get_inner_exprs();
  ASSERT_EQ(as_fields.size(), 2u);
  // The null field name was filled with the name of the feature at the same index, which is B.
  EXPECT_EQ(py_repr(as_fields[1]->get_value()), "'B'");

  // The same records give the same generated name on every run.
  tarnwick::shared::reset_context_vars();
  Value again = Value::list({});
  // Deep copies keep the second run apart from the first, so an equal name has to follow from the
  // contents of the records and not from shared objects.
  for (const Value &v : values.as_list()) again.as_list().push_back(v.deep_copy());
  EXPECT_EQ(get_features_from_antlr_features(again, {}).local_features->items()[0].first, name);
}

TEST_F(Construction, AsNameFeatures) {
  // TOTAL and ITEM alias an identifier, THREE names a literal and so becomes a VALUE, and N takes
  // the prefix N1 from its `namespace_in`. SELF names an identifier of the same name and yields no
  // feature. The two selected literals get generated names and come before all AS names.
  Value values = Value::list({
      rec("ID_PRICE0", "FEATURE_IDENTIFIER", {{"feature_used", "PRICE"}}),
      rec("ID_AS0001", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "TOTAL"}, {"expression", "ID_PRICE0"},
                                              {"namespace", "MAIN"}}),
      literal("ID_LIT001", "IntegerLiteral", "3", {{"query_clause", "SELECT"}}),
      rec("ID_AS0002", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "THREE"}, {"expression", "ID_LIT001"},
                                              {"namespace", "_"}}),
      rec("ID_AS0003", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "N"}, {"expression", "ID_PRICE0"},
                                              {"namespace", "MAIN"},
                                              {"properties", Value::map({{"namespace_in", "N1"}})}}),
      rec("ID_AS0004", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "ITEM"}, {"expression", "ID_PRICE0"},
                                              {"namespace", "__FOR__"}}),
      rec("ID_SELF00", "FEATURE_IDENTIFIER", {{"feature_used", "SELF"}}),
      rec("ID_AS0005", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "SELF"}, {"expression", "ID_SELF00"}}),
      literal("ID_LIT002", "IntegerLiteral", "4", {{"to_select", true}}),
      rec("ID_LIT003", "TYPE_LITERAL", {{"type", "TypeLiteral"}, {"value", "BIGINT"}, {"to_select", true}}),
  });
  auto out = get_features_from_antlr_features(values, {});
  // A name given in FOR is a feature of the query as one given in WITH is.
  EXPECT_EQ(set_of(out),
            "UNNAMED_FEATURE_LIT002:VALUE UNNAMED_FEATURE_LIT003:VALUE TOTAL:ALIAS THREE:VALUE N1.N:ALIAS ITEM:ALIAS");
  auto three = out.local_features->get("THREE");
  // Both fields are optional, so they are checked before being read. The clause SELECT comes from
  // the literal's own record, not from the AS value.
  ASSERT_TRUE(three->query_clause && three->stylistic_form);
  EXPECT_EQ(tarnwick::shared::enum_name(*three->query_clause), "SELECT");
  EXPECT_EQ(tarnwick::shared::enum_name(*three->stylistic_form), "LITERAL");
  auto total = out.local_features->get("TOTAL");
  // An ALIAS feature keeps what it stands for in its `feature` parameter, here the identifier
  // PRICE.
  EXPECT_EQ(total->params.find("feature")->get()->get_value_identifier(), "PRICE");
}

TEST_F(Construction, AsNameAndLiteralFeaturesTakeTheirFieldsFromTheirValues) {
  // An AS name keeps its own span and its statement's properties, and takes
  // the formatting of the value it names; a selected literal its own span.
  const Value props = Value::map({{"namespace_used", "TW.A"}});
  // The four entries become one list in this order, start line and column and then stop line and
  // column: [2, 4, 2, 9].
  const ValueMap span{{"start_line", 2}, {"start_column", 4}, {"stop_line", 2}, {"stop_column", 9}};
  ValueMap as_name{{"as_name", true}, {"feature_used", "W"}, {"expression", "ID_LIT001"}, {"namespace", "_"},
                   {"properties", props}};
  for (const auto &[k, v] : span) as_name.set(k, v);
  // The literal gives W its declaration order of 2. Its `stylistic_form` is present but null, and
  // W must still end up with the form LITERAL. The second AS value has neither a span nor
  // properties.
  Value values = Value::list({
      literal("ID_LIT001", "IntegerLiteral", "3", {{"declaration_order", 2}, {"stylistic_form", Value()}}),
      rec("ID_AS0001", "FEATURE_IDENTIFIER", as_name),
      rec("ID_PRICE0", "FEATURE_IDENTIFIER", {{"feature_used", "PRICE"}}),
      rec("ID_AS0002", "FEATURE_IDENTIFIER",
          {{"as_name", true}, {"feature_used", "P"}, {"expression", "ID_PRICE0"}, {"namespace", "__FOR__"}}),
      literal("ID_LIT002", "IntegerLiteral", "4", [&] {
        // Works on a copy, so adding `to_select` leaves `span` as it is.
        ValueMap m = span;
        m.set("to_select", true);
        return m;
      }()),
  });
  auto out = get_features_from_antlr_features(values, {});
  EXPECT_EQ(set_of(out), "UNNAMED_FEATURE_LIT002:VALUE W:VALUE P:ALIAS");
  auto w = out.local_features->get("W");
  EXPECT_EQ(py_repr(w->meta), "{'position_info': [2, 4, 2, 9]}");
  EXPECT_EQ(py_repr(w->properties), "{'namespace_used': 'TW.A'}");
  ASSERT_TRUE(w->declaration_order && w->query_clause && w->stylistic_form);
  EXPECT_EQ(*w->declaration_order, 2);
  // Neither record states a clause, so WITH is the default for this name, while the name with the
  // namespace __FOR__ gets FOR below.
  EXPECT_EQ(tarnwick::shared::enum_name(*w->query_clause), "WITH");
  EXPECT_EQ(tarnwick::shared::enum_name(*w->stylistic_form), "LITERAL");
  auto p = out.local_features->get("P");
  // Without a span the metadata is empty; no position list filled with nulls is made.
  EXPECT_EQ(py_repr(p->meta), "{}");
  EXPECT_EQ(py_repr(p->properties), "{}");
  ASSERT_TRUE(p->query_clause);
  EXPECT_EQ(tarnwick::shared::enum_name(*p->query_clause), "FOR");
  EXPECT_FALSE(p->declaration_order);  // W's fields stay W's
  auto lit = out.local_features->get("UNNAMED_FEATURE_LIT002");
  EXPECT_EQ(py_repr(lit->meta), "{'position_info': [2, 4, 2, 9]}");
  // The literal has no properties in its record, and those of the AS value W must not reach it.
  EXPECT_EQ(py_repr(lit->properties), "{}");
}

TEST_F(Construction, AnAsNameTakesTheFormattingOfTheLastValueOfItsId) {
  // The id ID_LIT001 occurs before and after the AS value that refers to it, with the orders 1 and
  // 5. Getting 5 shows that the formatting is looked up over the whole list, not just the part
  // read so far.
  Value values = Value::list({
      literal("ID_LIT001", "IntegerLiteral", "3", {{"declaration_order", 1}}),
      rec("ID_AS0001", "FEATURE_IDENTIFIER", {{"as_name", true}, {"feature_used", "W"}, {"expression", "ID_LIT001"}}),
      literal("ID_LIT001", "IntegerLiteral", "3", {{"declaration_order", 5}}),
  });
  auto w = get_features_from_antlr_features(values, {}).local_features->get("W");
  ASSERT_TRUE(w && w->declaration_order);
  EXPECT_EQ(*w->declaration_order, 5);
}
