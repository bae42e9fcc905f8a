// Namespace records, their factories and the queries and checks of a
// statement's namespaces (USE, CREATE FEATURES ... IN, FROM).
#include "namespaces_support.h"
#include "shared/pyrepr.h"

using namespace ns_test;
using tarnwick::shared::py_repr;
using tarnwick::shared::ValueMap;
using tarnwick::translator::create_feature_specs_from_antlr;
using tarnwick::translator::create_namespace_context_from_antlr;

// Pins what the factory fills in for each key an entry lacks, as against a key that is present:
// defaults apply only to absent keys. The returned flag has no key of its own; it follows from
// as_name, so X is returned while Y, with an empty as_name, is not.
TEST(NamespaceFactories, SpecsTakeTheirFieldsFromTheEntries) {
  EXPECT_TRUE(create_feature_specs_from_antlr(Value::list()).empty());

  Value entries = Value::list({
      Value::map({{"name", "TW.SALES.REVENUE"}}),
      Value::map({{"name", "X"}, {"as_name", "X"}, {"statement_id", "s"}, {"multistatement_id", "m"}}),
      Value::map({{"name", "Y"}, {"as_name", ""}}),
      Value::map({{"name", "Z"}, {"as_name", Value()}, {"multistatement_id", Value()}}),
      Value::map({{"as_name", "W"}}),
  });
  auto specs = create_feature_specs_from_antlr(entries);
  ASSERT_EQ(specs.size(), 5u);
  // The fields run name, is_returned, statement_id, multistatement_id, is_with_feature. An entry
  // holding only a name therefore gets false for both flags and empty text, not null, for both
  // ids.
  EXPECT_EQ(specs[0], (FeatureSpec{Value("TW.SALES.REVENUE"), Value(false), Value(""), Value(""), Value(false)}));
  EXPECT_TRUE(specs[1].is_returned.truthy());
  EXPECT_EQ(specs[1].statement_id, Value("s"));
  EXPECT_EQ(specs[1].multistatement_id, Value("m"));
  EXPECT_FALSE(specs[2].is_returned.truthy());
  // A key present with a null value passes the null through.
  EXPECT_TRUE(specs[3].is_returned.is_null());
  EXPECT_TRUE(specs[3].multistatement_id.is_null());
  // The fifth entry has an as_name but no name, which is accepted: the name becomes empty text and
  // no error is raised.
  EXPECT_EQ(specs[4].name, Value(""));
  EXPECT_EQ(specs[4].is_with_feature, Value(false));

  // An entry that is no map is refused with the text Python gives for a missing get method, so the
  // wording is part of the contract.
  EXPECT_EQ(raised([] { create_feature_specs_from_antlr(Value::list({Value(3)})); }),
            "TypeError: 'int' object has no attribute 'get'");
}

TEST(NamespaceFactories, ContextKeepsTheCallersLists) {
  // These handles are kept so that the lists can grow after the context exists. Both pushes below
  // must show up in the context, which fails if the factory copies the lists.
  Value use = Value::list(), from = Value::list();
  NamespaceContext ctx = create_namespace_context_from_antlr(use, Value(), from);
  // Null for CREATE FEATURES ... IN adds no entry, so two empty lists combine to an empty one.
  EXPECT_EQ(py_repr(ctx.get_all_namespaces()), "[]");
  use.as_list().push_back(entry("TW.A", "_a"));
  from.as_list().push_back(entry("TW.B"));
  EXPECT_EQ(py_repr(ctx.get_all_namespaces()), "[['TW.A', '_a'], ['TW.B', None]]");
  // Equality goes by content: the right-hand context is built from fresh lists and still compares
  // equal.
  EXPECT_EQ(ctx, context({entry("TW.A", "_a")}, Value(), {entry("TW.B")}));
}

TEST(NamespaceContextQueries, CombinedListAndItsReadings) {
  struct Case {
    const char *label;
    NamespaceContext ctx;
    // Expected results are Python reprs, so None and quoted text stay distinct. In the two error
    // columns an empty string means that the check raises nothing.
    const char *all, *unnamed, *aliases, *single_error, *names_error;
  };
  // In "one unnamed per source" the walk meets TW.U, TW.C, TW.F, TW.G. Three have a null alias, so
  // the error lists those three in walk order, while the query for the unnamed namespace raises
  // nothing and answers the first, TW.U.
  const Case cases[] = {
      {"nothing", context({}), "[]", "None", "{}", "", ""},
      {"empty CREATE ... IN is absent", context({entry("TW.A")}, Value(""), {}), "[['TW.A', None]]", "'TW.A'", "{}",
       "", ""},
      {"order USE, CREATE ... IN, FROM", context({entry("TW.U", "_u")}, Value("TW.C"), {entry("TW.F", "_f")}),
       "[['TW.U', '_u'], ['TW.C', None], ['TW.F', '_f']]", "'TW.C'", "{'_u': 'TW.U', '_f': 'TW.F'}", "", ""},
      {"USE and CREATE ... IN both unnamed", context({entry("TW.U")}, Value("TW.C")), "[['TW.U', None], ['TW.C', None]]",
       "'TW.U'", "{}", "MULTIPLE_UNNAMED_NAMESPACES: Multiple unnamed namespaces not allowed: TW.U, TW.C", ""},
      {"one unnamed per source", context({entry("TW.U")}, Value("TW.C"), {entry("TW.F", "_f"), entry("TW.G")}),
       "[['TW.U', None], ['TW.C', None], ['TW.F', '_f'], ['TW.G', None]]", "'TW.U'", "{'_f': 'TW.F'}",
       "MULTIPLE_UNNAMED_NAMESPACES: Multiple unnamed namespaces not allowed: TW.U, TW.C, TW.G", ""},
      {"empty alias is neither unnamed nor an alias", context({entry("TW.A", ""), entry("TW.B")}),
       "[['TW.A', ''], ['TW.B', None]]", "'TW.B'", "{}", "", ""},
      {"later alias wins, first position kept",
       context({entry("TW.A", "_a"), entry("TW.B", "_b")}, Value(), {entry("TW.C", "_a")}),
       "[['TW.A', '_a'], ['TW.B', '_b'], ['TW.C', '_a']]", "None", "{'_a': 'TW.C', '_b': 'TW.B'}", "", ""},
      {"lower-case prefix, only the first named", context({entry("tw.sales", "_s")}, Value(), {entry("LOCAL.X", "_x")}),
       "[['tw.sales', '_s'], ['LOCAL.X', '_x']]", "None", "{'_s': 'tw.sales', '_x': 'LOCAL.X'}", "",
       "INVALID_NAMESPACE_NAME: Namespace not starting with TW. so invalid: tw.sales"},
      {"LOCAL. is no namespace", context({}, Value("LOCAL.NS")), "[['LOCAL.NS', None]]", "'LOCAL.NS'", "{}", "",
       "INVALID_NAMESPACE_NAME: Namespace not starting with TW. so invalid: LOCAL.NS"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(py_repr(c.ctx.get_all_namespaces()), c.all);
    EXPECT_EQ(py_repr(c.ctx.get_unnamed_namespace()), c.unnamed);
    EXPECT_EQ(py_repr(Value(c.ctx.get_alias_mapping())), c.aliases);
    // The two checks are independent and both run on every row: LOCAL.NS passes as a single
    // unnamed namespace and fails only on its prefix.
    EXPECT_EQ(raised([&] { c.ctx.validate_single_unnamed(); }), c.single_error);
    EXPECT_EQ(raised([&] { c.ctx.validate_namespace_names(); }), c.names_error);
  }
}

TEST(NamespaceContextQueries, CombinedListIsNewButHoldsTheContextsEntries) {
  Value use_entry = entry("TW.A", "_a");
  NamespaceContext ctx = context({use_entry}, Value("TW.C"));
  Value first = ctx.get_all_namespaces(), second = ctx.get_all_namespaces();
  // Each call builds its own outer list, so the push onto the first result reaches neither the
  // second result nor the context's USE list.
  EXPECT_NE(first.list_ptr(), second.list_ptr());
  first.as_list().push_back(entry("TW.X"));
  EXPECT_EQ(second.as_list().size(), 2u);
  EXPECT_EQ(ctx.ns_use.as_list().size(), 1u);
  // The entries inside are shared, not copied: a caller that edits an entry of the combined list
  // also edits the context's entry.
  EXPECT_EQ(first.as_list()[0].list_ptr(), use_entry.list_ptr());
}

TEST(NamespaceContextQueries, MalformedEntriesFailWhenTheWalkReachesThem) {
  // A well-formed entry is a pair of namespace and alias; these two have one element too many and
  // one too few.
  Value three = Value::list({"TW.B", Value(), "extra"});
  Value one = Value::list({"TW.B"});
  // The invalid namespace before the bad entry is still the one reported.
  NamespaceContext invalid_first = context({entry("tw.bad"), three});
  EXPECT_EQ(raised([&] { invalid_first.validate_namespace_names(); }),
            "INVALID_NAMESPACE_NAME: Namespace not starting with TW. so invalid: tw.bad");
  // The same context fails differently here: tw.bad is merely the first unnamed namespace, so the
  // walk goes on to the three-element entry and fails to unpack it.
  EXPECT_EQ(raised([&] { invalid_first.validate_single_unnamed(); }),
            "ValueError: too many values to unpack (expected 2)");
  // The whole list is walked even after the unnamed namespace was found.
  NamespaceContext short_entry = context({entry("TW.A")}, Value(), {one});
  EXPECT_EQ(raised([&] { short_entry.get_unnamed_namespace(); }),
            "ValueError: not enough values to unpack (expected 2, got 1)");
  EXPECT_EQ(raised([&] { short_entry.get_alias_mapping(); }),
            "ValueError: not enough values to unpack (expected 2, got 1)");
  // Bare text is refused as an entry; it is not unpacked character by character.
  EXPECT_EQ(raised([] { context({Value("TW.A")}).get_alias_mapping(); }),
            "TypeError: cannot unpack non-iterable str object");
  // The context helper takes a ValueList for USE and so cannot pass null, which is why the record
  // is built directly here.
  EXPECT_EQ(raised([] { NamespaceContext{Value(), Value(), Value::list()}.get_all_namespaces(); }),
            "TypeError: ns_use must be a list, not NoneType");
}
