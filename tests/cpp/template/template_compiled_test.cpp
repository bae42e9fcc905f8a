// The SQL template wrapper: the shared compile cache, the environment's
// globals and the logged render failure.
#include "template/template_compiled.h"

#include <gtest/gtest.h>

#include "shared/enums.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "template/errors.h"

namespace tarnwick::shared {
namespace {

TEST(TemplateCompiled, SameTextSharesOneCompiledTemplate) {
  const std::string text = "shared {{ x }} #1";
  // The count is shared by the whole process, so the checks below compare with this starting
  // value.
  uint64_t before = template_compile_count();
  TemplateCompiled a(text), b(text);
  EXPECT_EQ(a.compiled().get(), b.compiled().get());
  // Two wrappers of one text add a single compilation.
  EXPECT_EQ(template_compile_count(), before + 1);
  EXPECT_EQ(a.source(), text);
  // Whitespace and letter case make a different text.
  TemplateCompiled c("shared {{x}} #1"), d("SHARED {{ x }} #1");
  EXPECT_NE(a.compiled().get(), c.compiled().get());
  EXPECT_NE(a.compiled().get(), d.compiled().get());
  // One compilation for a and b together, one for c and one for d.
  EXPECT_EQ(template_compile_count(), before + 3);
}

TEST(TemplateCompiled, SyntaxErrorIsRaisedEveryTimeAndNotCached) {
  size_t size = template_cache_size();
  // The second round shows that the first failure left nothing behind that would let the same text
  // through or change its error.
  for (int i = 0; i < 2; ++i) {
    try {
      TemplateCompiled bad("a\n{% if x %}never closed");
      // FAIL records the failure and returns from the test, so the handler below does not take it
      // for the expected error.
      FAIL() << "no syntax error";
    } catch (const tmpl::TemplateSyntaxError &e) {
      EXPECT_EQ(e.code(), "TEMPLATE-SYNTAX-ERROR");
      EXPECT_EQ(e.line(), 2);
    }
  }
  EXPECT_EQ(template_cache_size(), size);
}

TEST(TemplateCompiled, RendersEachCallIndependently) {
  TemplateCompiled t("{{ a }}-{{ missing }}-{{ b|default('none') }}");
  // `missing` prints as nothing between the two dashes, and the absent b takes its default, giving
  // "1--none".
  EXPECT_EQ(t.render({{"a", Value(1)}}), "1--none");
  // The same object is rendered again with nothing left from the first call. The double keeps its
  // decimal point and prints as "2.0".
  EXPECT_EQ(t.render({{"a", Value("x")}, {"b", Value(2.0)}}), "x--2.0");
}

TEST(TemplateCompiled, RenderFailureIsLoggedAndRaisedUnchanged) {
  const std::string text = "line one\n{{ missing.attribute }}";
  TemplateCompiled t(text);
  // The capture has to exist before the render, or the record would be written without being
  // caught.
  log::CapturedLogs logs;
  try {
    t.render({});
    FAIL() << "no error";
  } catch (const tmpl::UndefinedError &e) {
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(e.detail(), "'missing' is undefined");
  }
  auto records = logs.find("Error rendering template");
  // ASSERT rather than EXPECT, because the lines below index into the records and then into the
  // fields.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::err);
  ASSERT_EQ(records[0].fields.size(), 2u);
  EXPECT_EQ(records[0].fields[0].first, "template");
  // The log carries the whole template text, line break included.
  EXPECT_EQ(records[0].fields[0].second, Value(text));
  EXPECT_EQ(records[0].fields[1].first, "error");

  // An error raised by a host callable reaches the caller as it was raised.
  TemplateCompiled call("{{ fail() }}");
  // The return type is spelled out because the body only throws, and the lambda would otherwise be
  // deduced to return void.
  ValueMap ctx{{"fail", Value::callable("fail", [](const CallArgs &) -> Value {
                  throw UserException("SOME-CODE", "host failure");
                })}};
  try {
    call.render(ctx);
    FAIL() << "no error";
  } catch (const UserException &e) {
    EXPECT_EQ(e.code(), "SOME-CODE");
  }
}

TEST(TemplateCompiled, DataTypeNamesPerLanguage) {
  struct Case {
    const char *type, *language, *expected;
  } cases[] = {{"INT", "DUCKDB", "INTEGER"},     {"TIMESTAMP", "BIGQUERY", "TIMESTAMP"},
               {"INT", "TRINO", "INT"},          {"INT", "BIGQUERY", "INT32"},
               {"DOUBLE", "BIGQUERY", "FLOAT64"}, {"INT", "DATAFUSION_ARROW", "Int32"},
               {"DOUBLE", "DUCKDB", "DOUBLE"},   {"VARCHAR", "DATAFUSION_ARROW", "Utf8"}};
  // Both names are printed on failure, since the same type appears under several languages.
  for (const auto &c : cases) EXPECT_EQ(get_data_type_string(c.type, c.language), c.expected) << c.type << c.language;
  // Language names are matched with their letter case, so "duckdb" is refused while "DUCKDB" is
  // known.
  EXPECT_THROW(get_data_type_string("INT", "duckdb"), ValueError);

  TemplateCompiled t("{{ get_data_type_string('INT', lang) }}|{{ get_data_type_string(ty, lang) }}");
  // Enum members are accepted in place of text for both arguments, so the two halves give the same
  // answer.
  EXPECT_EQ(t.render({{"lang", enum_value(LanguageEnum::DUCKDB)}, {"ty", enum_value(DataTypeEnum::INT)}}),
            "INTEGER|INTEGER");
  // The ValueError raised inside the global comes out of render() with its own type.
  EXPECT_THROW(t.render({{"lang", Value("duckdb")}, {"ty", Value("INT")}}), ValueError);
}

TEST(TemplateCompiled, RemoveQuotesAndAbsGlobals) {
  // The outer pair of quotes goes first, then a single quote left inside is doubled: `it's`
  // becomes it''s.
  EXPECT_EQ(TemplateCompiled("{{ remove_quotes(n) }}").render({{"n", Value("`it's`")}}), "it''s");
  // A quote that is already doubled stays as it is and does not become four.
  EXPECT_EQ(TemplateCompiled("{{ remove_quotes(n) }}").render({{"n", Value("'it''s'")}}), "it''s");
  EXPECT_EQ(TemplateCompiled("{{ remove_quotes(n) }}").render({{"n", Value("\"a'b\"")}}), "a''b");
  // With no matching pair around it the text is returned unchanged, and its lone quote is not
  // doubled.
  EXPECT_EQ(TemplateCompiled("{{ remove_quotes(n) }}").render({{"n", Value("plain'")}}), "plain'");
  EXPECT_EQ(TemplateCompiled("{{ remove_quotes(n) }}").render({{"n", enum_value(LanguageEnum::SQL)}}), "SQL");
  try {
    TemplateCompiled("{{ remove_quotes(5) }}").render({});
    FAIL() << "no error";
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "IDENTIFIER-TYPE-NOT-VALID");
    // The message names the type as Python writes it.
    EXPECT_EQ(e.message(), "Input must be a string, not <class 'int'>");
  }
  // The integer stays an integer and the double stays a double.
  EXPECT_EQ(TemplateCompiled("{{ abs(-3) }} {{ abs(-2.5) }}").render({}), "3 2.5");
}

TEST(TemplateCompiled, DigestIsSha256Hex) {
  // The empty text has a digest as well. The result is 64 lower-case hex digits, so a change of
  // letter case would fail here.
  EXPECT_EQ(template_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(template_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TemplateCompiled, GlobalsAddedLaterAreSeen) {
  // The global stays set after this test, so its name is one that no other test here uses.
  add_template_global("tw_test_constant", Value(42));
  EXPECT_EQ(TemplateCompiled("{{ tw_test_constant }}").render({}), "42");
  // Render values take precedence over globals.
  EXPECT_EQ(TemplateCompiled("{{ tw_test_constant }}").render({{"tw_test_constant", Value("mine")}}), "mine");
}

}  // namespace
}  // namespace tarnwick::shared
