// Type and shape of expressions: lenient array typing, identifiers through
// the features they name, and the bound on nesting.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "../datamodel/test_support.h"
#include "components/registry/features.h"

namespace reg = tarnwick::registry;
using namespace tw_test;

namespace {
// The value 1 is a filler, since these tests look only at the type attached to the literal.
dm::ExprPtr typed(dm::TypePtr t) { return dm::Expression::Literal(sh::Value(1), std::move(t)); }
dm::TypePtr decimal(int64_t w, int64_t s) { return dm::ScalarType::decimal(w, s); }
}  // namespace

TEST(ExprType, ArrayTyping) {
  // One feature has a type and the other has none. The INT of n differs from the BIGINT of a plain
  // literal, which lets a row below mix the two.
  auto lf = local_set({feature("n", "INPUT", {}, dm::scalar("INT")), feature("untyped", "INPUT")});
  struct Row {
    dm::ExprPtr expr;
    std::string type;
  };
  // Decimals take the larger width and the larger scale separately: (10,2) with (12,1) gives
  // max(10,12) = 12 and max(2,1) = 2. Integers widen to the larger type, but an integer beside a
  // decimal gives UNKNOWN elements. Empty elements are ignored unless there is nothing else.
  const Row rows[] = {
      {arr({}), "EMPTY"},
      {arr({empty(), empty()}), "EMPTY"},
      {arr({typed(decimal(10, 2)), typed(decimal(12, 1))}), "ARRAY<DECIMAL(12,2)>"},
      {arr({typed(dm::scalar("TINYINT")), typed(dm::scalar("BIGINT"))}), "ARRAY<BIGINT>"},
      {arr({typed(dm::scalar("INT")), typed(decimal(10, 2))}), "ARRAY<UNKNOWN>"},
      {arr({empty(), typed(dm::scalar("BIGINT")), typed(dm::scalar("BIGINT"))}), "ARRAY<BIGINT>"},
      {arr({id("n"), lit(3)}), "ARRAY<BIGINT>"},                // identifiers typed from the local feature
      {arr({arr({lit(1)}), arr({lit(2)})}), "ARRAY<ARRAY<BIGINT>>"},
      {id("elsewhere"), "UNKNOWN"},                                // not in the local set: not looked up further
      {text("x"), "VARCHAR"},
  };
  for (const auto &r : rows) {
    auto t = reg::get_expr_type(r.expr, *lf);
    // Types are compared in their serialized form, because the result may be a newly built object.
    EXPECT_EQ(t->serialize(sh::LanguageEnum::CORVEX), r.type) << r.expr->repr();
  }
  // One kind that is neither numeric nor a row: the first element's type.
  auto first = typed(dm::scalar("VARCHAR"));
  auto t = reg::get_expr_type(arr({first, typed(dm::scalar("VARCHAR"))}), *lf);
  // The element type is the first element's own type object, not an equal copy.
  EXPECT_EQ(std::static_pointer_cast<dm::ArrayType>(t)->element_type, first->type);

  // A local feature without a type is an error, whereas a name the set does not hold gives UNKNOWN
  // in the table above.
  EXPECT_EQ(error_message_of([&] { reg::get_expr_type(id("untyped"), *lf); }), "output_type=None is not a Type.");
  // A literal with a null type is refused with the same kind of error as the untyped feature.
  EXPECT_EQ(error_code_of([&] { reg::get_expr_type(dm::Expression::Literal(sh::Value(1), dm::TypePtr()), *lf); }),
            "OUTPUT-TYPE-NOT-TYPE");
}

TEST(ExprShape, InnerExpressionsEmptinessAndArrayShape) {
  StoreInRequest req;
  auto elements = arr({lit(1), lit(2)});
  auto ctor = feature("c", "ARRAY_CONSTRUCTOR", {{"expressions", elements}});
  // The declared type is an array but the function is not ARRAY_CONSTRUCTOR. The checks below show
  // that the shape follows the function and not the type.
  auto other = feature("o", "ADD", {}, dm::array_of(dm::scalar("BIGINT")));
  auto nothing = feature("e", "EMPTY");
  // Held by the store alone, so it is found only if the lookup goes past the local set.
  req.store->add(feature("rc", "ARRAY_CONSTRUCTOR", {{"expressions", arr({lit(7)})}}));
  auto lf = local_set({ctor, other, nothing});

  // The identifier is followed to its feature, and the elements come from the expressions
  // parameter of the ARRAY_CONSTRUCTOR.
  EXPECT_EQ(reg::get_inner_exprs_universal(id("c"), lf.get()), elements->get_inner_exprs());
  EXPECT_EQ(reg::get_inner_exprs_universal(elements, lf.get()).size(), 2u);
  EXPECT_TRUE(reg::get_inner_exprs_universal(empty(), lf.get()).empty());
  // A literal of unknown type counts as empty and yields no elements, unlike the BIGINT literal
  // refused below.
  EXPECT_TRUE(reg::get_inner_exprs_universal(dm::Expression::Literal(sh::Value(1), std::make_shared<dm::UnknownType>()), lf.get()).empty());
  EXPECT_EQ(reg::get_inner_exprs_universal(id("rc"), nullptr).size(), 1u);  // no set: the registry alone
  EXPECT_EQ(error_message_of([&] { reg::get_inner_exprs_universal(id("o"), lf.get()); }),
            "get_inner_exprs: expr=IdentifierExpr(value='o', type=None) is an identifier of a function feature.function='ADD'");
  EXPECT_EQ(error_message_of([&] { reg::get_inner_exprs_universal(lit(1), lf.get()); }),
            "get_inner_exprs: expr=LiteralExpr(value=1, type=BIGINT) is not an array nor an identifier.");
  // A Value that holds no expression is refused before its kind is examined, with a message of its
  // own.
  EXPECT_EQ(error_message_of([&] { reg::get_inner_exprs_universal(sh::Value("x"), lf.get()); }), "expr='x' is not an Expr.");
  EXPECT_EQ(error_code_of([&] { reg::expr_has_array_shape_or_empty(sh::Value(3), *lf); }), "ITEM-NOT-EXPR");

  struct Row {
    dm::ExprPtr expr;
    bool is_empty, array_shape;
  };
  // Emptiness and array shape are separate answers. The empty literal has both, a feature with
  // function EMPTY is empty without array shape, and an array without elements has the shape
  // without being empty.
  const Row rows[] = {
      {empty(), true, true}, {id("e"), true, false}, {arr({}), false, true},
      {lit(1), false, false}, {id("c"), false, true}, {id("o"), false, false},
  };
  for (const auto &r : rows) {
    EXPECT_EQ(reg::is_empty_expr_universal(r.expr, *lf), r.is_empty) << r.expr->repr();
    EXPECT_EQ(reg::expr_has_array_shape_or_empty(r.expr, *lf), r.array_shape) << r.expr->repr();
  }
  // A name found nowhere throws here, while get_expr_type answers UNKNOWN for it.
  EXPECT_EQ(error_code_of([&] { reg::is_empty_expr_universal(id("nowhere"), *lf); }), "FEATURE-NOT-FOUND");
}

TEST(ExprType, DeepNestingIsBoundedAndReleasedIteratively) {
  dm::ExprPtr e = id("leaf");
  // Each pass wraps the previous array in a new one of a single element, giving 100000 levels
  // around the leaf.
  for (int i = 0; i < 100000; ++i) e = arr({e});
  auto lf = local_set({});
  // Such depth has to end in a coded error, because plain recursion over it could exhaust the call
  // stack.
  EXPECT_EQ(error_code_of([&] { reg::get_expr_type(e, *lf); }), "VALUE-TOO-DEEP");
  // A row is no array: refused with its outer level shown.
  dm::ExprPtr r = row({e});
  // The printed form replaces the content by dots, so building the message does not walk down the
  // nested levels.
  EXPECT_EQ(error_message_of([&] { reg::get_inner_exprs_universal(r, lf.get()); }),
            "get_inner_exprs: expr=RowExpr(value=[...], type=None) is not an array nor an identifier.");
  e.reset();  // dropping it must not recurse once per level
  SUCCEED();
}
