// Integer and DECIMAL promotion, and the arithmetic rule built on it.
#include "rules_fixture.h"

namespace tw_inference {
namespace {

class Arithmetic : public ScalarRules {};

std::string text_of(const dm::TypePtr &t) { return t ? t->str() : "None"; }

TEST(Promotion, TwoOperands) {
  struct Case {
    const char *a, *b, *expected;
  };
  // Two integers both take the wider type. Next to a DECIMAL, an integer becomes a DECIMAL of its
  // own width with scale 0, so SMALLINT turns into DECIMAL(5,0) and the DECIMAL side stays as it
  // was. With DOUBLE or VARCHAR on one side nothing changes.
  for (const Case &c : {Case{"TINYINT", "BIGINT", "BIGINT BIGINT"}, Case{"INT", "INT", "INT INT"},
                        Case{"SMALLINT", "DECIMAL(12,4)", "DECIMAL(5,0) DECIMAL(12,4)"},
                        Case{"DECIMAL(12,4)", "BIGINT", "DECIMAL(12,4) DECIMAL(20,0)"},
                        Case{"DOUBLE", "INT", "DOUBLE INT"}, Case{"VARCHAR", "BIGINT", "VARCHAR BIGINT"}}) {
    auto [a, b] = inf::make_xxxint_compatible_with_xxxint_or_decimal(T(c.a), T(c.b));
    EXPECT_EQ(text_of(a) + " " + text_of(b), c.expected);
  }
}

TEST(Promotion, ThreeOperandsAndDecimalParams) {
  struct Case {
    const char *a, *b, *c, *expected;
  };
  // Unlike the two-operand form, integers among themselves keep their widths here. One DECIMAL is
  // enough to convert the integers on both sides of it, even when the third operand is a DOUBLE.
  for (const Case &c : {Case{"INT", "TINYINT", "BIGINT", "INT TINYINT BIGINT"},
                        Case{"INT", "DECIMAL(8,2)", "TINYINT", "DECIMAL(10,0) DECIMAL(8,2) DECIMAL(3,0)"},
                        Case{"DOUBLE", "DECIMAL(8,2)", "SMALLINT", "DOUBLE DECIMAL(8,2) DECIMAL(5,0)"}}) {
    auto [a, b, d] = inf::make_xxxint_compatible_with_xxxint_or_decimal_3(T(c.a), T(c.b), T(c.c));
    EXPECT_EQ(text_of(a) + " " + text_of(b) + " " + text_of(d), c.expected);
  }
  EXPECT_EQ(inf::get_decimal_params_from_xxxint_type(T("BIGINT")), (std::pair<int64_t, int64_t>{20, 0}));
  // A DECIMAL is refused like a DOUBLE, so callers must pick out the integer operands first.
  for (const char *t : {"DECIMAL(10,2)", "DOUBLE"}) {
    Raised r = raised([&] { inf::get_decimal_params_from_xxxint_type(T(t)); });
    EXPECT_EQ(r.kind, "ApplicationException");
    EXPECT_EQ(r.code, "TYPE-NOT-XXXINT");
  }
  EXPECT_EQ(raised([] { inf::get_decimal_params_from_xxxint_type(T("DOUBLE")); }).message,
            "Type expr_type=ScalarType('DOUBLE') is not a xxxint");
}

// Takes type objects rather than text, so that a case can pass a DECIMAL built without width and
// scale.
Outcome arithmetic(const std::string &fn, const dm::TypePtr &a, const dm::TypePtr &b) {
  return run_rule(&inf::infer_arithmetic, {call(fn, {{"expr1", id("a")}, {"expr2", id("b")}}),
                                          tw_test::feature("a", "INPUT", {}, a), tw_test::feature("b", "INPUT", {}, b)});
}

TEST_F(Arithmetic, WorkedResults) {
  struct Case {
    const char *fn, *a, *b, *expected;
  };
  // ADD of INT and DECIMAL(10,2): INT counts as DECIMAL(10,0), the larger scale is 2, the larger
  // integer part 10, and one digit is added for the carry, which gives DECIMAL(13,2). For BIGINT
  // and DECIMAL(38,10) the same sum is 28 + 10 + 1 = 39, cut to 38. MODULO takes the smaller
  // integer part instead: 4 + 2 gives DECIMAL(6,2). Division keeps the left operand's type, after
  // promotion if it was an integer.
  for (const Case &c : {
           Case{"ADD", "TINYINT", "INT", "INT"},
           Case{"DIVIDE_TYPE", "INT", "BIGINT", "BIGINT"},
           Case{"SUBTRACT", "TINYINT", "TINYINT", "TINYINT"},
           Case{"MODULO", "BIGINT", "SMALLINT", "BIGINT"},
           Case{"ADD", "INT", "DECIMAL(10,2)", "DECIMAL(13,2)"},
           Case{"MULTIPLY", "TINYINT", "DECIMAL(4,2)", "DECIMAL(7,2)"},
           Case{"ADD", "BIGINT", "DECIMAL(38,10)", "DECIMAL(38,10)"},
           Case{"SUBTRACT", "DECIMAL(12,4)", "DECIMAL(7,3)", "DECIMAL(13,4)"},
           Case{"MULTIPLY", "DECIMAL(10,2)", "DECIMAL(5,1)", "DECIMAL(15,3)"},
           Case{"MODULO", "DECIMAL(10,2)", "DECIMAL(5,1)", "DECIMAL(6,2)"},
           Case{"MULTIPLY", "DECIMAL(38,20)", "DECIMAL(38,20)", "DECIMAL(38,40)"},
           Case{"DIVIDE_TYPE", "DECIMAL(10,2)", "DECIMAL(5,1)", "DECIMAL(10,2)"},
           Case{"TRY_DIVIDE_TYPE", "INT", "DECIMAL(5,1)", "DECIMAL(10,0)"},
           Case{"ADD", "DOUBLE", "DOUBLE", "<none>"},
           Case{"ADD", "BIGINT", "DOUBLE", "<none>"},
           Case{"ADD", "DATE", "INTERVAL", "<none>"},
           Case{"ADD", "TIMESTAMP", "TIMESTAMP", "<none>"},
           Case{"DIVIDE", "BIGINT", "BIGINT", "<none>"},
       })
    EXPECT_EQ(outcome_text(arithmetic(c.fn, T(c.a), T(c.b))), c.expected) << c.fn << " " << c.a << " " << c.b;

  // A DECIMAL without width and scale counts them as 0.
  auto bare = std::make_shared<dm::ScalarType>("DECIMAL");
  // With 0 for both, the integer part is the other side's 8 digits, so 8 + 2 + 1 gives width 11.
  EXPECT_EQ(outcome_text(arithmetic("ADD", bare, T("DECIMAL(10,2)"))), "DECIMAL(11,2)");
  // The signature holds the result type and not the types of the operands.
  EXPECT_EQ(arithmetic("ADD", T("INT"), T("DECIMAL(10,2)")).signature, "ADD.custom.DECIMAL(13,2)");
}

}  // namespace
}  // namespace tw_inference
