// The template engine seen from C++: host objects, re-entrant and concurrent
// rendering, located errors and the bounds on hostile input. Output
// fidelity against Jinja2 is covered by the Python differential tests.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "shared/enums.h"
#include "template/errors.h"
#include "template/template.h"

namespace tarnwick::tmpl {
namespace {

using shared::CallArgs;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

// A small engine object: attributes, a method with keyword arguments and
// defaults, and a method returning another object.
class Column : public shared::HostObject {
 public:
  // `name` is taken by value and moved in, so the Column owns its text and needs nothing from the
  // caller afterwards.
  explicit Column(std::string name) : name_(std::move(name)) {}
  std::string type_name() const override { return "Column"; }
  std::string str() const override { return "Column(" + name_ + ")"; }
  std::optional<Value> get_attr(std::string_view attr) const override {
    if (attr == "name") return Value(name_);
    // The callable captures a copy of the name rather than `this`, so it does not depend on the
    // Column staying alive after the attribute was read.
    if (attr == "quoted") {
      std::string name = name_;
      return Value::callable("quoted", [name](const CallArgs &args) {
        const Value *q = args.get("quote", 0);
        // A missing argument and one that is not a string both fall back to the double quote.
        std::string quote = q && q->is_string() ? q->as_string() : "\"";
        return Value(quote + name + quote);
      });
    }
    if (attr == "child") {
      std::string name = name_;
      // Each call builds a fresh Column with "_c" appended, so two chained calls on "amount" give
      // "amount_c_c".
      return Value::callable("child", [name](const CallArgs &) { return Value(std::make_shared<Column>(name + "_c")); });
    }
    // An empty optional makes the attribute undefined: it prints as nothing, and reading a further
    // attribute from it raises UndefinedError.
    return std::nullopt;
  }

 private:
  std::string name_;
};

std::string render_text(const std::string &source, const ValueMap &context = {}) {
  return render_string(source, context);
}

TEST(TemplateEngine, HostObjectsAttributesMethodsAndKeywordCalls) {
  ValueMap ctx{{"col", Value(std::make_shared<Column>("amount"))}};
  EXPECT_EQ(render_text("{{ col }} {{ col.name|upper }} {{ col.quoted() }} {{ col.quoted(quote='`') }} "
                        "{{ col.child().child().name }} [{{ col.nothing }}]",
                        ctx),
            "Column(amount) AMOUNT \"amount\" `amount` amount_c_c []");
  EXPECT_THROW(render_text("{{ col.nothing.deeper }}", ctx), UndefinedError);
}

// Letter case of plain names and of texts with other letters, which change
// by their own rules (a sharp s is two letters upper-cased).
TEST(TemplateEngine, UpperAndLowerOfPlainAndOtherLetters) {
  // The literals are split after the escape because a hex escape takes every hex digit that
  // follows: unsplit, the "e" of "strasse" would become part of \x9F.
  const std::pair<const char *, const char *> upper[] = {
      {"amount_1 Is", "AMOUNT_1 IS"}, {"", ""}, {"stra\xC3\x9F" "e", "STRASSE"}, {"caf\xC3\xA9 z", "CAF\xC3\x89 Z"}};
  for (const auto &[in, out] : upper)
    EXPECT_EQ(render_text("{{ x|upper }}", ValueMap{{"x", Value(in)}}), out) << in;
  // "COLE" and "cole" are split off for the same reason, since C is a hex digit. The bytes are
  // UTF-8, two for each accented or Cyrillic letter.
  const std::pair<const char *, const char *> lower[] = {
      {"BIGINT[] Of X", "bigint[] of x"}, {"\xC3\x89" "COLE \xD0\x96", "\xC3\xA9" "cole \xD0\xB6"}};
  for (const auto &[in, out] : lower)
    EXPECT_EQ(render_text("{{ x|lower }}", ValueMap{{"x", Value(in)}}), out) << in;
}

TEST(TemplateEngine, HostCallablesGetNullForUndefinedAndCanTakeCallables) {
  ValueMap ctx{
      {"kind", Value::callable("kind", [](const CallArgs &a) {
         std::string out;
         // Positional arguments are written before keyword ones, so kind(missing, 1, k=missing)
         // gives "null;value;" and then "k=null;".
         for (const auto &v : a.positional) out += v.is_null() ? "null;" : "value;";
         for (const auto &[k, v] : a.keyword) out += k + (v.is_null() ? "=null;" : "=value;");
         return Value(out);
       })},
      {"apply", Value::callable("apply", [](const CallArgs &a) {
         CallArgs inner;
         // The first positional argument is the callable and the rest are handed on. At least one
         // must be given, or begin() + 1 runs past the end.
         inner.positional.assign(a.positional.begin() + 1, a.positional.end());
         // The macro arrives as an object with call(), like a host callable. Its rendered text is
         // the result, so twice('ab') gives "abab".
         return a.positional[0].as_object()->call(inner);
       })}};
  EXPECT_EQ(render_text("{{ kind(missing, 1, k=missing) }}", ctx), "null;value;k=null;");
  EXPECT_EQ(render_text("{% macro twice(x) %}{{ x }}{{ x }}{% endmacro %}{{ apply(twice, 'ab') }}", ctx), "abab");
}

// Values looked up by name: asked only for the names the template reads,
// behind its own variables and in front of the globals.
class CountingSource final : public ContextSource {
 public:
  // The pointers returned are to members, so they stay valid for as long as the source does. A
  // null pointer says that the source does not know the name.
  const Value *find(std::string_view name) const override {
    asked.emplace_back(name);
    if (name == "x") return &x_;
    if (name == "range") return &shadow_;
    return nullptr;
  }
  // Mutable because find() is const and still has to record. Each name is copied from its view, so
  // the record does not depend on the template's storage.
  mutable std::vector<std::string> asked;

 private:
  Value x_{"X"}, shadow_{"not the global"};
};

TEST(TemplateEngine, ContextSourceIsAskedOnlyForTheNamesRead) {
  CountingSource source;
  // The first x comes from the source and the second from the set statement. The source's text
  // hides the global range function.
  EXPECT_EQ(render(*compile("{{ x }}{% set x = 'local' %}{{ x }}|{{ range }}|[{{ missing }}]"), source),
            "Xlocal|not the global|[]");
  // The comparison covers order and repeats: x appears once, because the read after the set does
  // not reach the source.
  EXPECT_EQ(source.asked, (std::vector<std::string>{"x", "range", "missing"}));
  EXPECT_THROW(render(*compile("{{ missing.attr }}"), source), UndefinedError);
}

TEST(TemplateEngine, EnumMembersPrintAsTextFormAndCompareAsTheirName) {
  ValueMap ctx{{"cte", shared::enum_value(shared::CteTypeEnum::STANDARD)},
               {"same", shared::enum_value(shared::CteTypeEnum::STANDARD)}};
  // The member prints with its enum's name in front but equals the bare text 'STANDARD', in a list
  // membership test as well. Two values made separately from one member are equal too.
  EXPECT_EQ(render_text("{{ cte }}|{{ cte == same }}|{{ cte == 'STANDARD' }}|{{ cte in ['STANDARD'] }}|{{ cte.name }}",
                        ctx),
            "CteTypeEnum.STANDARD|True|True|True|STANDARD");
}

TEST(TemplateEngine, HostCallableRendersAnotherTemplateWhileRendering) {
  ValueMap ctx{{"inner", Value::callable("inner", [](const CallArgs &a) {
                  // The inner render gets a context of its own that holds v alone. at(0) throws
                  // when the template passes no argument, instead of reading past the end.
                  return Value(render_string("<{{ v }}>", ValueMap{{"v", a.positional.at(0)}}));
                })}};
  EXPECT_EQ(render_text("{% for i in range(3) %}{{ inner(i) }}{% endfor %}", ctx), "<0><1><2>");
}

TEST(TemplateEngine, OneCompiledTemplateRendersOnManyThreads) {
  auto t = compile("{% for i in items %}{{ i * k }}{{ ',' if not loop.last }}{% endfor %}");
  std::vector<std::thread> threads;
  // Sized before the first thread starts, so each thread assigns to its own element, nothing is
  // reallocated and no lock is needed.
  std::vector<std::string> results(8);
  for (int n = 0; n < 8; ++n) {
    // `n` is captured by value because the loop changes it while threads run. The template and the
    // results are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, n] {
      ValueList items;
      for (int i = 0; i < 50; ++i) items.emplace_back(i);
      ValueMap ctx{{"items", Value(items)}, {"k", Value(n)}};
      std::string out;
      // The repeats make it likely that renders overlap; the last output is the one kept.
      for (int rep = 0; rep < 200; ++rep) out = render(*t, ctx);
      results[n] = out;
      set_global("thread_global_" + std::to_string(n), Value(n));  // while others render
    });
  }
  // The results may be read only after every thread is joined.
  for (auto &th : threads) th.join();
  for (int n = 0; n < 8; ++n) {
    std::string expected;
    // The comma is left out after the last item, so n = 2 expects "0,2,4" and so on up to "98".
    for (int i = 0; i < 50; ++i) expected += std::to_string(i * n) + (i < 49 ? "," : "");
    EXPECT_EQ(results[n], expected);
  }
}

TEST(TemplateEngine, GlobalSetBetweenRendersIsSeenByTheNextRender) {
  // Compiled before the global exists: the name is looked up at each render, so one compiled
  // template shows nothing, then 5, then six.
  auto t = compile("[{{ late_global }}]");
  EXPECT_EQ(render(*t, ValueMap{}), "[]");
  set_global("late_global", Value(5));
  EXPECT_EQ(render(*t, ValueMap{}), "[5]");
  set_global("late_global", Value("six"));
  EXPECT_EQ(render(*t, ValueMap{}), "[six]");
}

TEST(TemplateEngine, CompileCacheKeepsOneTemplatePerText) {
  // The cache is shared with the other tests, so sizes are compared with this starting value. The
  // text below must not be compiled elsewhere, or the count would not grow.
  size_t before = compile_cache_size();
  auto a = compile("cache check {{ 1 }}");
  auto b = compile("cache check {{ 1 }}");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(compile_cache_size(), before + 1);
  EXPECT_THROW(compile("{{ broken"), TemplateSyntaxError);
  EXPECT_EQ(compile_cache_size(), before + 1);
}

TEST(TemplateEngine, ErrorsNameTheLine) {
  struct Case {
    const char *source;
    int line;
    const char *code;
  } cases[] = {
      {"a\nb\n{{ 1 + }}", 3, kSyntaxErrorCode},
      {"{% for x in l %}\n{% if x %}\n{% endfor %}", 3, kSyntaxErrorCode},
      {"a\n{{ 'unterminated }}", 2, kSyntaxErrorCode},
      {"{{ x | nosuchfilter }}", 1, kSyntaxErrorCode},
      {"\n\n\n{{ missing.attr }}", 4, kUndefinedErrorCode},
      {"{% for i in [1] %}\n\n{{ 1 // 0 }}{% endfor %}", 3, kRuntimeErrorCode},
      {"{% set x = 1 %}\n{% set x.y = 2 %}", 2, kRuntimeErrorCode},
  };
  for (const auto &c : cases) {
    try {
      // One call both compiles and renders, so syntax errors and errors met while rendering arrive
      // at the same handler.
      render_text(c.source);
      // ADD_FAILURE does not leave the function, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.source;
    } catch (const TemplateError &e) {
      EXPECT_EQ(e.line(), c.line) << c.source;
      EXPECT_EQ(e.code(), c.code) << c.source;
      EXPECT_NE(e.message().find("line " + std::to_string(c.line)), std::string::npos) << e.message();
    }
  }
}

TEST(TemplateEngine, DeepInputIsRefusedWithALocatedError) {
  std::string parens = "{{ " + std::string(5000, '(') + "1" + std::string(5000, ')') + " }}";
  EXPECT_THROW(compile_uncached(parens), TemplateSyntaxError);
  // The operators group to the left, as in (1 + 1) + 1, so a long flat chain gives a tree as deep
  // as a nest of brackets.
  std::string chain = "{{ 1";
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  EXPECT_THROW(compile_uncached(chain + " }}"), TemplateSyntaxError);
  std::string attrs = "{{ x" + std::string(0, ' ');
  for (int i = 0; i < 20000; ++i) attrs += ".a";
  EXPECT_THROW(compile_uncached(attrs + " }}"), TemplateSyntaxError);
  std::string blocks;
  for (int i = 0; i < 5000; ++i) blocks += "{% if 1 %}";
  EXPECT_THROW(compile_uncached(blocks), TemplateSyntaxError);
  std::string lists = "{{ " + std::string(5000, '[') + std::string(5000, ']') + " }}";
  EXPECT_THROW(compile_uncached(lists), TemplateSyntaxError);
  // Moderate depth is fine.
  std::string ok = "{{ 1";
  // One leading 1 and a hundred joined ones make 101 digits; the tilde joins them as text and does
  // not add.
  for (int i = 0; i < 100; ++i) ok += " ~ 1";
  EXPECT_EQ(render_text(ok + " }}"), std::string(101, '1'));
}

TEST(TemplateEngine, RunawayMacroRecursionIsStopped) {
  try {
    // The macro has no end condition, since n just grows, so nothing but the engine's own bound
    // can end this render.
    render_text("{% macro m(n) %}{{ m(n + 1) }}{% endmacro %}{{ m(0) }}");
    FAIL() << "no error";
  } catch (const TemplateRuntimeError &e) {
    // Checking the wording keeps some other runtime error from passing for the recursion bound.
    EXPECT_NE(e.detail().find("recursion"), std::string::npos);
  }
}

TEST(TemplateEngine, TallExpressionsInsideRecursingMacrosAreStopped) {
  std::string chain = "0";
  // Each macro call evaluates 240 additions nested in one another, so the depth of the expression
  // multiplies with the depth of the calls. The int filter turns the macro's text into a number
  // that can be added.
  for (int i = 0; i < 240; ++i) chain += " + 0";
  std::string source = "{% macro m(n) %}{{ " + chain + " + m(n + 1)|int }}{% endmacro %}{{ m(0) }}";
  EXPECT_THROW(render_text(source), TemplateRuntimeError);
}

TEST(TemplateEngine, MacroKeptByTheHostStaysUsableAfterItsRender) {
  Value kept;
  // `kept` is declared outside the context and captured by reference, so the macro is still held
  // once the render has ended.
  ValueMap ctx{{"keep", Value::callable("keep", [&kept](const CallArgs &a) {
                  kept = a.positional.at(0);
                  return Value();
                })},
               {"v", Value("context")}};
  render_text("{% set top = 'top' %}{% macro m(x) %}{{ x }}/{{ top }}/{{ v }}{% endmacro %}{{ keep(m) }}", ctx);
  ASSERT_TRUE(kept.is_object());
  CallArgs args;
  args.positional.push_back(Value("arg"));
  // The render's variables are gone; only the arguments remain.
  EXPECT_EQ(kept.as_object()->call(args), Value("arg//"));
}

TEST(TemplateEngine, ArbitraryInputNeverCrashes) {
  const std::vector<std::string> pieces = {
      "{{", "}}", "{%", "%}", "{#", "#}", "-", "+", " ", "\n", "x", "for", "in", "if", "endif", "endfor", "else",
      "set", "=", "macro", "endmacro", "(", ")", "[", "]", "{", "}", ",", ".", ":", "|", "length", "is", "none",
      "'s'", "\"", "'", "1", "1.5", "~", "*", "**", "/", "//", "%", "not", "and", "or", "loop", "ns", "namespace",
      "\\", "\r", "é", "\xff", "l", "0", "e5", "_"};
  // A fixed seed with mt19937 gives the same sequence on every run, so a failing input can be
  // produced again.
  std::mt19937 rng(7);
  ValueMap ctx{{"l", Value(ValueList{Value(1), Value("a")})}, {"x", Value(3)}};
  for (int i = 0; i < 20000; ++i) {
    std::string source;
    // Between 1 and 24 pieces are joined.
    int n = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) source += pieces[rng() % pieces.size()];
    try {
      // Any exception derived from std::exception is an accepted outcome. The test fails on a
      // crash or on something else being thrown.
      render(*compile_uncached(source), ctx);
    } catch (const TemplateError &) {
    } catch (const std::exception &) {
    }
  }
}

}  // namespace
}  // namespace tarnwick::tmpl
