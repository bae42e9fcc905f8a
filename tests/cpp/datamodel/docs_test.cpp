// Documentation records, examples and the display order of categories.
#include "datamodel/functions/metadata.h"
#include "datamodel/functions/ordering.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::DataTypeEnum;
using tarnwick::shared::FunctionCategoryEnum;
using tarnwick::shared::FunctionSubcategoryEnum;
using tarnwick::shared::RestrictionEnum;
using tarnwick::shared::Value;
using tarnwick::shared::ValueList;

// Checks the documentation records, the example builder and the ranks that order function
// categories. Records are built through their factories and compared by value, so omitted fields
// must equal explicit empty ones. Loosely typed input, such as argument tuples and example
// outputs, is parsed into typed records, and bad lengths or element types must raise exact errors.
// The ordering test compares rank lookups with fixed numbers and then checks that repeated lookups
// build nothing new.
TEST(DocRecords, BuildersAndDefaults) {
  auto empty = FunctionDoc::create();
  EXPECT_FALSE(empty->description.has_value());
  EXPECT_EQ(empty->display_order, 0);
  EXPECT_TRUE(empty->tags.empty() && empty->signatures.empty() && empty->see_also.empty());
  // Both sides are dereferenced, so this compares contents; comparing the two pointers would fail
  // for separately created records.
  EXPECT_EQ(*empty, *FunctionDoc::create({.tags = {}, .signatures = {}, .see_also = {}}));
  auto op = OperatorDoc::create();
  EXPECT_FALSE(op->railroad_diagram.has_value());

  auto doc = FunctionDoc::create({.description = "Adds",
                                  .display_order = 250,
                                  .tags = {Tag::SKIP_HOMEPAGE},
                                  .signatures = {DocSignature{.parameters = {DocParam{"number1", "T", "First number to add"}},
                                                              .return_type = DocReturn{"T", "The sum"}}}});
  EXPECT_EQ(doc->tags, std::set<Tag>{Tag::SKIP_HOMEPAGE});
  EXPECT_FALSE(doc->signatures[0].parameters[0].optional);
  EXPECT_FALSE(doc->signatures[0].parameters[0].default_value.has_value());
  DocSignature a, b;
  EXPECT_TRUE(a.parameters.empty() && b.parameters.empty());
  EXPECT_NE(&a.parameters, &b.parameters);
}

// The display text is derived from the family, unless the fourth field gives its own wording. The
// type list is spelled out for the CUSTOM family.
TEST(DocRecords, GenericTypeDisplay) {
  using F = DocGenericTypeFamily;
  EXPECT_EQ((DocGenericType{"T", F::NUMERIC, {}, std::nullopt}).display(), "Any numeric type");
  EXPECT_EQ((DocGenericType{"T", F::COMPARABLE, {}, std::nullopt}).display(), "Any comparable type that supports ordering");
  EXPECT_EQ((DocGenericType{"T", F::ANY, {}, "Any timestamp type"}).display(), "Any timestamp type");
  EXPECT_EQ((DocGenericType{"T", F::ANY, {}, ""}).display(), "Any type");
  EXPECT_EQ((DocGenericType{"T", F::CUSTOM, {DataTypeEnum::DATE, DataTypeEnum::TIMESTAMP}, std::nullopt}).display(),
            "Custom types: DATE | TIMESTAMP");
  // With no types to join, the prefix remains, including its trailing space.
  EXPECT_EQ((DocGenericType{"T", F::CUSTOM, {}, std::nullopt}).display(), "Custom types: ");
  EXPECT_EQ(family_value(F::COMPARABLE), "comparable");
}

TEST(DocRecords, ArrayTypesAndArgumentTuples) {
  DocArrayType t{std::string("T")};
  EXPECT_EQ(t.str(), "ARRAY<T>");
  // The element is a shared pointer to a copy of t, which is how an array type can contain another
  // one.
  DocArrayType nested{std::make_shared<const DocArrayType>(t)};
  EXPECT_EQ(nested.str(), "ARRAY<ARRAY<T>>");
  // The constructor above accepts a bare string element, but the array() helper refuses one; it
  // takes a data type or another array type.
  EXPECT_EQ(error_message_of([] { array(std::string("T")); }), "Cannot create ArrayType with plain str element: 'T'");
  EXPECT_EQ(array(DataTypeEnum::BIGINT).str(), "ARRAY<BIGINT>");
  EXPECT_EQ(array(std::make_shared<const DocArrayType>(t)).str(), "ARRAY<ARRAY<T>>");

  auto arg = parse_argument({Value("number1"), Value("First number to add")});
  // Two elements are the minimum: optional falls back to false, and the default value and type
  // stay unset.
  EXPECT_EQ(arg, (FunctionArgument{"number1", "First number to add", false, std::nullopt, std::nullopt}));
  auto full = parse_argument({Value("n"), Value("d"), Value(true), Value("0"), Value("BIGINT")});
  EXPECT_EQ(full.type, "BIGINT");
  // One and six sit just outside the accepted range of 2 to 5.
  for (size_t n : {1u, 6u}) {
    ValueList items(n, Value("x"));
    EXPECT_EQ(error_code_of([&] { parse_argument(items); }), "ARGUMENT-TUPLE-MUST-HAVE-2-5-ELEMENTS");
    EXPECT_EQ(error_message_of([&] { parse_argument(items); }), "Argument tuple must have 2-5 elements, got " + std::to_string(n));
  }
  // A string is not coerced to a flag, so "yes" is an error and does not count as true.
  EXPECT_EQ(error_message_of([] { parse_argument({Value("n"), Value("d"), Value("yes")}); }), "'optional' must be bool, got str");
}

TEST(Examples, OutputTriplesAndRestrictions) {
  auto text = example("ADD(1, 2)", "3", Value("3"), "Basic");
  EXPECT_EQ(text.out, (ExampleOut{"3", std::nullopt, std::nullopt}));
  EXPECT_TRUE(text.restrictions.empty());
  // A two-element list gives text and type, and a third element fills the last field; a plain
  // value gives text alone.
  auto pair = example("ADD(1, 2)", "3", Value(ValueList{Value("3"), tarnwick::shared::enum_value(DataTypeEnum::BIGINT)}), "n");
  EXPECT_EQ(pair.out, (ExampleOut{"3", DataTypeEnum::BIGINT, std::nullopt}));
  auto triple = example("x", "3.0", Value(ValueList{Value(3.0), tarnwick::shared::enum_value(DataTypeEnum::DOUBLE), Value(5)}), "n",
                        std::vector<RestrictionEnum>{RestrictionEnum::TRINO});
  EXPECT_EQ(triple.out, (ExampleOut{"3.0", DataTypeEnum::DOUBLE, 5}));
  EXPECT_EQ(triple.restrictions, std::vector<RestrictionEnum>{RestrictionEnum::TRINO});
  // The text comes from the list's first element, not from the second argument "y": null becomes
  // "NULL", 1000 becomes "1000" and true becomes "True".
  EXPECT_EQ(example("x", "y", Value(ValueList{Value(), Value()}), "n").out.text, "NULL");
  EXPECT_EQ(example("x", "y", Value(ValueList{Value(int64_t{1000}), Value()}), "n").out.text, "1000");
  EXPECT_EQ(example("x", "y", Value(ValueList{Value(true), Value()}), "n").out.text, "True");
  for (size_t n : {1u, 4u})
    EXPECT_EQ(error_message_of([&] { example("x", "y", Value(ValueList(n, Value())), "n"); }),
              "Invalid out tuple length: " + std::to_string(n) + ", expected 2 or 3");
  // The second element has to be an enum value; a string that spells the type's name throws.
  EXPECT_THROW(example("x", "y", Value(ValueList{Value("1"), Value("BIGINT")}), "n"), tarnwick::shared::TypeError);
  EXPECT_EQ(examples_label().name, "");
  std::vector<ExampleItem> items = {examples_label("Basic"), text, pair, triple};
  // The label is dropped from the four items, leaving the three examples.
  EXPECT_EQ(examples_only(items).size(), 3u);
}

TEST(DisplayOrder, RanksOfMembersCategoriesAndSubcategories) {
  using C = FunctionCategoryEnum;
  // With 69 entries the valid ranks are 0 to 68, so a member rank of 69 below means the category
  // is not in the order.
  EXPECT_EQ(get_display_order().size(), 69u);
  struct Member {
    C c;
    int member, category;
  };
  // The two ranks are independent: STRING__HASH and METADATA have no place in the member order
  // (69) yet keep category ranks 7 and 15. ARRAY_OF_ROWS and its INDEXING member differ in member
  // rank, 52 and 53, but share category 12.
  const Member members[] = {
      {C::CORE__SEMANTICS, 0, 0}, {C::JSON, 40, 9},        {C::ARRAY_OF_ROWS, 52, 12},     {C::ARRAY_OF_ROWS__INDEXING, 53, 12},
      {C::BUSINESS__SIMULATIONS, 68, 16}, {C::PERMISSION, 69, 17}, {C::UDF, 69, 17},        {C::STRING__HASH, 69, 7},
      {C::METADATA, 69, 15},      {C::INTERNAL, 69, 17},
  };
  for (const auto &m : members) {
    EXPECT_EQ(get_member_display_order(m.c), m.member) << tarnwick::shared::enum_name(m.c);
    EXPECT_EQ(get_category_display_order(m.c), m.category) << tarnwick::shared::enum_name(m.c);
  }
  auto def = FunctionSubcategoryEnum::DEFAULT;
  EXPECT_EQ(get_subcategory_display_order(C::MATH__ROUNDING, def), 11);
  EXPECT_EQ(get_subcategory_display_order(C::CORE__BIND, def), 5);
  EXPECT_EQ(get_subcategory_display_order(C::ARRAY_OF_ROWS, def), 1);
  EXPECT_EQ(get_subcategory_display_order(C::CONDITIONAL, def), 0);
  EXPECT_EQ(get_subcategory_display_order(C::PERMISSION, def), 0);
  // Without a subcategory the result is 9999, behind the 11 that DEFAULT gets in the same
  // category.
  EXPECT_EQ(get_subcategory_display_order(C::MATH__ROUNDING, std::nullopt), 9999);
  // The counter is read after all three lookup functions have run, so their maps already exist and
  // the calls below must leave it unchanged.
  int builds = display_order_map_builds();
  get_member_display_order(C::JSON);
  get_category_display_order(C::JSON);
  get_subcategory_display_order(C::JSON, def);
  EXPECT_EQ(display_order_map_builds(), builds);
  EXPECT_EQ(builds, 3);
}
