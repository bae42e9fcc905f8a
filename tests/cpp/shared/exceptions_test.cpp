// Error types: own texts, the feature-name context and the shared
// wrong-number-of-arguments message.
#include "shared/exceptions.h"

#include <gtest/gtest.h>

namespace tarnwick::shared {
namespace {

// Checks what the exception types print and which of them write to the extensions map they are
// given. A UserException whose extensions hold "feature_name" adds a "context" sentence to the
// caller's own map, so the test looks at the map instead of the exception. A null name is printed
// as 'None', and ApplicationException leaves the map alone.
TEST(Exceptions, OwnTextAndContext) {
  UserException plain("X-Y", "it's");
  EXPECT_STREQ(plain.what(), "('X-Y', \"it's\")");
  EXPECT_TRUE(plain.location().is_null());
  EXPECT_TRUE(plain.extensions().is_null());
  Value ext = Value::map({{"feature_name", "revenue"}});
  UserException with_feature("C", "m", Value(), ext);
  EXPECT_EQ(ext.as_map().at("context"), Value("This error occurred while defining feature 'revenue'"));
  Value none_name = Value::map({{"feature_name", Value()}});
  UserException("C", "m", Value(), none_name);
  EXPECT_EQ(none_name.as_map().at("context"), Value("This error occurred while defining feature 'None'"));
  Value app_ext = Value::map({{"feature_name", "revenue"}});
  ApplicationException("C", "m", Value(), app_ext);
  EXPECT_FALSE(app_ext.as_map().contains("context"));
  EXPECT_STREQ(UnauthorizedError("nope").what(), "nope");
}

TEST(Exceptions, InvalidArgumentCount) {
  struct Case {
    int64_t expected, actual;
    const char *message;
  };
  // Each count picks its own wording: exactly 1 gives "argument" or "was", while 0 and 2 take the
  // plural. The rows 1/2 and 2/1 show that the two choices are independent.
  for (const Case &c : std::vector<Case>{{1, 2, "Function ABS() expects 1 argument but 2 were provided"},
                                         {2, 1, "Function ABS() expects 2 arguments but 1 was provided"},
                                         {0, 0, "Function ABS() expects 0 arguments but 0 were provided"}}) {
    UserException e = invalid_argument_count("ABS", c.expected, c.actual);
    EXPECT_EQ(e.code(), "INVALID-ARGUMENT-COUNT");
    EXPECT_EQ(e.message(), c.message);
    // what() stays empty here although message() is filled, so code that reports this error has to
    // read message().
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(e.extensions(), Value::map());
  }
  UserException named = invalid_argument_count("ABS", 1, 3, Value(), "f");
  // Passing "f" as the last argument leaves two extension entries, where the calls without it
  // leave an empty map.
  EXPECT_EQ(named.extensions().as_map().size(), 2u);
}

}  // namespace
}  // namespace tarnwick::shared
