// Test declarations of the printer's tests (see format_fixture.h).
#include "format_fixture.h"

#include "components/translator/format/formatter.h"

namespace tarnwick::format::testing {

namespace {

// Fills the global function registry and the formatter factories with what the printer's tests
// need. The constructor of Fx calls ensure_test_declarations, so the names are known before a test
// builds its first tree. Each declaration ties a function name and its parameter names to an
// optional formatter reference, whose arguments give the printed symbol, and often a precedence
// class. The registry is shared by the whole program, so names already present are left alone.
Value kw(ValueMap m) { return Value(std::move(m)); }

// With no formatting argument the declaration holds a null Value, meaning no formatter of its own.
void declare(const std::string &name, std::vector<std::string> positions, Value formatting = Value()) {
  if (datamodel::get_global_function_registry().get_function(name)) return;
  datamodel::FunctionDeclaration d;
  d.name = name;
  d.positions = std::move(positions);
  d.formatting_function = std::move(formatting);
  datamodel::register_function(std::move(d));
}

}  // namespace

// The work sits in the initializer of a static local, so it runs on the first call and later calls
// do nothing. The returned true only gives that variable a value.
void ensure_test_declarations() {
  static bool done = [] {
    using datamodel::formatter_ref;
    // User parentheses: the construct formatter of the next stage of the
    // printer; a stand-in with its printed shape serves these tests.
    register_formatter_factory("test_parenthesized", [](const BoundArgs &) {
      Formatter f;
      // The operand is formatted through c.rec and always enclosed, so the identifier a prints as
      // (a).
      f.fn = [](const FormatCall &c) { return group(concat(text("("), c.rec(c.p("expr")), text(")"))); };
      return f;
    });
    std::vector<std::string> two = {"expr1", "expr2"};
    // The third parameter holds the digits of a comparison: with 2 there, EQUALS on a and b reads
    // a =.2 b.
    std::vector<std::string> cmp = {"expr1", "expr2", "digits"};
    auto bin = [](const char *sym, const char *prec) { return formatter_ref("binary_op", {sym, kw({{"prec", prec}})}); };
    auto cmpf = [](const char *sym) {
      return formatter_ref("binary_op", {sym, kw({{"has_digits", true}, {"prec", "PREDICATE"}})});
    };
    declare("ADD", two, bin("+", "ADD_SUB"));
    declare("SUBTRACT", two, bin("-", "ADD_SUB"));
    declare("MULTIPLY", two, bin("*", "MUL_DIV"));
    declare("DIVIDE", two, bin("/", "MUL_DIV"));
    declare("EQUALS", cmp, cmpf("="));
    declare("NOT_EQUALS", cmp, cmpf("!="));
    declare("LESS_THAN_OR_EQUALS", cmp, cmpf("<="));
    declare("AND", two, formatter_ref("binary_keyword", {"AND", kw({{"prec", "AND"}})}));
    declare("OR", two, formatter_ref("binary_keyword", {"OR", kw({{"prec", "OR"}})}));
    declare("LIKE", {"expr1", "expr2", "escape"}, formatter_ref("binary_keyword", {"LIKE", kw({{"prec", "PREDICATE"}})}));
    declare("NOT_LIKE", {"expr1", "expr2", "escape"},
            formatter_ref("binary_keyword", {"NOT LIKE", kw({{"prec", "PREDICATE"}})}));
    // The operands are called expr and power, not expr1 and expr2, so their names are passed along
    // with the symbol.
    declare("POW", {"expr", "power"}, formatter_ref("binary_op_named", {"^", "expr", "power", kw({{"prec", "POW"}})}));
    declare("BIT_SHIFT_LEFT", {"expr", "n"},
            formatter_ref("binary_op_named", {"<<", "expr", "n", kw({{"prec", "BIT_SHIFT"}})}));
    declare("NOT", {"expr1"}, formatter_ref("unary_prefix", {"NOT", kw({{"prec", "NOT"}})}));
    // Names its operand for the same reason, while NOT above uses expr1 and passes no name.
    declare("BIT_NOT", {"expr"}, formatter_ref("unary_prefix", {"~", "expr", kw({{"prec", "UNARY"}})}));
    declare("IS_NULL", {"expr", "type"}, formatter_ref("postfix_keyword_typed", {"IS NULL", kw({{"prec", "PREDICATE"}})}));
    declare("IS_NOT_NULL", {"expr", "type"},
            formatter_ref("postfix_keyword_typed", {"IS NOT NULL", kw({{"prec", "PREDICATE"}})}));
    std::vector<std::string> range = {"expr", "lower", "upper", "digits"};
    declare("BETWEEN", range, formatter_ref("between_like", {"BETWEEN"}));
    declare("NOT_BETWEEN", range, formatter_ref("between_like", {"NOT BETWEEN"}));
    declare("IN_LIST", {"expr", "list_of_exprs"}, formatter_ref("in_list_like", {"IN"}));
    declare("NOT_IN_LIST", {"expr", "list_of_exprs"}, formatter_ref("in_list_like", {"NOT IN"}));
    // The name serves twice, as the declared function and as the argument that tells cast_like
    // which cast to print.
    for (const char *cast : {"CAST", "TRY_CAST", "UNSAFE_CAST", "CAST_PG"})
      declare(cast, {"expr", "as_type"}, formatter_ref("cast_like", {cast}));
    declare("PARENTHESIZED", {"expr"}, formatter_ref("test_parenthesized"));
    // Reports what the protocol handed it: the form, and whether details came.
    auto probe = [](bool takes_details) {
      // Captures the flag by value, since the factory runs after the call to probe has returned.
      return [takes_details](const BoundArgs &) {
        Formatter f;
        f.takes_stylistic_details = takes_details;
        f.fn = [](const FormatCall &c) {
          // The form is optional; a call without one reports None, so with no details map either
          // the text is "form=None details=no".
          std::string form = c.stylistic_form ? std::string(shared::enum_name(*c.stylistic_form)) : "None";
          return text("form=" + form + " details=" + (c.stylistic_details.is_map() ? "yes" : "no"));
        };
        return f;
      };
    };
    // The two probes differ only in takes_stylistic_details, so comparing their output shows what
    // that flag changes.
    register_formatter_factory("test_probe", probe(false));
    register_formatter_factory("test_probe_details", probe(true));
    declare("PROBE", {"expr"}, formatter_ref("test_probe"));
    declare("PROBE_DETAILS", {"expr"}, formatter_ref("test_probe_details"));
    declare("POTENTIAL_MACRO_OR_UDF", {"name"}, formatter_ref("test_probe"));
    // Passes no precedence class, unlike the operators declared through bin.
    declare("ATOM_OP", {"expr1", "expr2"}, formatter_ref("binary_op", {"@@"}));
    // No factory is registered here under this name, yet the declaration itself has to succeed, or
    // the setup would fail for every test using Fx.
    declare("BAD_FMT", {"expr"}, formatter_ref("no_such_formatter"));
    // From here on the declarations name no formatter, so only the function name and its parameter
    // names are on record for printing.
    declare("my.fn", {"expr"});
    declare("BIND_VALUES", {"values"});
    // Functional and chained calls.
    declare("COALESCE", {"expr1", "expr2", "expr3"});
    declare("UPPER", {"expr"});
    declare("NOW", {});
    declare("CONTAINS", {"expr", "item"});
    declare("ARRAY_CONSTRUCTOR", {"expressions"});
    declare("CONCAT_WS", {"sep", "exprs"});
    declare("SPECIAL_NO_FMT", {"expr"});
    return true;
  }();
  (void)done;
}

}  // namespace tarnwick::format::testing
