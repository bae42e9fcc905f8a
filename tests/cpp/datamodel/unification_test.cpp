// Type unification: integer widening (first argument on ties, entity kept),
// DECIMAL width/scale widening, rows field by field, exact messages.
#include "datamodel/types/type_parser.h"
#include "datamodel/types/unification.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::LanguageEnum;

namespace {

// The counter tells a callback that was never called from one called with empty strings, and shows
// a report made twice.
struct Raised {
  int calls = 0;
  std::string code, message;
};

// The callback only records and returns, so unify_types carries on after reporting instead of
// being left by an exception. A text that cannot be read still throws from deserialize_type before
// any unifying starts.
TypePtr unify(const std::vector<std::string> &texts, Raised &raised) {
  std::vector<TypePtr> types;
  for (const auto &t : texts) types.push_back(deserialize_type(t));
  return unify_types(types, "CASE_WHEN-MIXED-TYPES", "CASE WHEN branches must all have the same type",
                     [&](const std::string &code, const std::string &message) {
                       ++raised.calls;
                       raised.code = code;
                       raised.message = message;
                     });
}

}  // namespace

TEST(Unification, IntegersWidenToTheWidestKeepingTheFirstOnTies) {
  auto i = scalar("INT"), b = scalar("BIGINT"), t = scalar("TINYINT"), s = scalar("SMALLINT");
  // These comparisons are between pointers, not contents: the result must be the very object
  // passed in. That is how the ties below can tell which of two BIGINTs was kept.
  EXPECT_EQ(get_xxxint_type_from_xxxint_types(i, b), b);
  EXPECT_EQ(get_xxxint_type_from_xxxint_types(t, s), s);
  auto tagged = scalar("BIGINT", "USERS");
  EXPECT_EQ(get_xxxint_type_from_xxxint_types(tagged, b), tagged);
  EXPECT_EQ(get_xxxint_type_from_xxxint_types(b, tagged), b);
  EXPECT_EQ(error_code_of([&] { get_xxxint_type_from_xxxint_types(i, scalar("DOUBLE")); }), "TYPE-NOT-XXXINT");
  // A null type is reported as None in the message and must not be dereferenced while the message
  // is built.
  EXPECT_EQ(error_message_of([&] { get_xxxint_type_from_xxxint_types(nullptr, i); }),
            "Type expr1_type=None or expr2_type=" + i->repr() + " is not a xxxint");
}

TEST(Unification, WidenTypeRules) {
  // Width and scale are each widened on their own: the larger of 10 and 8, and the larger of 2 and
  // 4, give DECIMAL(10,4).
  auto d = widen_type(ScalarType::decimal(10, 2), ScalarType::decimal(8, 4));
  EXPECT_TRUE(d->equals(*ScalarType::decimal(10, 4)));
  auto dec = ScalarType::decimal(10, 2);
  auto big = scalar("BIGINT");
  // DECIMAL and BIGINT are not widened to each other; whichever comes first is returned, so the
  // order of the arguments matters here.
  EXPECT_EQ(widen_type(dec, big), dec);
  EXPECT_EQ(widen_type(big, dec), big);
  EXPECT_EQ(error_code_of([&] { widen_type(ScalarType::decimal(10, std::nullopt), dec); }),
            "DECIMAL-WITHOUT-WIDTH-OR-SCALE");
  // Scalars of one name keep the first, entity tag and all.
  auto tagged = scalar("BIGINT", "USERS");
  EXPECT_EQ(widen_type(tagged, big), tagged);
  EXPECT_EQ(widen_type(big, tagged), big);
  auto v1 = scalar("VARCHAR"), v2 = scalar("VARCHAR");
  EXPECT_EQ(widen_type(v2, v1), v2);
  // Fields pair up by position and take their names from the first row. INT with BIGINT gives a
  // BIGINT, INT with TINYINT gives b INT, and c is dropped because the second row has no third
  // field.
  auto rows = widen_type(deserialize_type("ROW<a INT, b INT, c INT>"), deserialize_type("ROW<x BIGINT, y TINYINT>"));
  EXPECT_TRUE(rows->equals(*deserialize_type("ROW<a BIGINT, b INT>")));
}

TEST(Unification, UnifiesOrReportsThroughTheCallback) {
  Raised r;
  // The maximum is taken over all three types: width 12 comes from the second and scale 4 from the
  // third.
  EXPECT_TRUE(unify({"DECIMAL(10,2)", "DECIMAL(12,0)", "DECIMAL(5,4)"}, r)->equals(*ScalarType::decimal(12, 4)));
  EXPECT_TRUE(unify({"ROW<a INT, b DECIMAL(10,2)>", "ROW<a BIGINT, b DECIMAL(12,4)>"}, r)
                  ->equals(*deserialize_type("ROW<a BIGINT, b DECIMAL(12,4)>")));
  EXPECT_EQ(r.calls, 0);

  std::vector<TypePtr> same = {scalar("VARCHAR"), scalar("VARCHAR")};
  EXPECT_EQ(unify_types(same, "C", "M", [](const std::string &, const std::string &) {}), same[0]);
  EXPECT_EQ(unify({"TIMESTAMP(3)", "TIMESTAMP(3)"}, r)->serialize(LanguageEnum::CORVEX), "TIMESTAMP(3)");
  // The wider integer wins, and the tag both sides share stays on the result.
  EXPECT_EQ(unify({"BIGINT#USERS", "INT#USERS"}, r)->serialize(LanguageEnum::CORVEX), "BIGINT#USERS");
  EXPECT_EQ(r.calls, 0);

  struct Mixed {
    std::vector<std::string> types;
    std::string listed;
  };
  // INT and DECIMAL are refused here although widen_type accepts such a pair. Integer widening
  // reaches into rows, as shown above, but not into array elements. The message lists the inputs
  // in order, duplicates included.
  const Mixed mixed[] = {
      {{"INT", "DECIMAL(10,2)"}, "['INT', 'DECIMAL(10,2)']"},
      {{"ARRAY<INT>", "ARRAY<BIGINT>"}, "['ARRAY<INT>', 'ARRAY<BIGINT>']"},
      {{"VARCHAR", "VARCHAR", "INT"}, "['VARCHAR', 'VARCHAR', 'INT']"},
      // One name: the entity tag and TIMESTAMP's parameters still tell apart.
      {{"VARCHAR", "VARCHAR#USERS"}, "['VARCHAR', 'VARCHAR#USERS']"},
      {{"TIMESTAMP(3)", "TIMESTAMP(6)"}, "['TIMESTAMP(3)', 'TIMESTAMP(6)']"},
  };
  for (const auto &m : mixed) {
    // A fresh record for each case keeps the count at exactly one per failed unification.
    Raised raised;
    unify(m.types, raised);
    EXPECT_EQ(raised.calls, 1);
    EXPECT_EQ(raised.code, "CASE_WHEN-MIXED-TYPES");
    EXPECT_EQ(raised.message, "CASE WHEN branches must all have the same type: " + m.listed);
  }
  // Field names keep their case in the key (the CORVEX text lower-cases them).
  auto upper = row_of({row_field("A", scalar("INT"))});
  auto lower = row_of({row_field("a", scalar("INT"))});
  EXPECT_NE(normalize_type_for_comparison(upper), normalize_type_for_comparison(lower));
  EXPECT_EQ(normalize_type_for_comparison(deserialize_type("ROW<>")), "ROW<>");
  // All integer widths must share one key to be unified, so the key drops both width and tag.
  // Other scalars keep the tag, which is why VARCHAR and VARCHAR#USERS count as mixed.
  EXPECT_EQ(normalize_type_for_comparison(scalar("BIGINT", "USERS")), "XXXINT");
  EXPECT_EQ(normalize_type_for_comparison(scalar("VARCHAR", "USERS")), "VARCHAR#USERS");
}
