// Enumerations: the base's lookups and printed forms, and the operations
// that single enumerations add.
#include <gtest/gtest.h>

#include <set>

#include "shared/enums.h"
#include "shared/error_codes.h"

namespace tarnwick::shared {
namespace {

// Exercises the shared enumeration templates (printing, parsing, lookup, conversion to Value) and
// then the functions that particular enumerations add, such as status ranks, SQLGlot names,
// category levels and list pairing. Failures come in two kinds, and the two helpers turn each into
// a string: app_code gives "code|message" for an ApplicationException, key_error gives the missing
// key. Either returns "no error" when nothing is thrown and lets other exception types through,
// which fails the test. Several expected sizes are fixed numbers, so adding a member means
// updating them here.
template <class F>
std::string app_code(F f) {
  try {
    f();
  } catch (const ApplicationException &e) {
    return e.code() + "|" + e.message();
  }
  return "no error";
}

// Catches KeyError alone, so an ApplicationException from the same call is not mistaken for a
// missing key.
template <class F>
std::string key_error(F f) {
  try {
    f();
  } catch (const KeyError &e) {
    return e.key();
  }
  return "no error";
}

TEST(EnumBase, PrintedForms) {
  EXPECT_EQ(enum_name(LanguageEnum::DUCKDB), "DUCKDB");
  EXPECT_EQ(enum_str(LanguageEnum::DUCKDB), "LanguageEnum.DUCKDB");
  EXPECT_EQ(enum_repr(LanguageEnum::DUCKDB), "<LanguageEnum.DUCKDB: 'DUCKDB'>");
  // Inside a Value the member is still an object with its own str and repr, which print the
  // enumeration's name as well as the member's.
  Value v = enum_value(CteTypeEnum::TRANSFORM_UO);
  EXPECT_EQ(v.as_object()->str(), "CteTypeEnum.TRANSFORM_UO");
  EXPECT_EQ(v.as_object()->repr(), "<CteTypeEnum.TRANSFORM_UO: 'TRANSFORM_UO'>");
}

TEST(EnumBase, FromStringReadings) {
  struct Case {
    const char *text;
    LanguageEnum expected;
  };
  // The member name is what counts. The part before the dot is not checked ("Whatever.DUCKDB"),
  // text after the name is ignored ("and more", ".c"), and in the angle-bracket form the name
  // beats the quoted value, so TRINO is read from "<LanguageEnum.TRINO: 'DUCKDB'>".
  for (const Case &c : std::vector<Case>{
           {"DUCKDB", LanguageEnum::DUCKDB},
           {"LanguageEnum.DUCKDB", LanguageEnum::DUCKDB},
           {"<LanguageEnum.DUCKDB: 'DUCKDB'>", LanguageEnum::DUCKDB},
           {"Whatever.DUCKDB", LanguageEnum::DUCKDB},
           {"LanguageEnum.DUCKDB and more", LanguageEnum::DUCKDB},
           {"<LanguageEnum.TRINO: 'DUCKDB'>", LanguageEnum::TRINO},
           {"a.TRINO.c", LanguageEnum::TRINO},
       })
    EXPECT_EQ(enum_from_string<LanguageEnum>(c.text), c.expected) << c.text;
}

TEST(EnumBase, FromStringFailures) {
  // These fit no accepted form: case matters, leading space is not trimmed, and empty text is an
  // error rather than a default.
  for (const char *text : {"duckdb", " DUCKDB", ""})
    EXPECT_EQ(app_code([&] { enum_from_string<LanguageEnum>(text); }),
              std::string("STRING-DOES-NOT-MATCH-ANY-KNOWN-ENUM-FORMAT|String '") + text +
                  "' does not match any known enum format.");
  // Once a text has a recognised form, an unknown member is a KeyError holding just the member
  // name, not the format error above.
  EXPECT_EQ(key_error([] { enum_from_string<LanguageEnum>("LanguageEnum.NOPE"); }), "NOPE");
  EXPECT_EQ(key_error([] { enum_from_string<LanguageEnum>("<LanguageEnum.NOPE: 'x'>"); }), "NOPE");
  // Digits count as word characters, so "1.5" reads as a dotted form with member "5" and fails on
  // the key.
  EXPECT_EQ(key_error([] { enum_from_string<LanguageEnum>("1.5"); }), "5");
  // Non-ASCII letters are word characters: a text form, so a missing key.
  EXPECT_EQ(key_error([] { enum_from_string<LanguageEnum>("Énum.Ünknown"); }), "Ünknown");
}

TEST(EnumBase, LookupsAndHasValue) {
  EXPECT_TRUE(enum_has_value<LanguageEnum>("DUCKDB"));
  // Unlike enum_from_string, this check takes only the bare value, so the dotted form is refused.
  for (const char *text : {"duckdb", "LanguageEnum.DUCKDB", ""}) EXPECT_FALSE(enum_has_value<LanguageEnum>(text));
  EXPECT_EQ(enum_from_value<RestrictionEnum>("ONLINE"), RestrictionEnum::ONLINE);
  // The two lookups report the same unknown text differently: enum_from_value throws ValueError,
  // enum_lookup throws KeyError.
  EXPECT_THROW(enum_from_value<RestrictionEnum>("NOWHERE"), ValueError);
  EXPECT_EQ(key_error([] { enum_lookup<RestrictionEnum>("NOWHERE"); }), "NOWHERE");
  EXPECT_TRUE(enum_has_value<DataTypeEnum>("ARRAYBIGINT"));
}

TEST(EnumBase, MemberEqualsItsPlainName) {
  EXPECT_EQ(enum_value(QuoteStyleEnum::BACKTICK), Value("BACKTICK"));
  EXPECT_EQ(Value("FOR"), enum_value(QueryClauseEnum::FOR));
  EXPECT_NE(enum_value(QueryClauseEnum::FOR), Value("WITH"));
  // Same name in two enumerations: the same string, so equal values.
  EXPECT_EQ(enum_value(LanguageEnum::SQL), enum_value(QueryModeEnum::SQL));
  EXPECT_EQ(enum_cast<QueryClauseEnum>(Value("FOR")), QueryClauseEnum::FOR);
  EXPECT_EQ(enum_cast<QueryClauseEnum>(enum_value(QueryClauseEnum::FOR)), QueryClauseEnum::FOR);
  // The value equals the plain string "SQL", but QueryClauseEnum has no such member, so the cast
  // gives nullopt instead of throwing.
  EXPECT_EQ(enum_cast<QueryClauseEnum>(enum_value(LanguageEnum::SQL)), std::nullopt);
}

// enum_members returns members in declaration order, so moving the first or last one breaks this
// test just as adding one does.
TEST(EnumBase, DeclarationOrderAndSizes) {
  auto cte = enum_members<CteTypeEnum>();
  ASSERT_EQ(cte.size(), 18u);
  EXPECT_EQ(cte.front(), CteTypeEnum::KEYS_AND_INPUTS);
  EXPECT_EQ(cte.back(), CteTypeEnum::ARRAY_MERGE_JOIN);
  EXPECT_EQ(enum_members<QueryClauseEnum>().front(), QueryClauseEnum::CONST);
  EXPECT_EQ(enum_members<QueryClauseEnum>().back(), QueryClauseEnum::OFFSET);
  EXPECT_EQ(enum_members<CorvexActionType>().size(), 21u);
  EXPECT_EQ(enum_members<LanguageEnum>().size(), 9u);
  EXPECT_EQ(enum_members<FunctionCategoryEnum>().size(), 82u);
  EXPECT_EQ(enum_members<DataTypeEnum>().size(), 78u);
  int count = 0;
  // Counts the registered enumerations themselves, not their members.
  for_each_enum_descriptor([&](const EnumDescriptor &) { ++count; });
  EXPECT_EQ(count, 19);
}

// Adjacent pairs pin the whole ranking, from highest to lowest: ACTIVE, BETA, DEPRECATED,
// HARD_DEPRECATED, DEV, TMP. DEV ranks below both deprecated states, so rank is not the order of
// the life cycle.
TEST(FeatureStatus, RankOrder) {
  using S = FeatureStatusEnum;
  EXPECT_TRUE(is_greater_than(S::ACTIVE, S::BETA));
  EXPECT_TRUE(is_greater_than(S::BETA, S::DEPRECATED));
  EXPECT_TRUE(is_greater_than(S::DEPRECATED, S::HARD_DEPRECATED));
  EXPECT_TRUE(is_greater_than(S::HARD_DEPRECATED, S::DEV));
  EXPECT_TRUE(is_greater_than(S::DEV, S::TMP));
  // The comparison is strict: equal statuses are not greater than each other.
  for (S s : enum_members<S>()) EXPECT_FALSE(is_greater_than(s, s));
}

// Allowed moves go forward: DEV to BETA or ACTIVE, and DEPRECATED to HARD_DEPRECATED. Going back
// is refused, and so is jumping from DEV straight to HARD_DEPRECATED.
TEST(FeatureStatus, Transitions) {
  using S = FeatureStatusEnum;
  struct Case {
    S from, to;
    bool allowed;
  };
  for (const Case &c : std::vector<Case>{{S::DEV, S::ACTIVE, true},
                                         {S::DEV, S::BETA, true},
                                         {S::DEPRECATED, S::HARD_DEPRECATED, true},
                                         {S::BETA, S::DEV, false},
                                         {S::ACTIVE, S::BETA, false},
                                         {S::DEPRECATED, S::ACTIVE, false},
                                         {S::DEV, S::HARD_DEPRECATED, false},
                                         {S::TMP, S::DEV, false},
                                         {S::HARD_DEPRECATED, S::DEPRECATED, false}})
    EXPECT_EQ(is_transition_allowed(c.from, c.to), c.allowed) << enum_name(c.from) << "->" << enum_name(c.to);
  // Staying in the same status is not a transition, so it is refused too.
  for (S s : {S::DEV, S::BETA, S::ACTIVE, S::DEPRECATED}) EXPECT_FALSE(is_transition_allowed(s, s));
}

TEST(FeatureStatus, RequiredFields) {
  using S = FeatureStatusEnum;
  EXPECT_TRUE(required_fields(S::TMP).empty());
  EXPECT_TRUE(required_fields(S::DEV).empty());
  EXPECT_TRUE(is_mutable(S::DEV));
  EXPECT_FALSE(is_mutable(S::BETA));
  for (S s : {S::BETA, S::ACTIVE, S::DEPRECATED, S::HARD_DEPRECATED}) {
    auto fields = required_fields(s);
    EXPECT_EQ(fields, (std::vector<std::string>{"owner", "notification_email", "description"}));
    // Emptying the returned list must not affect the next call, so callers can't alter the stored
    // field names.
    fields.clear();
    EXPECT_EQ(required_fields(s).size(), 3u);
  }
}

TEST(Language, SqlglotNames) {
  EXPECT_EQ(get_sqlglot_name(LanguageEnum::DATAFUSION), "DataFusion");
  EXPECT_EQ(get_sqlglot_name(LanguageEnum::BIGQUERY), "BigQuery");
  EXPECT_EQ(app_code([] { get_sqlglot_name(LanguageEnum::SQL); }),
            "LANGUAGE-NOT-SUPPORTED-BY-SQLGLOT|Language LanguageEnum.SQL not supported by SQLGlot");
  EXPECT_NE(app_code([] { get_sqlglot_name(LanguageEnum::DATAFUSION_ARROW); }), "no error");
  // Round trip through the printed form: "LanguageEnum.X" has to parse back to X for each
  // language, including those without a SQLGlot name.
  for (auto l : enum_members<LanguageEnum>()) EXPECT_EQ(enum_from_string<LanguageEnum>(enum_str(l)), l);
}

// A double underscore separates category from subcategory, while single ones belong to the names:
// DATE_AND_TIME__CONVERSION_DATE gives DATE_AND_TIME and CONVERSION_DATE. A name without it, like
// BITWISE, is its own category and has no subcategory.
TEST(FunctionCategory, Levels) {
  using F = FunctionCategoryEnum;
  EXPECT_EQ(category_name(F::MATH__ARITHMETIC), "MATH");
  EXPECT_EQ(subcategory_name(F::MATH__ARITHMETIC), "ARITHMETIC");
  EXPECT_EQ(category_name(F::DATE_AND_TIME__CONVERSION_DATE), "DATE_AND_TIME");
  EXPECT_EQ(subcategory_name(F::DATE_AND_TIME__CONVERSION_DATE), "CONVERSION_DATE");
  EXPECT_EQ(category_name(F::ARRAY_OF_ROWS__INDEXING), "ARRAY_OF_ROWS");
  EXPECT_EQ(category_name(F::BITWISE), "BITWISE");
  EXPECT_EQ(subcategory_name(F::BITWISE), std::nullopt);
  std::set<std::string> categories;
  int bare = 0;
  for (F f : enum_members<F>()) {
    categories.insert(category_name(f));
    // Adds 1 for each member without a subcategory. With 82 members and 13 bare ones, 69 have both
    // levels.
    bare += !subcategory_name(f).has_value();
  }
  EXPECT_EQ(categories.size(), 21u);
  EXPECT_EQ(bare, 13);
  // "MATH" is only the first half of member names, not a member, so it is not a value of the
  // enumeration.
  EXPECT_FALSE(enum_has_value<F>("MATH"));
  EXPECT_TRUE(enum_has_value<FunctionSubcategoryEnum>("DEFAULT"));
}

TEST(DataType, DisplayNames) {
  using T = DataTypeEnum;
  EXPECT_EQ(display_name(T::BIGINT), "BIGINT");
  EXPECT_EQ(display_name(T::PREPARED_STATEMENT), "PREPARED_STATEMENT");
  EXPECT_EQ(display_name(T::ARRAYVARCHAR), "ARRAY<VARCHAR>");
  // Each leading ARRAY becomes one level of angle brackets, so two of them nest. ARRAY alone has
  // no element type and prints empty brackets.
  EXPECT_EQ(display_name(T::ARRAYARRAYGENERIC), "ARRAY<ARRAY<GENERIC>>");
  EXPECT_EQ(display_name(T::ARRAY), "ARRAY<>");
}

TEST(DataType, Subsets) {
  using T = DataTypeEnum;
  auto all = data_type_subset("all_scalars");
  EXPECT_EQ(all.size(), 35u);
  // A set of the same size as the list shows that no type is listed twice.
  EXPECT_EQ(std::set<T>(all.begin(), all.end()).size(), 35u);
  for (T t : all) EXPECT_NE(enum_name(t).substr(0, 5), "ARRAY");
  EXPECT_EQ(data_type_subset("where"), (std::vector<T>{T::BOOLEAN, T::EMPTY}));
  // Subset names are matched exactly: "numeric" exists, "NUMERIC" does not, and the KeyError
  // carries the name as given.
  for (const char *bad : {"NUMERIC", "lists", ""})
    EXPECT_EQ(key_error([&] { data_type_subset(bad); }), bad);
  auto numeric = data_type_subset("numeric");
  // The caller gets its own list; clearing it leaves the stored subset with its 7 types.
  numeric.clear();
  EXPECT_EQ(data_type_subset("numeric").size(), 7u);
}

TEST(DataType, ListPairing) {
  using T = DataTypeEnum;
  EXPECT_EQ(type_to_typelist(T::BIGINT), T::ARRAYBIGINT);
  EXPECT_EQ(type_to_typelist(T::UNSPECIFIED), T::ARRAYUNSPECIFIED);
  EXPECT_EQ(typelist_to_type(T::ARRAYTYPE), T::TYPE);
  // The message goes on to name the type, so only the leading code is compared; 22 is the length
  // of that code, and the later cuts at 23 and 39 work the same way.
  for (T t : {T::ARRAYBIGINT, T::ARRAYARRAYGENERIC})
    EXPECT_EQ(app_code([&] { type_to_typelist(t); }).substr(0, 22), "TYPE-ALREADY-LIST-TYPE");
  // An ARRAY prefix is not enough for the already-a-list error: ARRAYINT is reported as outside
  // the 'list' subset, as are scalars without a list partner such as BITSTRING.
  EXPECT_EQ(app_code([] { type_to_typelist(T::ARRAYINT); }),
            "TYPE-NOT-IN-SUBSET-LIST|Type type_=<DataTypeEnum.ARRAYINT: 'ARRAYINT'> is not in subset('list')");
  for (T t : {T::ARRAYUNSPECIFIED, T::BITSTRING, T::PERMISSION, T::GENERIC})
    EXPECT_EQ(app_code([&] { type_to_typelist(t); }).substr(0, 23), "TYPE-NOT-IN-SUBSET-LIST");
  // The reverse direction uses one code for list types that have no pair and for BIGINT, which is
  // no list at all.
  for (T t : {T::ARRAYARRAYUNSPECIFIED, T::ARRAYBITSTRING, T::ARRAYARRAYGENERIC, T::BIGINT})
    EXPECT_EQ(app_code([&] { typelist_to_type(t); }).substr(0, 39), "LIST-TYPE-NOT-IN-ALL-TYPES-TO-TYPELISTS");
  auto pairs = all_types_to_typelists();
  EXPECT_EQ(pairs.size(), 23u);
  // Each of the 23 element types must survive the trip to its list type and back, so no two
  // elements may share a list type.
  for (auto [e, l] : pairs) EXPECT_EQ(typelist_to_type(type_to_typelist(e)), e);
}

}  // namespace
}  // namespace tarnwick::shared
