// Function-call extraction over a small registry: functions with zero, one
// and three positions (the last with an alias), unknown names as potential
// macro or user-function calls, argument expressions and error locations.
#include <gtest/gtest.h>

#include <cmath>

#include "components/translator/tamrel.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/registry.h"
#include "shared/alphanum_hash.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

using namespace tarnwick::translator::tamrel;
using tarnwick::datamodel::ArrayExpr;
using tarnwick::datamodel::Expression::Identifier;
using tarnwick::datamodel::Expression::LiteralBigint;
using tarnwick::shared::ValueList;
using tarnwick::shared::ValueMap;

namespace {

using tarnwick::shared::LanguageEnum;
using tarnwick::datamodel::TemplateEntry;

// Registers the functions once per process: the static's initializer runs on the first call only,
// although SetUp calls this before each test.
void register_fixture() {
  static bool done = [] {
    auto declare = [](const char *name, std::vector<std::string> positions,
                      std::optional<std::vector<std::string>> aliases = std::nullopt) {
      tarnwick::datamodel::register_function({.name = name,
                                              .templates = {{LanguageEnum::SQL, TemplateEntry::Text("x")}},
                                              .positions = std::move(positions),
                                              .aliases = std::move(aliases)});
    };
    declare("TT_NOW", {});
    declare("TT_ABS", {"x"});
    declare("TT_CLAMP", {"value", "low", "high"}, std::vector<std::string>{"TT_BOUND"});
    return true;
  }();
  (void)done;
}

// Context variables are reset after each test, so state that one test leaves there does not reach
// the next.
class Tamrel : public ::testing::Test {
 protected:
  void SetUp() override { register_fixture(); }
  void TearDown() override { tarnwick::shared::reset_context_vars(); }
};

// Builds the mapping that the extraction reads. `extra` carries the position keys; function and
// params are set last and so win over equal keys in it.
Value call(const char *function, ValueList params, ValueMap extra = {}) {
  ValueMap m = extra;
  m.set("function", function);
  m.set("params", Value(std::move(params)));
  return Value(std::move(m));
}

// Compact form of an argument: a name, <EMPTY>, a literal's printed value, [..].
std::string show(const ExprPtr &e) {
  if (e->is_empty()) return "<EMPTY>";
  if (e->is_identifier()) return e->get_value_identifier();
  if (e->is_array()) {
    std::string out = "[";
    // The string holds just "[" until the first item is added, so a size above 1 means that a
    // separator is due.
    for (const ExprPtr &item : std::static_pointer_cast<ArrayExpr>(e)->value) out += (out.size() > 1 ? ", " : "") + show(item);
    return out + "]";
  }
  return tarnwick::shared::py_repr(e->get_value());
}

// "name=<expr>" per parameter, in order, with the function first.
std::string render(const FunctionCallDict &d) {
  // A call through an alias shows the registered name first and the alias after it: TT_BOUND(a, b,
  // c) becomes "TT_CLAMP(value=a, low=b, high=c) as TT_BOUND".
  std::string out = d.function + "(";
  bool first = true;
  for (const auto &[name, expr] : d.params) {
    out += (first ? "" : ", ") + name + "=" + show(expr);
    first = false;
  }
  out += ")";
  if (d.original_function_name) out += " as " + *d.original_function_name;
  return out;
}

// What a call threw, or all empty when it threw nothing. The tests take an empty message to mean
// success.
struct Raised {
  std::string code, message;
  Value location, extensions;
};

template <class F>
Raised raised(F &&fn) {
  try {
    // Handlers are tried in order, so the coded one stands first to keep the code, location and
    // extensions; other standard exceptions give only their text.
    fn();
  } catch (const tarnwick::shared::CodedException &e) {
    return {e.code(), e.message(), e.location(), e.extensions()};
  } catch (const std::exception &e) {
    return {"", e.what(), Value(), Value()};
  }
  return {};
}

}  // namespace

TEST_F(Tamrel, RegisteredCallsByTheirPositions) {
  // A string that is a key here is replaced by the stored expression; any other string becomes an
  // identifier. So "ID_A" prints as 1 and "b" as b.
  IdsToExprs ids{{"ID_A", LiteralBigint(1)}};
  struct Case {
    const char *function;
    ValueList params;
    const char *expected;
  };
  // The alias is resolved to the registered name and remembered, a null argument becomes an empty
  // expression, and a nested list becomes a nested array.
  const Case cases[] = {
      {"TT_CLAMP", {"ID_A", "b", "c"}, "TT_CLAMP(value=1, low=b, high=c)"},
      {"TT_BOUND", {"ID_A", Value(), "c"}, "TT_CLAMP(value=1, low=<EMPTY>, high=c) as TT_BOUND"},
      {"TT_NOW", {}, "TT_NOW()"},
      {"TT_ABS", {Value::list({"a", Value::list({"b"})})}, "TT_ABS(x=[a, [b]])"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(render(extract_function_call(call(c.function, c.params), ids, "F")), c.expected);
  }
}

// One set of lookups shared by many calls (a name met again, its alias, an
// unknown name, a refused count) answers as the registry asked afresh.
TEST_F(Tamrel, SharedLookupsAnswerAsTheRegistry) {
  IdsToExprs ids{{"ID_A", LiteralBigint(1)}};
  FunctionLookups lookups;
  // The order matters: the alias follows its function, "nope" comes back with other arguments, and
  // TT_ABS is refused with two arguments before it is accepted with one, so a failure must not
  // spoil the stored lookup.
  const std::vector<std::pair<const char *, ValueList>> calls = {
      {"TT_CLAMP", {"ID_A"}}, {"TT_BOUND", {"b", "c"}}, {"TT_CLAMP", {"x", "y", "z"}},
      {"nope", {"a"}},        {"TT_ABS", {"a", "b"}},   {"nope", {}}, {"TT_ABS", {"ID_A"}}};
  for (const auto &[function, params] : calls) {
    SCOPED_TRACE(function);
    // Two separate values, because an extraction may pad the params list it is given; with a
    // shared one the second run would meet the list already filled up.
    Value fresh = call(function, params), shared = call(function, params);
    const Raised fresh_error = raised([&] { extract_function_call(fresh, ids, "F"); });
    const Raised shared_error = raised([&] { extract_function_call(shared, ids, "F", lookups); });
    EXPECT_EQ(shared_error.code, fresh_error.code);
    EXPECT_EQ(shared_error.message, fresh_error.message);
    // Once both errors are known to agree, a failed call has nothing left to compare.
    if (!fresh_error.message.empty()) continue;
    EXPECT_EQ(render(extract_function_call(shared, ids, "F", lookups)), render(extract_function_call(fresh, ids, "F")));
    // Compares the input values after extraction, so both ways must also have padded the list
    // alike.
    EXPECT_EQ(tarnwick::shared::py_repr(shared), tarnwick::shared::py_repr(fresh));
  }
}

TEST_F(Tamrel, MissingArgumentsPadTheCallersList) {
  // A named value, because the extraction changes it: the nulls added for low and high are looked
  // for in it afterwards.
  Value parsed = call("TT_CLAMP", {"a"});
  auto d = extract_function_call(parsed, {}, "F");
  EXPECT_EQ(render(d), "TT_CLAMP(value=a, low=<EMPTY>, high=<EMPTY>)");
  EXPECT_EQ(tarnwick::shared::py_repr(parsed.as_map().at("params")), "['a', None, None]");
}

TEST_F(Tamrel, TooManyArguments) {
  struct Case {
    const char *function;
    ValueList params;
    ValueMap position;
    const char *feature_name;
    const char *message;
    const char *location;
  };
  // A full position gives both ends, a partial one no location, and equal ends a single location.
  // The wording follows the counts ("1 argument", "1 was"), and a call by alias is reported under
  // the registered name.
  const Case cases[] = {
      {"TT_ABS", {"a", "b"}, {{"start_line", 2}, {"start_column", 4}, {"stop_line", 2}, {"stop_column", 9}}, "F1",
       "Function TT_ABS() expects 1 argument but 2 were provided",
       "[Location(line=2, column=4), Location(line=2, column=9)]"},
      {"TT_BOUND", {"a", "b", "c", "d"}, {{"start_line", 3}, {"start_column", 1}}, "F2",
       "Function TT_CLAMP() expects 3 arguments but 4 were provided", "[]"},
      {"TT_NOW", {"a"}, {{"start_line", 1}, {"start_column", 0}, {"stop_line", 1}, {"stop_column", 0}}, "",
       "Function TT_NOW() expects 0 arguments but 1 was provided", "[Location(line=1, column=0)]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    Value parsed = call(c.function, c.params, c.position);
    // Taken before the call, to show that a refused call leaves its list as it was.
    std::string before = tarnwick::shared::py_repr(parsed);
    Raised r = raised([&] { extract_function_call(parsed, {}, c.feature_name); });
    EXPECT_EQ(r.code, "INVALID-ARGUMENT-COUNT");
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(tarnwick::shared::py_repr(r.location), c.location);
    // The extension is present only when a feature name was given; an empty name adds no key.
    EXPECT_EQ(r.extensions.as_map().contains("feature_name"), *c.feature_name != '\0');
    EXPECT_EQ(tarnwick::shared::py_repr(parsed), before);
  }
}

TEST_F(Tamrel, UnknownNamesArePotentialMacroOrUdfCalls) {
  // Eleven arguments, a0 to a10, with a null at index 3. Going past ten shows that position
  // numbers are plain and the order is by argument, not by text.
  ValueList eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(i == 3 ? Value() : Value("a" + std::to_string(i)));
  auto d = extract_function_call(call("my_macro", eleven), {}, "F");
  EXPECT_EQ(d.function, "POTENTIAL_MACRO_OR_UDF");
  EXPECT_FALSE(d.original_function_name);
  // The unknown name itself is the first parameter, so argument i is entry i + 1: 11 arguments
  // give 12 entries, and the null at index 3 is entry 4.
  ASSERT_EQ(d.params.size(), 12u);
  EXPECT_EQ(d.params.entries()[0].first, "function");
  EXPECT_EQ(show(d.params.entries()[0].second), "my_macro");
  EXPECT_EQ(d.params.entries()[1].first, "position_0");
  EXPECT_TRUE(d.params.entries()[4].second->is_empty());
  EXPECT_EQ(d.params.entries()[11].first, "position_10");
  EXPECT_EQ(render(extract_function_call(call("nope", {}), {}, "F")), "POTENTIAL_MACRO_OR_UDF(function=nope)");

  // The registry is asked on every call: a request's own function is found
  // as soon as it is loaded.
  tarnwick::datamodel::get_local_function_registry().add_function_as_json("TT_UDF", R"({"positions": ["p", "q"]})");
  EXPECT_EQ(render(extract_function_call(call("TT_UDF", {"a"}), {}, "F")), "TT_UDF(p=a, q=<EMPTY>)");
  Value mapping = extract_function_call(call("TT_BOUND", {"a"}), {}, "F").to_value();
  EXPECT_EQ(tarnwick::shared::py_repr(mapping),
            "{'function': 'TT_CLAMP', 'params': {'value': IdentifierExpr(value='a', type=None), "
            "'low': EmptyExpr(type=None), 'high': EmptyExpr(type=None)}, 'original_function_name': 'TT_BOUND'}");
}

TEST_F(Tamrel, ParamToExpr) {
  ExprPtr stored = Identifier("stored");
  IdsToExprs ids{{"ID_X", stored}};
  // Pointers are compared, so this demands the stored object itself and not an equal copy.
  EXPECT_EQ(_param_to_expr(Value("ID_X"), ids), stored);
  EXPECT_TRUE(_param_to_expr(Value(), ids)->is_empty());
  // An empty list counts as a missing argument, not as an array without items.
  EXPECT_TRUE(_param_to_expr(Value::list(), ids)->is_empty());
  EXPECT_EQ(show(_param_to_expr(Value("name"), ids)), "name");
  // Lookup, identifiers and nulls work at every depth: the inner "ID_X" must again be the stored
  // object.
  ExprPtr nested = _param_to_expr(Value::list({Value::list({"ID_X"}), Value::list({"b", Value()})}), ids);
  ASSERT_TRUE(nested->is_array());
  const auto &outer = std::static_pointer_cast<ArrayExpr>(nested)->value;
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_TRUE(outer[0]->is_array() && outer[1]->is_array());
  EXPECT_EQ(std::static_pointer_cast<ArrayExpr>(outer[0])->value[0], stored);

  struct Bad {
    Value param;
    const char *message;
  };
  // The types carry their Python names, with a bool told apart from an int. For a bad item within
  // a list the message names the item, 2.5, and not the list around it.
  const Bad bad[] = {
      {Value(5), "param must be str, list, or None, not <class 'int'>: 5"},
      {Value(true), "param must be str, list, or None, not <class 'bool'>: True"},
      {Value::map({{"k", 1}}), "param must be str, list, or None, not <class 'dict'>: {'k': 1}"},
      {Value::list({"a", Value(2.5)}), "param must be str, list, or None, not <class 'float'>: 2.5"},
  };
  for (const Bad &b : bad) EXPECT_EQ(raised([&] { _param_to_expr(b.param, ids); }).message, b.message);
  // A bad argument of a registered call fails after the padding.
  Value parsed = call("TT_CLAMP", {Value(7)});
  EXPECT_EQ(raised([&] { extract_function_call(parsed, ids, "F"); }).message,
            "param must be str, list, or None, not <class 'int'>: 7");
  EXPECT_EQ(parsed.as_map().at("params").as_list().size(), 3u);
}

// A parameter list read where the listener's row keeps it gives the call the
// list read as a value gives, errors included; a list to be padded or
// refused, or a slot that is no list, is left to the value's reader.
TEST_F(Tamrel, CallsReadFromTheRowAnswerAsFromTheList) {
  // Two keys in the generated form. The first is put in the map and must be replaced by its
  // expression; the second is left out, to compare how both readers treat a key without one.
  std::string node_key, unstored_key;
  tarnwick::shared::unpack_generated_key(0x1234567890ULL, node_key);
  tarnwick::shared::unpack_generated_key(0xFFFFFFFFFFULL, unstored_key);
  ExprPtr stored = Identifier("stored"), keyed = Identifier("keyed");
  IdsToExprs ids{{"ID_X", stored}, {node_key, keyed}};
  struct Case {
    const char *function;
    Value params;
    bool read;  // answered from the row
  };
  // Bad items such as 5 or a map still count as read from the row, since they must raise the same
  // error there. A list too short, a list too long and a plain string are the three shapes left to
  // the other reader.
  const Case cases[] = {
      {"TT_CLAMP", Value::list({"ID_X", Value(), Value::list({node_key, "b"})}), true},
      {"TT_BOUND", Value::list({"a", Value::list(), Value::list({Value::list({"c"}), Value()})}), true},
      {"TT_NOW", Value::list(), true},
      {"my_macro", Value::list({node_key, Value(), "00123", Value::list({"ID_X"})}), true},
      {"nope", Value::list(), true},
      {"nope", Value::list({unstored_key, Value::list({unstored_key})}), true},
      {"TT_ABS", Value::list({Value(5)}), true},
      {"nope", Value::list({"a", Value::map({{"k", 1}})}), true},
      {"TT_CLAMP", Value::list({"a"}), false},
      {"TT_ABS", Value::list({"a", "b"}), false},
      {"TT_ABS", Value("a"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(tarnwick::shared::py_repr(c.params));
    tarnwick::parser::ExprRecords records;
    // A list is encoded from its own copy, so the case's list stays untouched for the comparison
    // below.
    const auto slot = records.encode(c.params.is_list() ? Value(ValueList(c.params.as_list())) : c.params);
    FunctionLookups lookups;
    std::optional<FunctionCallDict> from_row;
    const Raised row_error =
        raised([&] { from_row = extract_function_call_from_row(c.function, records, slot, ids, lookups); });
    // Declining is silent: no result and no error, even for too many arguments. The caller has to
    // fall back to the list, which then pads it or raises the error.
    if (!c.read) {
      EXPECT_TRUE(row_error.message.empty());
      EXPECT_FALSE(from_row);
      continue;
    }
    // as_list() is fine here because the one case whose params are no list has already been
    // skipped.
    Value parsed = call(c.function, c.params.as_list());
    const Raised list_error = raised([&] { extract_function_call(parsed, ids, "F"); });
    EXPECT_EQ(row_error.code, list_error.code);
    EXPECT_EQ(row_error.message, list_error.message);
    if (!list_error.message.empty()) continue;
    ASSERT_TRUE(from_row);
    const FunctionCallDict from_list = extract_function_call(parsed, ids, "F");
    EXPECT_EQ(render(*from_row), render(from_list));
    EXPECT_EQ(tarnwick::shared::py_repr(from_row->to_value()), tarnwick::shared::py_repr(from_list.to_value()));
    // Stored expressions are the ones held, not copies.
    for (const auto &[name, e] : from_row->params)
      if (e == stored || e == keyed) EXPECT_EQ(e, *from_list.params.find(name));
  }
}

TEST_F(Tamrel, DeepNestingIsBounded) {
  Value deep = Value("x");
  // Wraps the name in 1000 lists. Conversion must stop with a coded error instead of recursing
  // until the stack runs out.
  for (int i = 0; i < 1000; ++i) deep = Value::list({deep});
  EXPECT_EQ(raised([&] { _param_to_expr(deep, {}); }).code, "VALUE-TOO-DEEP");
}

TEST_F(Tamrel, ExtractLocation) {
  struct Case {
    ValueMap value;
    const char *locations;
  };
  // All four keys are needed; if one is missing there is no location at all, not half of one.
  // Equal ends collapse into one. Values convert as by Python's int(): " 7 " is trimmed to 7, 2.9
  // is cut to 2, "1_0" reads as 10 and true as 1.
  const Case cases[] = {
      {{}, "[]"},
      {{{"start_line", 1}, {"stop_line", 1}, {"stop_column", 2}}, "[]"},
      {{{"start_column", 1}, {"stop_line", 1}, {"stop_column", 2}}, "[]"},
      {{{"start_line", 1}, {"start_column", 2}}, "[]"},
      {{{"start_line", 1}, {"start_column", 2}, {"stop_line", 3}}, "[]"},
      {{{"start_line", 4}, {"start_column", 2}, {"stop_line", 4}, {"stop_column", 2}}, "[Location(line=4, column=2)]"},
      {{{"start_line", 1}, {"start_column", 2}, {"stop_line", 3}, {"stop_column", 4}},
       "[Location(line=1, column=2), Location(line=3, column=4)]"},
      {{{"start_line", " 7 "}, {"start_column", 2.9}, {"stop_line", "1_0"}, {"stop_column", true}},
       "[Location(line=7, column=2), Location(line=10, column=1)]"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(tarnwick::shared::py_repr(tarnwick::datamodel::locations_value(_extract_location(Value(c.value)))),
              c.locations);

  struct Bad {
    Value value;
    const char *message;
  };
  // A single underscore between digits is accepted, a doubled one is not. The messages are those
  // of Python's int().
  const Bad bad[] = {
      {Value("x1"), "invalid literal for int() with base 10: 'x1'"},
      {Value("1__0"), "invalid literal for int() with base 10: '1__0'"},
      {Value(std::nan("")), "cannot convert float NaN to integer"},
      {Value::list(), "int() argument must be a string, a bytes-like object or a real number, not 'list'"},
  };
  for (const Bad &b : bad) {
    // Only start_line is bad and the other three are valid, so the error can come from that
    // conversion alone.
    ValueMap m{{"start_line", b.value}, {"start_column", 1}, {"stop_line", 2}, {"stop_column", 1}};
    EXPECT_EQ(raised([&] { _extract_location(Value(m)); }).message, b.message);
  }
}

TEST_F(Tamrel, MissingKeysReachTheCaller) {
  ValueMap no_params{{"function", "TT_ABS"}};
  ValueMap no_function{{"params", Value::list()}};
  // A missing key surfaces as a KeyError; it is not taken for an empty argument list or an unknown
  // function.
  EXPECT_THROW(extract_function_call(Value(no_params), {}, "F"), tarnwick::shared::KeyError);
  EXPECT_THROW(extract_function_call(Value(no_function), {}, "F"), tarnwick::shared::KeyError);
  EXPECT_THROW(_extract_udf(Value(no_function), Value::list(), {}), tarnwick::shared::KeyError);
}
