// The namespace resolver: absolute names, the input checks, the record of
// names defined per multi-statement block, and the flattening of
// transaction blocks.
#include <algorithm>

#include "namespaces_support.h"
#include "shared/enums.h"

using namespace ns_test;
using tarnwick::shared::ValueMap;
using tarnwick::translator::NameAsk;
using tarnwick::translator::NamespaceResolver;
using tarnwick::translator::StatementAnswers;

namespace {

// Keeps the order of the resolved entries, so the expected strings in the tests check order as
// well as values. No entries give an empty string.
std::string render(const NamespaceResolver::Resolved &resolved) {
  std::string out;
  for (const auto &[name, absolute] : resolved) out += (out.empty() ? "" : ", ") + name + "=" + absolute;
  return out;
}

// The specs of one block as numbered asks: a text's number is its place
// among the distinct texts of `numbers`, which outlives the asks.
struct Numbered {
  // Only ever grows, so a text keeps its number from one statement to the next. A resolver that is
  // used for several statements has to be paired with one Numbered throughout.
  std::vector<std::string> numbers;
  // The asks point at the names inside the given specs, so the specs must outlive the returned
  // vector. A name that is no text gets number 0 and is not added to the list.
  std::vector<NameAsk> asks(const std::vector<FeatureSpec> &specs) {
    std::vector<NameAsk> out;
    for (const FeatureSpec &spec : specs) {
      const std::string *text = spec.name.string_like();
      uint32_t id = 0;
      if (text) {
        auto it = std::find(numbers.begin(), numbers.end(), *text);
        // For a new text the iterator is at the end, so the distance equals the index the text is
        // about to take: with X stored, Y gets 1 and is then pushed to place 1. The number has to
        // be taken before the push, which may invalidate the iterator.
        id = static_cast<uint32_t>(it - numbers.begin());
        if (it == numbers.end()) numbers.push_back(*text);
      }
      out.push_back(NameAsk{&spec.name, id, spec.is_returned.truthy(), spec.is_with_feature.truthy()});
    }
    return out;
  }
};

// The answers of resolve_asks rendered as render renders resolve_features',
// each ask's place checked to hold its own name.
std::string render_asks(NamespaceResolver &resolver, Numbered &numbered, const std::vector<FeatureSpec> &specs,
                        const NamespaceContext &ctx) {
  // Built in a statement of its own because it adds new texts to the numbers; the size passed to
  // the resolver below must already count them.
  const std::vector<NameAsk> asks = numbered.asks(specs);
  StatementAnswers answers;
  // The size is the count of all texts numbered so far, including those of earlier statements, so
  // every number in the asks lies below it.
  resolver.resolve_asks(asks, numbered.numbers.size(), ctx, answers);
  // An ASSERT macro cannot be used here, since it returns without a value and this function
  // returns a string. The loop below therefore runs over the places, not the specs.
  EXPECT_EQ(answers.places.size(), specs.size());
  for (size_t i = 0; i < answers.places.size(); ++i)
    EXPECT_EQ(answers.entries[answers.places[i]].first, *specs[i].name.string_like());
  std::string out;
  for (const auto &[name, absolute] : answers.entries) out += (out.empty() ? "" : ", ") + name + "=" + absolute;
  return out;
}

}  // namespace

// A name starting with TW. or LOCAL. stays as it is, and one like _s.A goes through the alias. A
// returned name becomes local unless CREATE FEATURES ... IN applies and it is no WITH feature. A
// used name takes its registry name if it has one, is local if the statement defines it, and
// otherwise falls to the unnamed namespace or, without one, to LOCAL.
TEST(NamespaceResolver, ResolutionTable) {
  struct Case {
    const char *label;
    NamespaceContext ctx;
    std::vector<FeatureSpec> specs;
    const char *expected;
    // Registry names given to the resolver before it runs, as pairs of name and absolute name. The
    // default lets rows without any leave the field out.
    std::vector<std::pair<std::string, std::string>> known = {};
  };
  const NamespaceContext none = context({});
  const NamespaceContext unnamed = context({entry("TW.NS")});
  // Both namespaces have aliases, so there is no unnamed one to fall back on. Only _s works as a
  // prefix: s.REVENUE is taken as a plain name and becomes LOCAL.s.REVENUE, although s is a known
  // alias.
  const NamespaceContext aliased = context({entry("TW.SALES", "_s")}, Value(), {entry("TW.OTHER", "s")});
  const NamespaceContext create_in = context({}, Value("TW.NS"));
  // Results hold one entry per distinct name, and a later occurrence may change its value but not
  // its place. In the last row B is entered first, then A; returning B afterwards turns its value
  // into LOCAL.B, yet B still comes before A.
  const Case cases[] = {
      {"empty list", unnamed, {}, ""},
      {"already absolute, case-sensitive prefixes", unnamed,
       {returned("TW.SALES.REVENUE"), used("LOCAL.X"), used("tw.sales.x"), returned("local.x")},
       "TW.SALES.REVENUE=TW.SALES.REVENUE, LOCAL.X=LOCAL.X, tw.sales.x=TW.NS.tw.sales.x, local.x=LOCAL.local.x"},
      {"absolute names ignore CREATE ... IN", create_in, {returned("TW.A.B"), returned("LOCAL.C")},
       "TW.A.B=TW.A.B, LOCAL.C=LOCAL.C"},
      {"through an alias, rest kept whole", aliased, {used("_s.REVENUE"), used("_s.A.B"), returned("_s.NEW")},
       "_s.REVENUE=TW.SALES.REVENUE, _s.A.B=TW.SALES.A.B, _s.NEW=TW.SALES.NEW"},
      {"alias without underscore and X._Y are plain names", aliased, {used("s.REVENUE"), returned("X._Y")},
       "s.REVENUE=LOCAL.s.REVENUE, X._Y=LOCAL.X._Y"},
      {"returned", none, {returned("X")}, "X=LOCAL.X"},
      {"returned under CREATE ... IN", create_in, {returned("X")}, "X=TW.NS.X"},
      {"WITH feature stays local", create_in, {returned("X", "m1", /*with=*/true)}, "X=LOCAL.X"},
      {"used with an unnamed namespace", unnamed, {used("Y")}, "Y=TW.NS.Y"},
      {"used without one", none, {used("Y")}, "Y=LOCAL.Y"},
      {"used after its local definition", unnamed, {returned("X"), used("X")}, "X=LOCAL.X"},
      {"used before its local definition", unnamed, {used("X"), returned("X")}, "X=LOCAL.X"},
      {"used twice", unnamed, {used("X"), used("X")}, "X=TW.NS.X"},
      {"registry name replaces an earlier definition", none, {returned("Y"), used("Y")}, "Y=TW.REG.Y",
       {{"Y", "TW.REG.Y"}}},
      {"later definition replaces the registry name", none, {used("Y"), returned("Y")}, "Y=LOCAL.Y",
       {{"Y", "TW.REG.Y"}}},
      {"first occurrence fixes the order", unnamed, {used("B"), used("A"), returned("B")}, "B=LOCAL.B, A=TW.NS.A"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Needs to be new for each row: the specs share block m1 by default and definitions are
    // remembered, so a second row returning X would fail as a duplicate.
    NamespaceResolver resolver;
    for (const auto &[name, absolute] : c.known) resolver.add_absolute_feature(name, absolute);
    std::vector<uint32_t> places;
    const NamespaceResolver::Resolved resolved = resolver.resolve_features(c.specs, c.ctx, places);
    EXPECT_EQ(render(resolved), c.expected);
    // Each spec's place holds its own name.
    ASSERT_EQ(places.size(), c.specs.size());
    for (size_t i = 0; i < places.size(); ++i) {
      // Stops the test before a place outside the entries is used as an index on the next line.
      ASSERT_LT(places[i], resolved.size());
      EXPECT_EQ(resolved.entries()[places[i]].first, tarnwick::translator::spec_name(c.specs[i]));
    }
    // The numbered asks of the same names answer the same.
    NamespaceResolver by_number;
    // The second resolver starts empty and needs the registry names again. The first cannot be
    // reused, as it has already recorded this row's returned names.
    for (const auto &[name, absolute] : c.known) by_number.add_absolute_feature(name, absolute);
    Numbered numbered;
    EXPECT_EQ(render_asks(by_number, numbered, c.specs, c.ctx), c.expected);
  }
}

// Fixes which error wins when several apply. The context is checked first, for unnamed namespaces
// and then for prefixes; after it come the names of the specs. Both ways of asking must raise the
// same text.
TEST(NamespaceResolver, InputErrors) {
  struct Case {
    const char *label;
    NamespaceContext ctx;
    std::vector<FeatureSpec> specs;
    const char *error;
  };
  // In the row "context checked first" three things are wrong: two unnamed namespaces, the
  // lower-case prefix of tw.a, and the name _X. Only the first is reported. _t.REVENUE is no
  // underscore error, because the dot makes it an alias reference; it fails since only _s is
  // known.
  const Case cases[] = {
      {"used underscore name", context({}), {used("_X")},
       "FEATURE_NAME_UNDERSCORE: Feature name cannot start with underscore: _X"},
      {"returned underscore name", context({}), {returned("A"), returned("_X")},
       "FEATURE_NAME_UNDERSCORE: Feature name cannot start with underscore: _X"},
      {"returned twice", context({}), {returned("X"), used("Y"), returned("X")},
       "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: X"},
      {"unknown alias", context({entry("TW.SALES", "_s")}), {used("_t.REVENUE")},
       "ALIAS_NOT_FOUND: Alias not found: _t"},
      {"context checked first: unnamed before names", context({entry("tw.a")}, Value("TW.B")), {used("_X")},
       "MULTIPLE_UNNAMED_NAMESPACES: Multiple unnamed namespaces not allowed: tw.a, TW.B"},
      {"context names before the input", context({entry("tw.a")}), {used("_X")},
       "INVALID_NAMESPACE_NAME: Namespace not starting with TW. so invalid: tw.a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    NamespaceResolver resolver;
    EXPECT_EQ(raised([&] { resolver.resolve_features(c.specs, c.ctx); }), c.error);
    NamespaceResolver by_number;
    Numbered numbered;
    EXPECT_EQ(raised([&] { render_asks(by_number, numbered, c.specs, c.ctx); }), c.error);
  }
  // A name that is no text is refused as the specs refuse it.
  NamespaceResolver by_number;
  Numbered numbered;
  // A gets number 0 as the first text, and the 3 gets number 0 for not being text. The number
  // alone cannot tell them apart, so the refusal must look at the value behind the pointer.
  const std::vector<FeatureSpec> not_text = {used("A"), FeatureSpec{Value(3), Value(false), Value("s1"), Value("m1"), Value(false)}};
  EXPECT_EQ(raised([&] { render_asks(by_number, numbered, not_text, context({})); }),
            "TypeError: feature name must be str, not int");
  // Called directly because resolve_features does not send a plain X through an alias; it resolves
  // such a name as LOCAL.X or in a namespace.
  EXPECT_EQ(raised([] { NamespaceResolver::_resolve_alias("X", ValueMap()); }),
            "INVALID_ALIAS_REFERENCE: Invalid aliased reference: X");
}

// Definitions outlive the call that made them. This test follows one resolver through several
// calls to show when a returned name is recorded and which block it then occupies.
TEST(NamespaceResolver, DefinitionsAreRecordedPerBlock) {
  NamespaceResolver resolver;
  const NamespaceContext ctx = context({});
  resolver.resolve_features({returned("X", "m1")}, ctx);
  EXPECT_EQ(raised([&] { resolver.resolve_features({returned("X", "m1")}, ctx); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: X");
  // X is taken in m1 but free in m2, so returning it there is allowed. Results are keyed by name
  // alone, so the two specs of different blocks share a single entry.
  EXPECT_EQ(render(resolver.resolve_features({returned("X", "m2"), used("X", "m1")}, ctx)), "X=LOCAL.X");

  // A failure after the checks leaves the returned names recorded...
  EXPECT_EQ(raised([&] { resolver.resolve_features({returned("Y", "m3"), used("_t.R", "m3")}, ctx); }),
            "ALIAS_NOT_FOUND: Alias not found: _t");
  // Y was recorded before the unknown alias stopped the earlier call, so repeating the statement
  // without the bad name still fails.
  EXPECT_EQ(raised([&] { resolver.resolve_features({returned("Y", "m3")}, ctx); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: Y");
  // ...a failure inside the checks records nothing.
  EXPECT_NE(raised([&] { resolver.resolve_features({returned("Z", "m4"), used("_Z", "m4")}, ctx); }), "");
  // W clashes with itself inside one call. Z stands between the two and is valid, but must not be
  // recorded either.
  EXPECT_NE(raised([&] { resolver.resolve_features({returned("W", "m4"), returned("Z", "m4"), returned("W", "m4")}, ctx); }), "");
  // Succeeds only if neither failed call above left Z or W behind in m4.
  EXPECT_EQ(render(resolver.resolve_features({returned("Z", "m4"), returned("W", "m4")}, ctx)), "Z=LOCAL.Z, W=LOCAL.W");

  // One record for each of m1 to m4, in the order in which they were first recorded, so index 3 is
  // m4 with its names Z and W.
  ASSERT_EQ(resolver.defined_features.blocks().size(), 4u);
  EXPECT_EQ(resolver.defined_features.blocks()[0].id, Value("m1"));
  EXPECT_EQ(resolver.defined_features.blocks()[3].names.size(), 2u);
}

TEST(NamespaceResolver, NumberedStatementsInTurn) {
  // One resolver over statements in turn: each statement's answers are its
  // own (a name met in an earlier one is new again), definitions carry
  // over, and a failed check records nothing of its statement.
  NamespaceResolver resolver;
  // Shared by all statements below, so X stays number 0 and Y number 1 even where a statement
  // names Y first.
  Numbered numbered;
  const NamespaceContext unnamed = context({entry("TW.NS")});
  EXPECT_EQ(render_asks(resolver, numbered, {used("X"), returned("Y"), used("X")}, unnamed), "X=TW.NS.X, Y=LOCAL.Y");
  // Without a namespace X is now LOCAL.X. An answer carried over from the first statement would
  // still read TW.NS.X.
  EXPECT_EQ(render_asks(resolver, numbered, {used("Y"), used("X")}, context({})), "Y=LOCAL.Y, X=LOCAL.X");
  // Z passes, then Y fails because the first statement returned it. Z must stay free, which the
  // next call relies on when it returns Z.
  EXPECT_EQ(raised([&] { render_asks(resolver, numbered, {returned("Z"), returned("Y")}, context({})); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: Y");
  // Y was defined by an earlier statement but resolves to TW.NS.Y here: a definition makes a used
  // name local only within its own statement, while it blocks a second definition from then on.
  EXPECT_EQ(render_asks(resolver, numbered, {returned("Z"), used("Y")}, unnamed), "Z=LOCAL.Z, Y=TW.NS.Y");
  // Y and Z are now both defined, and nothing else is: a statement failing
  // on Z after returning W leaves W free.
  EXPECT_EQ(raised([&] { render_asks(resolver, numbered, {returned("W"), returned("Z")}, context({})); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: Z");
  EXPECT_EQ(render_asks(resolver, numbered, {returned("W")}, context({})), "W=LOCAL.W");
  // The used X ahead of it makes no difference: Y remains defined after all the statements in
  // between, including the failed ones.
  EXPECT_EQ(raised([&] { render_asks(resolver, numbered, {used("X"), returned("Y")}, context({})); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: Y");
}

TEST(NamespaceResolver, OneCallOverSeveralBlocks) {
  // Each spec is checked against, and recorded in, its own block, however
  // the blocks alternate within the call.
  NamespaceResolver resolver;
  const NamespaceContext ctx = context({});
  resolver.resolve_features({returned("X", "m1")}, ctx);
  // P would be fine in m2, but X already exists in m1. The call is checked as a whole before
  // anything is recorded, so m2 gets no record.
  EXPECT_EQ(raised([&] { resolver.resolve_features({returned("P", "m2"), returned("X", "m1")}, ctx); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: X");
  // Switches m3, m4, m3, m4 within one call. X is accepted although m1 has it, because its own
  // block here is m4.
  resolver.resolve_features({returned("A", "m3"), returned("B", "m4"), returned("C", "m3"), returned("X", "m4")}, ctx);
  const auto &blocks = resolver.defined_features.blocks();
  ASSERT_EQ(blocks.size(), 3u);  // m1, m3, m4: the failed call recorded nothing
  // The names are sets, so the comparison ignores order. A and C end up together although B of
  // another block stood between them.
  EXPECT_EQ(blocks[1].names, (std::unordered_set<std::string>{"A", "C"}));
  EXPECT_EQ(blocks[2].names, (std::unordered_set<std::string>{"B", "X"}));

  // A block id that is not text is looked up for every spec: null is a
  // block of its own, and a list is refused as the host refuses the key.
  FeatureSpec in_null = returned("N");
  in_null.multistatement_id = Value();
  // M follows in m1 so that the call leaves the null block again; N must still have been filed
  // under null, as the repeated call shows.
  resolver.resolve_features({in_null, returned("M", "m1")}, ctx);
  EXPECT_EQ(raised([&] { resolver.resolve_features({in_null}, ctx); }),
            "DUPLICATE_FEATURE_DEFINITION: Duplicate feature definition: N");
  FeatureSpec in_list = returned("L");
  in_list.multistatement_id = Value::list();
  // K comes first with a valid text id, so the refusal has to come from the second spec's own
  // block id.
  EXPECT_EQ(raised([&] { resolver.resolve_features({returned("K", "m1"), in_list}, ctx); }),
            "TypeError: unhashable type: 'list'");
}

// Uses hand-written results, so the check is tested apart from the resolving. It joins each
// returned spec to its absolute name and looks for the LOCAL. prefix.
TEST(NamespaceResolver, AllReturnedFeaturesLocal) {
  NamespaceResolver resolver;
  NamespaceResolver::Resolved resolved{{"X", "LOCAL.X"}, {"Y", "TW.NS.Y"}, {"Z", "LOCAL.Z"}};
  // With no returned feature the answer is false, not true for want of a counterexample.
  EXPECT_FALSE(resolver._all_returned_features_local({used("X")}, resolved));
  // Y resolves outside LOCAL. but is only used, so it does not count; returning Y in the next line
  // turns the answer to false.
  EXPECT_TRUE(resolver._all_returned_features_local({returned("X"), used("Y"), returned("Z")}, resolved));
  EXPECT_FALSE(resolver._all_returned_features_local({returned("X"), returned("Y")}, resolved));
}

namespace {

// A null action type or with_features=false leaves the key out of the record altogether, which is
// not the same as a null value or an empty list.
Value statement(const char *id, Value action_type, std::vector<const char *> features, bool with_features = true) {
  ValueMap m;
  m.set("id", id);
  if (!action_type.is_null()) m.set("action_type", action_type);
  if (with_features) {
    tarnwick::shared::ValueList f;
    for (const char *name : features) f.push_back(Value(name));
    m.set("features", Value(std::move(f)));
  }
  return Value(std::move(m));
}

// "A C" for plain records, "M[A B|a1 b1]" for a merged block.
std::string render_statements(const Value &flattened) {
  std::string out;
  for (const Value &s : flattened.as_list()) {
    if (!out.empty()) out += " ";
    const ValueMap &m = s.as_map();
    // The lookup gives a null pointer for a record without an action type, such as B below, so the
    // pointer is tested before it is compared.
    if (const Value *type = m.find("action_type"); type && *type == Value("MERGED_TRANSACTION")) {
      out += "M[";
      std::string ids, features;
      for (const Value &inner : m.at("statements").as_list()) ids += (ids.empty() ? "" : " ") + inner.as_map().at("id").as_string();
      for (const Value &f : m.at("features").as_list()) features += (features.empty() ? "" : " ") + f.as_string();
      out += ids + "|" + features + "]";
    } else {
      out += m.at("id").as_string();
    }
  }
  return out;
}

}  // namespace

// A run from START to COMMIT becomes one merged record holding the statements between them and
// their features joined in order. Statements outside a block are passed through in place.
TEST(NamespaceResolver, FlattenTransactionBlocks) {
  using tarnwick::shared::CorvexActionType;
  using tarnwick::shared::enum_value;
  const Value A = statement("A", Value("CREATE_FEATURES"), {"a1"});
  const Value B = statement("B", Value(), {"b1", "b2"});
  // Has no features key at all, so merging must cope with its absence: START, C, B, COMMIT gives
  // only b1 and b2.
  const Value C = statement("C", enum_value(CorvexActionType::SELECT_FEATURES), {}, /*with_features=*/false);
  // START and COMMIT carry features of their own, s and c, so that the expected strings would show
  // it if a marker's features leaked into a merged record.
  const Value START = statement("START", enum_value(CorvexActionType::START_TRANSACTION), {"s"});
  const Value COMMIT = statement("COMMIT", Value("COMMIT_TRANSACTION"), {"c"});
  struct Case {
    std::vector<Value> in;
    const char *out;
  };
  // A block reaches the output only on COMMIT: in A, START, B the open block is dropped and A
  // remains. A second START begins afresh, so START, A, START, B, COMMIT keeps only B. A COMMIT
  // with no open block yields nothing, while START directly followed by COMMIT yields an empty
  // merged record.
  const Case cases[] = {
      {{A, B}, "A B"},
      {{START, A, B, COMMIT, C}, "M[A B|a1 b1 b2] C"},
      {{START, C, B, COMMIT}, "M[C B|b1 b2]"},
      {{START, COMMIT}, "M[|]"},
      {{A, START, B}, "A"},
      {{START, A, START, B, COMMIT}, "M[B|b1 b2]"},
      {{COMMIT, A}, "A"},
      {{}, ""},
  };
  NamespaceResolver resolver;
  for (const Case &c : cases) {
    Value flattened = resolver.flatten_multistatement(Value(tarnwick::shared::ValueList(c.in)));
    EXPECT_EQ(render_statements(flattened), c.out);
  }
  // Records are passed on, not copied; the merged feature list is new.
  Value flattened = resolver.flatten_multistatement(Value::list({START, A, COMMIT, C}));
  // The three records START, A, COMMIT collapse into index 0, which puts C at index 1. Comparing
  // pointers shows that it is the very same record.
  EXPECT_EQ(flattened.as_list()[1].map_ptr(), C.map_ptr());
  const ValueMap &merged = flattened.as_list()[0].as_map();
  EXPECT_EQ(merged.at("statements").as_list()[0].map_ptr(), A.map_ptr());
  // A is the only statement in the block, so its list could have been reused; a separate one keeps
  // later changes to the merged features out of A's record.
  EXPECT_NE(merged.at("features").list_ptr(), A.as_map().at("features").list_ptr());
  // The order of the keys is checked too, as the map keeps its entries in the order they were set.
  EXPECT_EQ(merged.entries()[0].first + " " + merged.entries()[1].first + " " + merged.entries()[2].first,
            "action_type statements features");
}

// Setting the USE list again for the same block replaces the earlier one; the two are not joined.
TEST(NamespaceResolver, MultistatementUseIsReplaced) {
  NamespaceResolver resolver;
  Value first = Value::list({entry("TW.A")}), second = Value::list({entry("TW.B", "_b")});
  resolver.set_multistatement_use("m1", first);
  resolver.set_multistatement_use("m1", second);
  ASSERT_EQ(resolver.multistatement_use.size(), 1u);
  // Pointer equality shows that the resolver keeps the caller's list itself, so later changes made
  // through that handle are seen here as well.
  EXPECT_EQ(resolver.multistatement_use.at("m1").list_ptr(), second.list_ptr());
}
