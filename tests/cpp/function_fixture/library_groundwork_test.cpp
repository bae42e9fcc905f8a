// The library's shared pieces: its template globals, formatter references
// as values, and the loader's handling of a module that fails.
#include <gtest/gtest.h>

#include <stdexcept>

#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/translator/functions/shared/template_globals.h"
#include "components/translator/functions/testing/registry_checks.h"
#include "datamodel/functions/formatter_ref.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "datamodel/translator/sql_utils.h"
#include "fixture_setup.h"
#include "shared/exceptions.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions::testing {
namespace {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;

TEST(TemplateGlobals, CommentTextCannotLeaveTheComment) {
  const std::pair<std::string, std::string> rows[] = {
      {"plain text", "plain text"},
      {"a */ b", "a * / b"},
      {"a /* b", "a / * b"},
      {"/*/", "/ * /"},
      {"**//", "** //"},
      {"one\ntwo\r\nthree\rfour", "one two three four"},
      {"x\v\f\x1c\x1d\x1ey", "x     y"},
      {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d", "a b c d"},
      {"*\n/", "* /"},  // the blank left by a line break does not join the pair
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
  };
  for (const auto &[in, out] : rows) {
    std::string got = sql_comment_text(in);
    EXPECT_EQ(got, out) << in;
    // Checked apart from the table, so a mistake in an expected text cannot hide an open comment
    // end.
    EXPECT_EQ(got.find("*/"), std::string::npos);
    EXPECT_EQ(got.find('\n'), std::string::npos);
  }
}

TEST(TemplateGlobals, RenderThroughEveryTemplate) {
  // Makes sql_string, sql_comment_text and user_error known to templates; the fixture module is
  // not needed for these tests.
  dm::load_function_library();
  // The text holds a quote, a backslash and a comment end, so quoting and comment cleaning both
  // have work to do.
  shared::ValueMap values{{"t", Value("it's \\ */")}, {"language", shared::enum_value(LanguageEnum::BIGQUERY)}};
  // Compared with the C++ helper rather than a fixed string, which keeps template and C++ quoting
  // the same for this dialect.
  EXPECT_EQ(shared::TemplateCompiled("{{ sql_string(t, language) }}").render(values),
            dm::sql_literal_string("it's \\ */", LanguageEnum::BIGQUERY));
  EXPECT_EQ(shared::TemplateCompiled("/* {{ sql_comment_text(t) }} */").render(values), "/* it's \\ * / */");
  EXPECT_THROW(shared::TemplateCompiled("{{ sql_string(t, 'KLINGON') }}").render(values), shared::ValueError);
  EXPECT_THROW(shared::TemplateCompiled("{{ sql_comment_text(3) }}").render(values), shared::TypeError);
}

TEST(TemplateGlobals, UserErrorReachesTheCallerUnchanged) {
  dm::load_function_library();
  try {
    // The exception must cross the template engine with its type, code and joined message intact,
    // even from inside an if block and after the x has been rendered.
    shared::TemplateCompiled("x{% if true %}{{ user_error('SOME-CODE', 'Feature ' ~ identifier ~ ' is refused') }}{% endif %}")
        .render({{"identifier", Value("f1")}});
    ADD_FAILURE() << "rendered";
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.code(), "SOME-CODE");
    EXPECT_EQ(e.message(), "Feature f1 is refused");
  }
}

TEST(FormatterRef, EqualByNameAndBoundArguments) {
  auto ref = [](const char *name, ValueList args) { return dm::formatter_ref(name, std::move(args)); };
  shared::ValueMap keywords{{"spaced", Value(true)}};
  // The reference the next checks vary: first an equal one built from a separate map, then one
  // with an argument missing, one with another operator and one with another name.
  Value a = ref("binary_op", {Value("+"), Value(keywords)});
  EXPECT_EQ(a, ref("binary_op", {Value("+"), Value(shared::ValueMap{{"spaced", Value(true)}})}));
  EXPECT_NE(a, ref("binary_op", {Value("+")}));
  EXPECT_NE(a, ref("binary_op", {Value("-"), Value(keywords)}));
  EXPECT_NE(a, ref("cast_like", {Value("+"), Value(keywords)}));
  // Nested references compare by value too.
  EXPECT_EQ(ref("wrap", {ref("cast_like", {Value("CAST")})}), ref("wrap", {ref("cast_like", {Value("CAST")})}));
  EXPECT_NE(Value(ValueList{a}), Value(ValueList{ref("binary_op", {})}));
  EXPECT_EQ(dm::as_formatter_ref(a)->str(), "FormatterRef('binary_op', '+', {'spaced': True})");
  // A plain string that spells a formatter's name is not a reference; the result is a null
  // pointer, so test it before use.
  EXPECT_EQ(dm::as_formatter_ref(Value("binary_op")), nullptr);

  ensure_fixture_module();
  EXPECT_EQ(dm::get_function_config("FIXTURE_GENERIC")->formatting_function,
            ref("binary_op", {Value("+"), Value("ADD_SUB")}));
}

// These probes write to the global registry, where a name can be registered only once. Each test
// step that loads them has to remove the name again.
void register_first() { dm::register_function({.name = "LOADER_PROBE_FIRST"}); }
void register_last() { dm::register_function({.name = "LOADER_PROBE_LAST"}); }
void fail_coded() { throw shared::ApplicationException("SOME-FAULT", "the module broke"); }
void fail_user() { throw shared::UserException("USER-FAULT", "bad input"); }
void fail_plain() { throw std::runtime_error("out of luck"); }

TEST(DeclarationModuleLoader, KeepsTheFirstFailureForEveryLaterLoad) {
  // The user flag says whether the error that leaves the loader must still be a UserException.
  struct Row {
    dm::DeclarationModule failing;
    const char *code;
    bool user;
    const char *message;
  };
  // Coded errors keep their own code and gain the module's name in the message. A plain
  // runtime_error has no code, so it takes the loader's general one.
  const Row rows[] = {
      {&fail_coded, "SOME-FAULT", false, "Declaration module 'sql/broken' failed to load: the module broke"},
      {&fail_user, "USER-FAULT", true, "Declaration module 'sql/broken' failed to load: bad input"},
      {&fail_plain, "FUNCTION-LIBRARY-LOAD-FAILED", false, "Declaration module 'sql/broken' failed to load: out of luck"},
  };
  auto &registry = dm::get_global_function_registry();
  for (const auto &r : rows) {
    SCOPED_TRACE(r.code);
    // The broken module sits in the middle to show that the one before it runs and the one after
    // it does not. A fresh loader is needed per row because a loader holds on to its failure.
    dm::DeclarationModuleLoader loader({{"sql/first", &register_first}, {"sql/broken", r.failing}, {"sql/last", &register_last}});
    // Running the modules again on the second attempt would register LOADER_PROBE_FIRST twice and
    // change the reported error, so equal results show that the first failure is replayed.
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        loader.load();
        ADD_FAILURE() << "loaded";
      } catch (const shared::CodedException &e) {
        EXPECT_EQ(e.code(), r.code);
        EXPECT_EQ(e.message(), r.message);
        EXPECT_EQ(dynamic_cast<const shared::UserException *>(&e) != nullptr, r.user);
      }
    }
    EXPECT_FALSE(loader.loaded());
    EXPECT_TRUE(registry.is_function_registered_or_alias("LOADER_PROBE_FIRST"));
    EXPECT_FALSE(registry.is_function_registered_or_alias("LOADER_PROBE_LAST"));
    // A failed load does not undo earlier registrations; left in place, this name would make
    // register_first fail in the next row.
    registry.remove("LOADER_PROBE_FIRST");
  }
  dm::DeclarationModuleLoader good({{"sql/first", &register_first}});
  good.load();
  good.load();  // once only: a second run would raise FUNCTION-ALREADY-REGISTERED
  EXPECT_TRUE(good.loaded());
  registry.remove("LOADER_PROBE_FIRST");
}

TEST(CallTableAgreement, PositionsMustMatchInOrderWithThePrefixAllowed) {
  ensure_fixture_module();
  auto &registry = dm::get_global_function_registry();
  // Needs two parameters to swap and a name with no declaration yet, so that the temporary
  // registration below does not collide.
  const parser::CallSignature *call = nullptr;
  for (const auto &c : parser::call_signatures())
    if (c.params.size() >= 2 && !registry.get_function(c.name)) {
      call = &c;
      break;
    }
  // Fatal on purpose, since the pointer is dereferenced right after.
  ASSERT_NE(call, nullptr);
  std::vector<std::string> positions;
  for (const auto &p : call->params) positions.emplace_back(p.name);
  const std::string first(call->params[0].name), second(call->params[1].name);

  // Registers a declaration under the call's name, collects the disagreements of the whole
  // registry, then removes it so the next check can reuse the name. The exact comparisons below
  // therefore also need all other declarations to agree with the call table.
  auto check = [&](std::vector<std::string> declared) {
    dm::register_function({.name = call->name, .positions = std::move(declared)});
    auto problems = call_table_disagreements();
    registry.remove(call->name);
    return problems;
  };
  // One position more than the call table is accepted as long as the table's names come first in
  // the same order.
  auto longer = positions;
  longer.push_back("filled_by_a_rewrite");
  EXPECT_TRUE(check(longer).empty());
  auto swapped = positions;
  std::swap(swapped[0], swapped[1]);
  EXPECT_EQ(check(swapped), (std::vector<std::string>{
                                call->name + ": parameter 0 is '" + first + "' in the call table, '" + second + "' in the declaration",
                                call->name + ": parameter 1 is '" + second + "' in the call table, '" + first + "' in the declaration"}));
  // A declaration that is too short gives a single message about the counts, even though its one
  // position matches.
  EXPECT_EQ(check({first}), (std::vector<std::string>{call->name + ": the call table has " + std::to_string(positions.size()) +
                                                       " parameters, the declaration 1"}));
}

}  // namespace
}  // namespace tarnwick::translator::functions::testing
