// Expressions, features and the local feature set: factories, readers,
// identity, copies, and dispatch of the hub operations.
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "components/translator/functions/library.h"
#include "datamodel/misc/models.h"
#include "shared/context_vars.h"
#include "shared/rewrite_summary.h"
#include "test_support.h"

#include <thread>

using namespace tarnwick::datamodel;
using tarnwick::shared::DataTypeEnum;
using tarnwick::shared::LanguageEnum;
using tarnwick::shared::Value;

namespace {

FeaturePtr input(const std::string &name) {
  return create_feature_or_raise({{"name", Value(name)},
                                  {"function", Value("INPUT")},
                                  {"params", to_value(ExprMap{{"type", Expression::LiteralType(scalar("BIGINT"))}})}});
}

}  // namespace

TEST(Expressions, FactoriesKindsAndReaders) {
  auto id = Expression::Identifier("USERS.AGE");
  EXPECT_TRUE(id->is_identifier() && id->is_not_empty() && !id->is_literal());
  EXPECT_EQ(id->get_value_identifier(), "USERS.AGE");
  EXPECT_EQ(id->get_value_feature_name(), "USERS.AGE");

  auto big = Expression::LiteralBigint(42);
  EXPECT_EQ(big->get_value_int(), 42);
  EXPECT_TRUE(big->get_type()->is_bigint());
  EXPECT_EQ(Expression::LiteralVarchar("17")->get_value_int(), 17);
  EXPECT_EQ(Expression::Literal(Value("TRUE"), DataTypeEnum::BOOLEAN)->get_value_bool(), true);
  EXPECT_TRUE(Expression::Literal(Value("x"), DataTypeEnum::ARRAYVARCHAR)->get_type()->is_array());

  auto t = Expression::LiteralType(scalar("DATE"));
  EXPECT_TRUE(t->get_type()->is_type());
  EXPECT_TRUE(t->get_value_type()->is_date());
  EXPECT_EQ(error_code_of([&] { big->get_value_type(); }), "EXPR-WRONG-KIND");
  EXPECT_EQ(error_code_of([&] { big->get_value_identifier(); }), "EXPR-WRONG-KIND");

  auto f = input("A");
  auto lit = Expression::LiteralFeature(f);
  EXPECT_EQ(lit->get_value_feature(), f);
  EXPECT_EQ(lit->get_value_feature_name(), "A");
  EXPECT_EQ(Expression::LiteralFeature("B")->get_value_feature_name(), "B");

  auto e = Expression::Empty();
  EXPECT_TRUE(e->is_empty() && !e->truthy());
  EXPECT_TRUE(e->get_inner_exprs().empty());

  auto list = Expression::IdentifierList({"A", "B"});
  EXPECT_TRUE(list->is_array());
  ASSERT_EQ(list->get_inner_values().size(), 2u);
  EXPECT_EQ(list->get_inner_values()[1], Value("B"));
  // Appending to an array's elements extends the expression itself.
  static_cast<ArrayExpr &>(*list).value.push_back(Expression::Identifier("C"));
  EXPECT_EQ(expr_to_feature_names(list), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(feature_names_to_expr({"A", "B"})->equals(*Expression::IdentifierList({"A", "B"})));
}

TEST(Expressions, TypeFromLocalFeaturesAndJson) {
  LocalFeatures lf;
  auto a = input("A");
  a->feature_type = scalar("BIGINT");
  lf.set("A", a);
  EXPECT_TRUE(Expression::Identifier("A")->get_type(&lf)->is_bigint());
  EXPECT_EQ(Expression::Identifier("A")->get_type(), nullptr);
  EXPECT_EQ(Expression::LiteralVarchar("it's")->to_json(), R"({"kind":"LITERAL","type":"VARCHAR","value":"it's"})");
  EXPECT_EQ(Expression::IdentifierList({"A"})->to_json(), R"({"kind":"ARRAY","value":[{"kind":"IDENTIFIER","value":"A"}]})");
  EXPECT_EQ(Expression::Empty()->to_json(), R"({"kind":"EMPTY"})");
}

// An expression holds its written form only when it has one: a new one
// reads null, a map set is read back (also as the host attribute), a copy
// shares the map but not the holder, and setting null drops it again.
TEST(Expressions, WrittenFormIsHeldOnlyWhenSet) {
  // The kind and the written form share one word.
  EXPECT_LE(sizeof(Expr), sizeof(tarnwick::shared::HostObject) + sizeof(TypePtr) + sizeof(void *));
  EXPECT_LE(sizeof(LiteralExpr), sizeof(Expr) + sizeof(Value));
  auto lit = Expression::LiteralBigint(7);
  EXPECT_TRUE(lit->stylistic_details.is_null());
  EXPECT_EQ(lit->get_attr("stylistic_details"), Value());

  const Value style = Value::map({{"literal_text", "7.0"}});
  lit->stylistic_details = style;
  EXPECT_TRUE(lit->stylistic_details.is_map());
  EXPECT_EQ(lit->get_attr("stylistic_details"), style);
  EXPECT_EQ(lit->stylistic_details.value().map_ptr(), style.map_ptr());

  auto list = std::make_shared<ArrayExpr>(std::vector<ExprPtr>{Expression::Identifier("A")});
  list->value[0]->stylistic_details = Value::map({{"quote_style", "BACKTICK"}});
  auto copy = list->clone();
  const auto &copied = static_cast<ArrayExpr &>(*copy).value[0]->stylistic_details;
  EXPECT_EQ(copied.value().map_ptr(), list->value[0]->stylistic_details.value().map_ptr());
  static_cast<ArrayExpr &>(*copy).value[0]->stylistic_details = Value();
  EXPECT_TRUE(static_cast<ArrayExpr &>(*copy).value[0]->stylistic_details.is_null());
  EXPECT_EQ(list->value[0]->stylistic_details, Value::map({{"quote_style", "BACKTICK"}}));
  EXPECT_TRUE(copy->equals(*list));  // the written form is no part of equality
}

// Written forms held out of line stay each expression's own while many are
// held at once, on several threads, past the first blocks of the store, and
// while others are let go and their places taken again.
TEST(Expressions, ManyWrittenFormsStayTheirOwn) {
  auto style = [](int t, int i) { return Value::map({{"literal_text", std::to_string(t) + ":" + std::to_string(i)}}); };
  auto run = [&](int t, int count) {
    std::vector<ExprPtr> held;
    for (int i = 0; i < count; ++i) {
      held.push_back(Expression::LiteralBigint(i));
      held.back()->stylistic_details = style(t, i);
    }
    for (int i = 0; i < count; i += 2) held[static_cast<size_t>(i)].reset();  // places set free
    std::vector<ExprPtr> again;
    for (int i = 0; i < count / 2; ++i) {
      again.push_back(Expression::Identifier("A")->clone());
      again.back()->stylistic_details = style(t, -i);
      if (i % 3 == 0) again.back()->stylistic_details = Value();
    }
    int wrong = 0;
    for (int i = 1; i < count; i += 2)
      if (!(held[static_cast<size_t>(i)]->stylistic_details == style(t, i))) ++wrong;
    for (int i = 0; i < count / 2; ++i) {
      const auto &form = again[static_cast<size_t>(i)]->stylistic_details;
      if (i % 3 == 0 ? !form.is_null() : !(form == style(t, -i))) ++wrong;
    }
    return wrong;
  };
  EXPECT_EQ(run(0, 5000), 0);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, -1);
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { wrong[static_cast<size_t>(t)] = run(t + 1, 3000); });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The JSON text of literals whose values need the writer's care: floats,
// escapes, non-ASCII text, map keys out of order, nested expressions.
TEST(Expressions, JsonTextOfLiteralValues) {
  using tarnwick::shared::ValueList;
  using tarnwick::shared::ValueMap;
  auto lit = [](Value v) { return Expression::Literal(std::move(v), DataTypeEnum::VARCHAR)->to_json(); };
  const std::string head = R"({"kind":"LITERAL","type":"VARCHAR","value":)";
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(1.0), "1.0"},
      {Value(0.1), "0.1"},
      {Value(1e300), "1e+300"},
      {Value(-7), "-7"},
      {Value(true), "true"},
      {Value(), "null"},
      {Value("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")"},
      {Value("caf\xc3\xa9 \x7f"), "\"caf\xc3\xa9 \x7f\""},
      {Value(ValueMap{{"b", Value(1)}, {"a", Value(ValueList{Value(2.5), Value("x")})}}), R"({"a":[2.5,"x"],"b":1})"},
      {Value(ValueMap{{"k\"", Value(Expression::Identifier("A"))}}), R"({"k\"":{"kind":"IDENTIFIER","value":"A"}})"},
  };
  for (const auto &[value, text] : cases) EXPECT_EQ(lit(value), head + text + "}") << text;
  // Text that is not UTF-8 is refused, as the JSON library refuses it.
  EXPECT_ANY_THROW(lit(Value(std::string("bad \xff"))));
  EXPECT_ANY_THROW(lit(Value(ValueMap{{std::string("\xc3"), Value(1)}})));
}

TEST(Features, CreationValidationAndCopies) {
  EXPECT_EQ(error_code_of([] { create_feature_or_raise({{"name", Value("A")}}); }), "FEATURE-DEFINITION-INVALID");
  EXPECT_EQ(error_code_of([] { create_feature_or_raise({{"name", Value("A")}, {"function", Value("X")}, {"params", Value(3)}}); }),
            "FEATURE-DEFINITION-INVALID");
  EXPECT_EQ(error_code_of([] { create_feature_or_raise({{"name", Value("A")}, {"function", Value("X")}, {"bogus", Value(1)}}); }),
            "FEATURE-DEFINITION-INVALID");
  // An unknown key is named, and refused even after valid ones.
  EXPECT_EQ(error_message_of([] {
              create_feature_or_raise({{"name", Value("A")}, {"function", Value("X")}, {"description", Value("d")}, {"bogus", Value(1)}});
            }),
            "Invalid feature definition: 'Feature' object has no field 'bogus'");

  auto f = input("A");
  EXPECT_EQ(Feature::model_fields().front(), "name");
  EXPECT_EQ(Feature::model_fields()[1], "function");
  EXPECT_EQ(f->model_dump().entries()[2].first, "params");

  auto copy = f->model_copy({{"name", Value("B")}});
  EXPECT_EQ(copy->name, "B");
  EXPECT_EQ(f->name, "A");
  EXPECT_EQ(copy->param("type"), f->param("type"));  // expressions shared by a copy
  copy->params.set("extra", Expression::Empty());
  EXPECT_FALSE(f->params.contains("extra"));
  EXPECT_THROW(f->model_copy({{"status", Value("NOPE")}}), tarnwick::shared::TypeError);
}

TEST(Features, DeepCopySharesContainersUntilAWriterOwnsOne) {
  auto f = input("A");
  f->meta = Value::map({{"position_info", Value::list({1, 2, 1, 9})}});
  f->properties = Value::map({{"nested", Value::map({{"k", 1}})}});
  f->stylistic_details = Value::map({{"quote_style", "BACKTICK"}});
  f->params.set("of", Expression::Identifier("B"));
  auto copy = f->deep_copy();
  EXPECT_EQ(copy->param("type"), f->param("type"));  // a literal: never changed once made
  EXPECT_NE(copy->param("of"), f->param("of"));      // an identifier: typing types it in place
  EXPECT_EQ(copy->properties.map_ptr(), f->properties.map_ptr());
  EXPECT_EQ(copy->meta.map_ptr(), f->meta.map_ptr());

  // A writer takes the map as its own: the original keeps what it held, the
  // entries stay shared, and a map held once is written where it is.
  own_map(copy->properties).set("is_impure", Value(true));
  own_map(copy->stylistic_details).erase("quote_style");
  own_map(copy->meta).set("position_info", Value::list({3, 4, 3, 5}));
  EXPECT_EQ(f->properties, Value::map({{"nested", Value::map({{"k", 1}})}}));
  EXPECT_EQ(f->stylistic_details, Value::map({{"quote_style", "BACKTICK"}}));
  EXPECT_EQ(f->meta, Value::map({{"position_info", Value::list({1, 2, 1, 9})}}));
  EXPECT_EQ(copy->properties.as_map().find("nested")->map_ptr(), f->properties.as_map().find("nested")->map_ptr());
  const auto *own = copy->properties.map_ptr().get();
  own_map(copy->properties).set("more", Value(1));
  EXPECT_EQ(copy->properties.map_ptr().get(), own);

  copy->computed_properties = Value();
  own_map(copy->computed_properties).set("k", Value(1));
  EXPECT_EQ(copy->computed_properties, Value::map({{"k", 1}}));
  EXPECT_TRUE(f->computed_properties.as_map().empty());

  // A snapshot of a set (a debug-mode entry) owns its features' containers:
  // a change made in place afterwards does not reach it.
  auto set = std::make_shared<LocalFeatures>();
  set->set("A", f);
  auto snapshot = Value(std::static_pointer_cast<tarnwick::shared::HostObject>(set)).deep_copy();
  f->stylistic_details.as_map().set("quote_style", "DOUBLE_QUOTE");
  f->meta.as_map().find("position_info")->as_list()[0] = Value(7);
  const auto held = snapshot.object_as<LocalFeatures>()->get("A");
  ASSERT_TRUE(held);
  EXPECT_NE(held, f);
  EXPECT_EQ(held->stylistic_details, Value::map({{"quote_style", "BACKTICK"}}));
  EXPECT_EQ(held->meta, Value::map({{"position_info", Value::list({1, 2, 1, 9})}}));
}

// A new feature's empty containers are made together, yet each is its own:
// a write to one, in place or through own_map, reaches no other container
// of that feature or of another new feature.
TEST(Features, NewFeaturesStartWithEmptyContainersOfTheirOwn) {
  auto a = input("A"), b = input("B");
  a->meta.as_map().set("position_info", Value::list({1, 2, 1, 9}));
  a->restrictions.as_list().push_back(Value("r"));
  own_map(a->properties).set("is_impure", Value(true));
  own_map(a->stylistic_details).set("quote_style", "BACKTICK");
  EXPECT_EQ(a->meta, Value::map({{"position_info", Value::list({1, 2, 1, 9})}}));
  EXPECT_EQ(a->restrictions, Value::list({"r"}));
  EXPECT_EQ(a->properties, Value::map({{"is_impure", true}}));
  EXPECT_EQ(a->stylistic_details, Value::map({{"quote_style", "BACKTICK"}}));
  EXPECT_EQ(a->computed_properties, Value::map());
  const auto dump = b->model_dump();
  for (const char *field : {"properties", "computed_properties", "meta", "stylistic_details"})
    EXPECT_EQ(dump.at(field), Value::map()) << field;
  EXPECT_EQ(dump.at("restrictions"), Value::list());
}

TEST(Features, DeepCopySharesTypesAndLeavesButNotTheExpressionTree) {
  auto f = create_feature_or_raise({{"name", Value("A")}, {"function", Value("ARRAY_CONSTRUCTOR")}});
  auto item = Expression::LiteralBigint(1);
  item->stylistic_details = Value::map({{"quote_style", "NONE"}});
  auto nested_leaf = Expression::LiteralVarchar("x");
  auto list_literal = Expression::Literal(Value(tarnwick::shared::ValueList{Value(1)}), DataTypeEnum::BIGINT);
  auto nested = std::make_shared<ArrayExpr>(std::vector<ExprPtr>{nested_leaf, Expression::Identifier("C")});
  f->params.set("expressions", std::make_shared<ArrayExpr>(std::vector<ExprPtr>{
                                   item, Expression::Identifier("B"), nested, Expression::Empty(), list_literal}));
  f->params.set("type", Expression::LiteralType(scalar("INT")));
  f->feature_type = array_of(scalar("BIGINT"));
  auto copy = f->deep_copy();
  EXPECT_EQ(copy->feature_type, f->feature_type);
  EXPECT_EQ(copy->param("type")->get_value_type(), f->param("type")->get_value_type());

  // Literals of scalars and empty items are shared at any depth; literals
  // holding containers, identifiers (retyped in place) and arrays (changed
  // in place) are copied.
  auto &items = static_cast<ArrayExpr &>(*copy->param("expressions")).value;
  const auto &original = static_cast<ArrayExpr &>(*f->param("expressions")).value;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], item);
  EXPECT_EQ(items[3], original[3]);
  EXPECT_NE(items[4], list_literal);
  EXPECT_TRUE(items[4]->equals(*list_literal));
  auto &nested_copy = static_cast<ArrayExpr &>(*items[2]).value;
  EXPECT_NE(items[2], nested);
  EXPECT_EQ(nested_copy[0], nested_leaf);
  EXPECT_NE(nested_copy[1], nested->value[1]);
  EXPECT_TRUE(copy->param("expressions")->equals(*f->param("expressions")));

  // Rewrites retype a copy's identifiers and change its arrays in place:
  // the original keeps its own.
  items[1]->set_type(scalar("VARCHAR"));
  nested_copy[1]->set_type(scalar("VARCHAR"));
  nested_copy.pop_back();
  items[0] = Expression::LiteralBigint(2);
  items.push_back(Expression::Empty());
  copy->feature_type = scalar("INT");
  ASSERT_EQ(original.size(), 5u);
  EXPECT_EQ(original[0], item);
  EXPECT_EQ(original[1]->type, nullptr);
  ASSERT_EQ(nested->value.size(), 2u);
  EXPECT_EQ(nested->value[1]->type, nullptr);
  EXPECT_TRUE(f->feature_type->is_array());
}

TEST(LocalFeaturesSet, MappingIdentityAndIndependentClone) {
  LocalFeatures lf;
  auto a = input("A");
  lf.set("A", a);
  LocalFeatures other;
  other.set("A", a);
  EXPECT_EQ(lf.get("A"), other.get("A"));  // one feature held by two sets

  auto unnamed = input("UNNAMED_1");
  auto b = create_feature_or_raise({{"name", Value("B")}, {"function", Value("ADD")}});
  b->params.set("left", Expression::Identifier("A"));
  b->unnamed_dependencies.set("UNNAMED_1", unnamed);
  lf.set("B", b);
  auto all = lf.all_items();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].first, "UNNAMED_1");
  EXPECT_EQ(lf.size(), 2u);
  lf.load_unnamed_features();
  EXPECT_TRUE(lf.contains("UNNAMED_1"));

  lf.set_language(LanguageEnum::TRINO);
  lf.set_final_nodes({"B"});
  auto clone = lf.clone();
  clone->get("A")->name = "CHANGED";
  clone->get("B")->param("left")->set_type(scalar("INT"));
  clone->pop("B");
  EXPECT_EQ(lf.get("A")->name, "A");
  EXPECT_EQ(lf.get("B")->param("left")->type, nullptr);
  EXPECT_TRUE(lf.contains("B"));
  EXPECT_EQ(clone->get_language(), LanguageEnum::TRINO);
  EXPECT_EQ(clone->final_nodes, std::vector<std::string>{"B"});

  auto u = other.union_with(lf);
  EXPECT_EQ(u->get("B"), lf.get("B"));
  lf.update_feature_property("A", "description", Value("doc"));
  EXPECT_EQ(a->description, "doc");
  EXPECT_EQ(error_code_of([&] { lf.update_feature_property("Z", "description", Value("x")); }), "FEATURE-NOT-IN-LOCAL-FEATURES");
}

// A shared copy holds the base's records until it writes one: the first
// write access copies it (once, for every name holding it), and nothing done
// through the copy, its clones or its unions reaches the base.
TEST(LocalFeaturesSet, SharedCopyCopiesARecordOnItsFirstWrite) {
  LocalFeatures base;
  auto a = input("A");
  a->params.set("of", Expression::Identifier("B"));
  base.set("A", a);
  base.set("ALIAS", a);  // one record under two names
  base.set("B", input("B"));
  base.set("C", input("C"));
  base.set_final_nodes({"B"});

  auto work = base.share();
  EXPECT_EQ(work->get("A"), a);  // nothing copied yet
  EXPECT_TRUE(work->is_borrowed("A") && work->is_borrowed("B"));
  EXPECT_EQ(work->final_nodes, std::vector<std::string>{"B"});

  FeaturePtr own = work->writable("A");
  ASSERT_TRUE(own);
  EXPECT_NE(own, a);
  own->description = "changed";
  own->param("of")->set_type(scalar("INT"));
  own->params.set("extra", Expression::LiteralBigint(1));
  EXPECT_EQ(work->writable("A"), own);      // copied once
  EXPECT_EQ(work->writable("ALIAS"), own);  // the other name gets the same copy
  EXPECT_FALSE(work->is_borrowed("A"));
  EXPECT_TRUE(work->is_borrowed("B"));

  auto joined = LocalFeatures().union_with(*work);
  EXPECT_TRUE(joined->is_borrowed("B"));  // still the base's in a union
  EXPECT_FALSE(joined->is_borrowed("A"));
  joined->writable("B")->description = "through a union";

  work->update_feature_property("B", "description", Value("doc"));
  work->set("C", input("C2"));  // replaced, not written
  auto cloned = work->clone();
  EXPECT_FALSE(cloned->is_borrowed("B"));
  cloned->get("B")->description = "through a clone";
  auto shared_again = work->share();
  shared_again->own_all();
  shared_again->get("B")->name = "through an owned share";

  EXPECT_EQ(a->description, std::nullopt);
  EXPECT_EQ(a->param("of")->type, nullptr);
  EXPECT_FALSE(a->params.contains("extra"));
  EXPECT_EQ(base.get("ALIAS"), a);
  EXPECT_EQ(base.get("B")->description, std::nullopt);
  EXPECT_EQ(base.get("B")->name, "B");
  EXPECT_EQ(base.get("C")->name, "C");
  EXPECT_EQ(work->get("B")->description, "doc");

  // An unnamed dependency the copy takes in is lent as well.
  LocalFeatures with_unnamed;
  auto unnamed = input("UNNAMED_1");
  auto d = create_feature_or_raise({{"name", Value("D")}, {"function", Value("ADD")}});
  d->unnamed_dependencies.set("UNNAMED_1", unnamed);
  with_unnamed.set("D", d);
  auto loaded = with_unnamed.share();
  loaded->load_unnamed_features();
  EXPECT_TRUE(loaded->is_borrowed("UNNAMED_1"));
  loaded->writable("UNNAMED_1")->description = "through the copy";
  EXPECT_EQ(unnamed->description, std::nullopt);

  // A name the set does not hold.
  EXPECT_EQ(work->writable("Z"), nullptr);
  EXPECT_FALSE(work->is_borrowed("Z"));
}

// Sets of many records: every lent record is found among the others, a
// union keeps what either side borrowed (with the copies that side made),
// and a share of a share borrows its lender's records in turn.
TEST(LocalFeaturesSet, ManyLentRecordsThroughUnionsAndSharesOfShares) {
  LocalFeatures base, other;
  for (int i = 0; i < 300; ++i) {
    base.set("F" + std::to_string(i), input("F" + std::to_string(i)));
    other.set("G" + std::to_string(i), input("G" + std::to_string(i)));
  }
  const FeaturePtr f7 = base.get("F7"), f8 = base.get("F8"), g5 = other.get("G5");
  base.set("ALIAS", f7);
  auto left = base.share(), right = other.share();
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(left->is_borrowed("F" + std::to_string(i))) << i;
    ASSERT_TRUE(right->is_borrowed("G" + std::to_string(i))) << i;
  }
  EXPECT_FALSE(left->is_borrowed(input("F0").get()));  // a record of the same name is another record

  const FeaturePtr own = left->writable("F7");
  auto joined = left->union_with(*right);
  EXPECT_TRUE(joined->is_borrowed("F8") && joined->is_borrowed("G5") && joined->is_borrowed("ALIAS"));
  EXPECT_FALSE(joined->is_borrowed("F7"));
  EXPECT_EQ(joined->writable("ALIAS"), own);
  joined->writable("G5")->description = "through a union";
  EXPECT_EQ(right->get("G5"), g5);

  auto again = left->share();
  EXPECT_TRUE(again->is_borrowed("F8") && again->is_borrowed("F7"));
  again->writable("F8")->description = "through a share of a share";
  EXPECT_EQ(left->get("F8"), f8);
  EXPECT_EQ(f8->description, std::nullopt);
  EXPECT_EQ(g5->description, std::nullopt);
  EXPECT_EQ(f7->description, std::nullopt);
  EXPECT_EQ(base.get("F7"), f7);
}

// Copies of a set read one map until one of them writes: a write through
// any holder (set, erase, clear, assignment, a walk that may write) takes a
// map of its own and reaches no other holder; the generation reads as that
// of a map of the set's own.
TEST(LocalFeaturesSet, CopiesShareTheMapUntilOneWrites) {
  struct Write {
    const char *what;
    std::function<void(LocalFeatures &)> write;
    bool renews_generation;
  };
  const std::vector<Write> writes = {
      {"set of a new name", [](LocalFeatures &s) { s.set("N", input("N")); }, false},
      {"set of a held name", [](LocalFeatures &s) { s.set("A", input("A2")); }, false},
      {"erase", [](LocalFeatures &s) { s.pop("A"); }, true},
      {"clear", [](LocalFeatures &s) { s.features.clear(); }, true},
      {"assignment", [](LocalFeatures &s) { s.features = FeatureDict{{"Z", input("Z")}}; }, true},
      {"walk that may write", [](LocalFeatures &s) { for (auto &[n, f] : s.features) f = input(n + "_W"); }, false},
  };
  for (const Write &w : writes) {
    for (bool through_copy : {true, false}) {
      SCOPED_TRACE(std::string(w.what) + (through_copy ? " through the copy" : " through the original"));
      LocalFeatures base;
      base.set("A", input("A"));
      base.set("B", input("B"));
      const FeaturePtr a = base.get("A");
      auto shared = base.share();
      LocalFeatures copy(base);
      EXPECT_EQ(shared->features.storage(), base.features.storage());
      EXPECT_EQ(copy.features.storage(), base.features.storage());
      EXPECT_NE(copy.features.generation(), base.features.generation());
      EXPECT_TRUE(shared->reads_lent_storage());

      LocalFeatures &writer = through_copy ? *shared : base;
      const uint64_t before = writer.features.generation();
      w.write(writer);
      EXPECT_EQ(writer.features.generation() != before, w.renews_generation);
      const LocalFeatures &reader = through_copy ? base : *shared;
      EXPECT_EQ(reader.keys(), (std::vector<std::string>{"A", "B"}));
      EXPECT_EQ(reader.get("A"), a);
      EXPECT_EQ(copy.keys(), (std::vector<std::string>{"A", "B"}));
      EXPECT_EQ(copy.get("A"), a);
      EXPECT_NE(writer.features.storage(), copy.features.storage());
      EXPECT_EQ(shared->reads_lent_storage(), !through_copy);
    }
  }
}

// A set shared again while unchanged lends the same records; once its map
// or what it borrows changed, the new share borrows what it holds now.
TEST(LocalFeaturesSet, ShareAgainAfterTheSetChanged) {
  LocalFeatures base;
  base.set("A", input("A"));
  auto first = base.share();
  auto second = base.share();
  EXPECT_TRUE(first->is_borrowed("A") && second->is_borrowed("A"));

  base.set("A", input("A2"));  // replaced in place of the map
  auto dep = input("UNNAMED_D");
  auto b = input("B");
  b->unnamed_dependencies.set("UNNAMED_D", dep);
  base.set("B", b);
  auto third = base.share();
  EXPECT_TRUE(third->is_borrowed("A") && third->is_borrowed("B") && third->is_borrowed(dep.get()));
  EXPECT_FALSE(first->is_borrowed(base.get("A").get()));
  EXPECT_EQ(first->keys(), std::vector<std::string>{"A"});
  third->writable("A")->description = "through the third share";
  EXPECT_EQ(base.get("A")->description, std::nullopt);
  EXPECT_EQ(first->get("A")->name, "A");

  // A share of a share that wrote borrows its own copy too.
  const FeaturePtr own = third->writable("B");
  auto fourth = third->share();
  EXPECT_TRUE(fourth->is_borrowed("B") && fourth->is_borrowed("A"));
  fourth->writable("B")->description = "through the fourth share";
  EXPECT_EQ(own->description, std::nullopt);
}

// Shares of one map take in the unnamed dependencies its records lack,
// each share for itself, however often the map was found to lack none.
TEST(LocalFeaturesSet, SharesOfOneMapLoadUnnamedDependencies) {
  auto dep = input("UNNAMED_1");
  auto d = input("D");
  d->unnamed_dependencies.set("UNNAMED_1", dep);
  LocalFeatures closed, open;
  closed.set("D", d);
  closed.set("UNNAMED_1", dep);
  open.set("D", d);
  for (int round = 0; round < 2; ++round) {
    auto from_closed = closed.share();
    from_closed->load_unnamed_features();
    EXPECT_EQ(from_closed->keys(), (std::vector<std::string>{"D", "UNNAMED_1"}));
    EXPECT_TRUE(from_closed->reads_lent_storage());
    auto from_open = open.share();
    from_open->load_unnamed_features();
    EXPECT_EQ(from_open->keys(), (std::vector<std::string>{"D", "UNNAMED_1"}));
    EXPECT_EQ(open.keys(), std::vector<std::string>{"D"});
  }
  // The closed map written to by its holder is another map, read again.
  auto d2 = input("D2");
  d2->unnamed_dependencies.set("UNNAMED_2", input("UNNAMED_2"));
  closed.set("D2", d2);
  auto again = closed.share();
  again->load_unnamed_features();
  EXPECT_EQ(again->keys(), (std::vector<std::string>{"D", "UNNAMED_1", "D2", "UNNAMED_2"}));
}

// A walk noted for a lent map serves every set that reads that very map
// with the same table, under the same key, and no other: not the set that
// lent it, a share that wrote (an append too), a share of the map after its
// holder changed it, nor a share of another set.
TEST(LocalFeaturesSet, WalksNotedForALentMapServeOnlySetsReadingIt) {
  const LentWalk walk = LentWalk::kNamesHeld;
  LocalFeatures base;
  base.set("A", input("A"));
  base.set("B", input("B"));
  note_lent_walk(base, walk);
  EXPECT_FALSE(lent_walk_known(base, walk));

  auto first = base.share(), second = base.share();
  note_lent_walk(*first, walk, 7, std::make_shared<const int>(3));
  EXPECT_TRUE(lent_walk_known(*second, walk, 7));
  EXPECT_EQ(*std::static_pointer_cast<const int>(lent_walk_result(*second, walk, 7)), 3);
  EXPECT_FALSE(lent_walk_known(*second, walk, 8));
  EXPECT_FALSE(lent_walk_known(*second, LentWalk::kQueryInputs, 7));
  EXPECT_FALSE(lent_walk_known(base, walk, 7));

  second->writable("A")->description = "its own";
  EXPECT_FALSE(lent_walk_known(*second, walk, 7));
  auto third = base.share();
  EXPECT_TRUE(lent_walk_known(*third, walk, 7));
  third->set("C", input("C"));
  EXPECT_FALSE(lent_walk_known(*third, walk, 7));

  // With no share alive the holder changes its map in place.
  first.reset();
  second.reset();
  third.reset();
  base.set("A", input("A2"));
  EXPECT_FALSE(lent_walk_known(*base.share(), walk, 7));
  LocalFeatures other;
  other.set("A", input("A"));
  other.set("B", input("B"));
  EXPECT_FALSE(lent_walk_known(*other.share(), walk, 7));
}

// A set made after the one a walk was noted for has gone (its map and
// table may take the freed places) is not served what was noted.
TEST(LocalFeaturesSet, WalksNotedForAGoneMapServeNoLaterSet) {
  const LentWalk walk = LentWalk::kQueryInputs;
  for (int round = 0; round < 4; ++round) {
    auto base = std::make_shared<LocalFeatures>();
    base->set("A", input("A"));
    auto shared = base->share();
    EXPECT_FALSE(lent_walk_known(*shared, walk, 1)) << round;
    note_lent_walk(*shared, walk, 1);
    EXPECT_TRUE(lent_walk_known(*base->share(), walk, 1));
  }
}

TEST(LocalFeaturesSet, OperationsDispatchToRegisteredComponents) {
  LocalFeatures lf;
  EXPECT_EQ(error_code_of([&] { lf.rewrite_related(); }), "LOCAL-FEATURES-OPERATION-NOT-REGISTERED");
  EXPECT_EQ(error_message_of([&] { lf.prepare_query(); }),
            "LocalFeatures.prepare_query is provided by the feature extraction and layer planning component, which is not registered");
  EXPECT_EQ(error_code_of([] { register_local_features_operation("rewrite_everything", nullptr); }),
            "LOCAL-FEATURES-OPERATION-UNKNOWN");

  std::vector<std::string> seen;
  register_local_features_operation("rewrite_features_agg_transform", [&](LocalFeatures &set, const tarnwick::shared::CallArgs &a) {
    seen.push_back(a.get("query_attributes", 0)->object_as<QueryAttributes>() ? "qa" : "?");
    set.set("NEW", input("NEW"));
    return Value(tarnwick::shared::ValueList{Value("NEW")});
  });
  auto qa = QueryAttributes::create({{"select", to_value(Expression::IdentifierList({"A"}))}});
  EXPECT_EQ(lf.rewrite_features_agg_transform(Value(std::static_pointer_cast<tarnwick::shared::HostObject>(qa))),
            std::vector<std::string>{"NEW"});
  EXPECT_EQ(seen, std::vector<std::string>{"qa"});
  EXPECT_TRUE(lf.contains("NEW"));
  unregister_local_features_operation("rewrite_features_agg_transform");
  EXPECT_EQ(error_code_of([&] { lf.rewrite_features_agg_transform(Value()); }), "LOCAL-FEATURES-OPERATION-NOT-REGISTERED");
  EXPECT_TRUE(qa->where->is_empty());
  EXPECT_EQ(qa->select->get_inner_values()[0], Value("A"));
}

// An operation resolved once is the one its name reaches; an implementation
// that a registration replaces while it runs lives until it returns.
TEST(LocalFeaturesSet, OperationsResolvedOnceAndReplacedWhileRunning) {
  const auto &names = local_features_operation_names();
  for (uint32_t i = 0; i < names.size(); ++i) EXPECT_EQ(local_features_operation_id(names[i])->index, i);
  EXPECT_FALSE(local_features_operation_id("rewrite_everything"));
  LocalFeatures lf;
  EXPECT_EQ(error_code_of([&] { lf.call_operation("rewrite_everything"); }), "LOCAL-FEATURES-OPERATION-UNKNOWN");
  EXPECT_EQ(error_code_of([&] { lf.call_operation_for_effects("rewrite_everything"); }),
            "LOCAL-FEATURES-OPERATION-UNKNOWN");

  const auto previous = registered_local_features_operation("audit");
  const LocalFeaturesOperationId audit = *local_features_operation_id("audit");
  auto label = std::make_shared<std::string>("first");
  register_local_features_operation("audit", [label](LocalFeatures &, const tarnwick::shared::CallArgs &) {
    register_local_features_operation("audit", [](LocalFeatures &, const tarnwick::shared::CallArgs &) {
      return Value("second");
    });
    return Value(*label);  // read after the replacement
  });
  label.reset();
  EXPECT_EQ(lf.call_operation(audit), Value("first"));
  EXPECT_EQ(lf.call_operation("audit"), Value("second"));
  EXPECT_EQ(registered_local_features_operation("audit")(lf, {}), Value("second"));
  unregister_local_features_operation("audit");
  EXPECT_EQ(error_message_of([&] { lf.call_operation_for_effects(audit); }),
            "LocalFeatures.audit is provided by the feature extraction and layer planning component, which is not registered");
  EXPECT_FALSE(registered_local_features_operation("audit"));
  if (previous) register_local_features_operation("audit", previous);
}

// Only the call made for its effects is told that its answer is dropped:
// the operations it calls in turn, and the calls after it, are read.
TEST(LocalFeaturesSet, AnOperationCalledForItsEffectsKnowsItsAnswerIsDropped) {
  const auto previous_audit = registered_local_features_operation("audit");
  const auto previous_refresh = registered_local_features_operation("refresh");
  std::vector<bool> wanted;
  register_local_features_operation("audit", [&](LocalFeatures &, const tarnwick::shared::CallArgs &) {
    wanted.push_back(operation_answer_wanted());
    return Value();
  });
  register_local_features_operation("refresh", [&](LocalFeatures &set, const tarnwick::shared::CallArgs &) {
    wanted.push_back(operation_answer_wanted());
    set.audit();
    wanted.push_back(operation_answer_wanted());
    return Value();
  });
  LocalFeatures lf;
  lf.call_operation_for_effects("refresh");
  EXPECT_EQ(wanted, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(operation_answer_wanted());
  wanted.clear();
  lf.refresh();
  EXPECT_EQ(wanted, (std::vector<bool>{true, true, true}));

  // A refused call for effects leaves the next call read.
  const auto audit = registered_local_features_operation("audit");
  unregister_local_features_operation("audit");
  EXPECT_EQ(error_code_of([&] { lf.call_operation_for_effects("audit"); }), "LOCAL-FEATURES-OPERATION-NOT-REGISTERED");
  register_local_features_operation("audit", audit);
  wanted.clear();
  lf.refresh();
  EXPECT_EQ(wanted, (std::vector<bool>{true, true, true}));

  for (const auto &[op, fn] : {std::pair{"audit", previous_audit}, std::pair{"refresh", previous_refresh}}) {
    if (fn) register_local_features_operation(op, fn);
    else unregister_local_features_operation(op);
  }
}

TEST(LocalFeaturesSet, ReadableSnapshotsAndTheirComparison) {
  LocalFeatures before;
  before.set("A", input("A"));
  before.set("B", input("B"));
  auto after = before.clone();
  after->pop("A");
  after->get("B")->function = "CHANGED";
  after->set("C", input("C"));
  auto diff = compare_local_features_readable(local_features_to_readable_format(before), local_features_to_readable_format(*after));
  EXPECT_TRUE(diff.at("has_changes").as_bool());
  EXPECT_EQ(diff.at("added").as_list()[0], Value("C"));
  EXPECT_EQ(diff.at("removed").as_list()[0], Value("A"));
  EXPECT_EQ(diff.at("modified").as_list()[0], Value("B"));
}

// A record made from a statement's clauses holds each under its own name;
// the clauses a statement does not state keep their empty defaults.
TEST(QueryAttributesRecord, StatedClausesGoToTheirFields) {
  auto named = [](const char *name) { return Expression::Identifier(name); };
  const QueryAttributes qa({.select = named("select"), .select_hidden = named("select_hidden"), .where = named("where"),
                            .order_by = named("order_by"), .order_by_asc_desc = named("order_by_asc_desc"),
                            .order_by_nulls = named("order_by_nulls"), .limit = named("limit"), .offset = named("offset")});
  for (const char *name : {"select", "select_hidden", "where", "order_by", "order_by_asc_desc", "order_by_nulls", "limit",
                           "offset"})
    EXPECT_EQ(qa.get_attr(name)->object_as<Expr>()->get_value(), Value(name)) << name;
  EXPECT_TRUE(qa.select_alias->is_array() && qa.select_alias->get_inner_exprs().empty());
  EXPECT_TRUE(qa.group_by->is_array() && qa.group_by->get_inner_exprs().empty());
  EXPECT_TRUE(qa.having->is_empty());
  EXPECT_TRUE(qa.options.is_map() && qa.options.as_map().empty());
  // Those shared by every such record read as a new record's own defaults
  // (untyped, no written form), and a record replacing one (or its
  // options) leaves the next record's alone.
  QueryAttributes defaults;
  for (const char *name : {"select_alias", "group_by", "having"})
    EXPECT_EQ(qa.get_attr(name)->object_as<Expr>()->to_json(), defaults.get_attr(name)->object_as<Expr>()->to_json())
        << name;
  QueryAttributes::StatedClauses stated;
  stated.select = named("select");
  QueryAttributes changed(stated);
  changed.set_field("group_by", Value(std::static_pointer_cast<tarnwick::shared::HostObject>(named("g"))));
  changed.set_field("options", Value(ValueMap{{"k", Value(1)}}));
  const QueryAttributes next(stated);
  EXPECT_TRUE(next.group_by->is_array() && next.group_by->get_inner_exprs().empty());
  EXPECT_TRUE(next.options.as_map().empty());
}

TEST(Locations, FromPositionInfo) {
  LocalFeatures lf;
  auto f = input("A");
  f->meta.as_map().set("position_info", Value(tarnwick::shared::ValueList{Value(2), Value(4), Value(2), Value(9)}));
  f->meta.as_map().set("params_position_info",
                       Value(ValueMap{{"type", Value(tarnwick::shared::ValueList{Value(2), Value(6), Value(2), Value(8)})}}));
  lf.set("A", f);
  auto locs = feature_name_to_location("A", lf);
  ASSERT_EQ(locs.size(), 2u);
  EXPECT_EQ(*locs[0], Location(2, 4));
  EXPECT_EQ(*param_name_to_location("A", "type", lf)[0], Location(2, 6));
  EXPECT_EQ(*param_name_to_location("A", "other", lf)[0], Location(2, 4));
  EXPECT_TRUE(feature_name_to_location("Z", lf).empty());
  EXPECT_TRUE(position_info_to_locations({std::nullopt, 1, 2, 3}).empty());
}

TEST(Startup, RequestContextGetsLocalFeatureSetsAndSummaryHooks) {
  initialize_datamodel();
  tarnwick::shared::reset_context_vars();
  EXPECT_TRUE(tarnwick::shared::get_local_features_base().object_as<LocalFeatures>() != nullptr);
  EXPECT_TRUE(tarnwick::shared::local_features_hooks_installed());
}
