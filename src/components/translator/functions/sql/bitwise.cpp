// Bitwise operators over bit strings.
#include <string>

#include "components/translator/functions/sql/comparison_logic_time.h"
#include "datamodel/functions/example.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/metadata.h"
#include "shared/enums.h"

namespace tarnwick::translator::functions::sql {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// Registers six operators over bit strings, from AND to the shifts, each in a function form and
// most also shown in an operator form. Each operator is described by one BitFunction record, with
// template texts built by call2 and infix and a formatter reference that carries its symbol and
// precedence. register_bit_function then derives the signatures from the argument names and adds
// what the operators share: category, unsupported languages and evaluation modes. Because the
// records are filled by position, the field order of BitFunction and the calls at the end must
// stay in step.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;

// One documented call with its expected result, given as bare bits without quotes, and a short
// remark.
struct BitExample {
  const char *call;
  const char *value;
  const char *note;
};

// Turns the short records into documentation examples whose result type is always VARCHAR; this is
// why the calls cast their result with ::VARCHAR.
std::vector<dm::ExampleItem> examples(std::initializer_list<BitExample> items) {
  std::vector<dm::ExampleItem> out;
  // The expected bits are used twice: in quotes as the text shown, '10001', and bare as the typed
  // value, 10001. The quotes are added without escaping, which suits values made of 0 and 1 only.
  for (const auto &e : items)
    out.push_back(dm::example(e.call, std::string("'") + e.value + "'",
                              Value(ValueList{Value(e.value), shared::enum_value(DataTypeEnum::VARCHAR)}), e.note));
  return out;
}

// Holds what differs between the operators. It is an aggregate filled without field names, so
// inserting or moving a field shifts the meaning of the arguments in the calls below, and
// neighbouring strings would be swapped without a compile error.
struct BitFunction {
  const char *name;
  // The argument names that the templates and the formatter refer to; they also decide the
  // signature, so they are more than labels.
  std::vector<std::string> positions;
  Value formatter;
  // Text stored under the general SQL key, a plain function call for all six operators.
  std::string generic;
  // Text for DuckDB, which uses its operators, or xor, in place of the function call.
  std::string duckdb;
  const char *description;
  int64_t order;
  std::vector<dm::DocParam> parameters;
  const char *returns;
  const char *notes;
  std::vector<dm::ExampleItem> examples;
};

// Completes one record into a declaration and registers it. The record is taken by value so that
// its larger parts can be moved out; it must name at least one position, as the code below reads
// the second whenever the count is not one.
void register_bit_function(BitFunction f) {
  std::vector<dm::Signature> signatures;
  // The last type in each signature is the result. One position means a unary operator, a second
  // position called "n" means a shift by a BIGINT count, and anything else takes two bit strings.
  // Renaming "n" would therefore turn a shift into an operator on two bit strings.
  if (f.positions.size() == 1)
    signatures = {{DataTypeEnum::BITSTRING, DataTypeEnum::BITSTRING}};
  else if (f.positions[1] == "n")
    signatures = {{DataTypeEnum::BITSTRING, DataTypeEnum::BIGINT, DataTypeEnum::BITSTRING}};
  else
    signatures = {{DataTypeEnum::BITSTRING, DataTypeEnum::BITSTRING, DataTypeEnum::BITSTRING}};
  // The positions are copied, not moved, because evaluation_mode reads their count right
  // afterwards; initializers run in the order written, so a move would leave it with no entries.
  dm::register_function({
      .name = f.name,
      .category = FunctionCategoryEnum::BITWISE,
      // Trino and BigQuery have no bit-string type to read or give.
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text(f.generic)},
                    {LanguageEnum::DUCKDB, dm::TemplateEntry::Text(f.duckdb)},
                    {LanguageEnum::TRINO, dm::NOT_SUPPORTED},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED}},
      .positions = f.positions,
      .evaluation_mode = std::vector<EvaluationModeEnum>(f.positions.size(), FULL),
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = std::move(signatures),
      .doc = dm::FunctionDoc::create({.description = f.description,
                                      .display_order = f.order,
                                      .signatures = {{.parameters = std::move(f.parameters),
                                                      .return_type = dm::DocReturn{"BITSTRING", f.returns}}},
                                      .notes = f.notes}),
      .examples = std::move(f.examples),
      .has_operator_form = true,
      .formatting_function = std::move(f.formatter),
  });
}

// Refers to the formatter for a two-sided operator. The left and right names must be positions of
// the same function, such as "expr" and "n" for the shifts, and the precedence goes in a map after
// the plain arguments.
Value binary_named(const char *symbol, const char *left, const char *right, const char *prec) {
  return dm::formatter_ref("binary_op_named", {Value(symbol), Value(left), Value(right), Value(ValueMap{{"prec", Value(prec)}})});
}

// Builds the template of a two-argument call; the arguments stay placeholders until rendering. For
// BIT_AND with left and right it gives BIT_AND({{ jexpr(p('left')) }}, {{ jexpr(p('right')) }}).
std::string call2(const char *name, const char *a, const char *b) {
  return std::string(name) + "({{ jexpr(p('" + a + "')) }}, {{ jexpr(p('" + b + "')) }})";
}
// Builds the template of an operator between two arguments. The outer parentheses keep the
// expression together when it lands inside a larger one, where a stronger neighbouring operator
// would otherwise take one of its operands.
std::string infix(const char *a, const char *symbol, const char *b) {
  return std::string("({{ jexpr(p('") + a + "')) }} " + symbol + " {{ jexpr(p('" + b + "')) }})";
}

// Documentation shared by AND, OR and XOR; each record gets its own copy, which registration then
// moves from.
const std::vector<dm::DocParam> kTwoOperands = {{.name = "left", .type = "BITSTRING", .description = "First bitstring operand"},
                                                {.name = "right", .type = "BITSTRING", .description = "Second bitstring operand"}};

}  // namespace

// Registers the six operators; the arguments follow the field order of BitFunction.
void register_bitwise_functions() {
  // DuckDB gets the & operator because its BIT_AND is an aggregate over rows, not a function of
  // two values. The same holds for BIT_OR below.
  register_bit_function({"BIT_AND", {"left", "right"}, binary_named("&", "left", "right", "BIT_AND"),
                         call2("BIT_AND", "left", "right"), infix("left", "&", "right"),
                         "Returns the bitwise AND of two bitstrings.", 100, kTwoOperands, "Bitwise AND of the two operands",
                         R"j(- Both operands must have the same length
- Each bit position is ANDed independently: 1 AND 1 = 1, all other combinations = 0
- Returns NULL if either input is NULL)j",
                         examples({{"BIT_AND('10101'::BITSTRING, '10001'::BITSTRING)::VARCHAR", "10001", "AND preserves common 1-bits"},
                                   {"BIT_AND('1111'::BITSTRING, '1010'::BITSTRING)::VARCHAR", "1010", "Masking with AND"},
                                   {"BIT_AND('1100'::BITSTRING, '0011'::BITSTRING)::VARCHAR", "0000", "No common bits"},
                                   {"('10101'::BITSTRING & '10001'::BITSTRING)::VARCHAR", "10001", "Operator syntax: & for AND"}})});
  register_bit_function({"BIT_OR", {"left", "right"}, binary_named("|", "left", "right", "BIT_OR"),
                         call2("BIT_OR", "left", "right"), infix("left", "|", "right"),
                         "Returns the bitwise OR of two bitstrings.", 200, kTwoOperands, "Bitwise OR of the two operands",
                         R"j(- Both operands must have the same length
- Each bit position is ORed independently: 0 OR 0 = 0, all other combinations = 1
- Returns NULL if either input is NULL)j",
                         examples({{"BIT_OR('1010'::BITSTRING, '0101'::BITSTRING)::VARCHAR", "1111", "Complementary bits produce all 1s"},
                                   {"BIT_OR('1100'::BITSTRING, '0011'::BITSTRING)::VARCHAR", "1111", "Non-overlapping bits"},
                                   {"BIT_OR('1000'::BITSTRING, '0000'::BITSTRING)::VARCHAR", "1000", "OR with zero preserves bits"},
                                   {"('1010'::BITSTRING | '0101'::BITSTRING)::VARCHAR", "1111", "Operator syntax: | for OR"}})});
  // In DuckDB ^ raises to a power, so the text calls xor there, although ^ is still the symbol
  // given to the formatter. The precedence name is the one used for BIT_OR.
  register_bit_function({"BIT_XOR", {"left", "right"}, binary_named("^", "left", "right", "BIT_OR"),
                         call2("BIT_XOR", "left", "right"), call2("xor", "left", "right"),
                         "Returns the bitwise XOR (exclusive OR) of two bitstrings.", 300, kTwoOperands,
                         "Bitwise XOR of the two operands",
                         R"j(- Both operands must have the same length
- Each bit position is XORed independently: different bits = 1, same bits = 0
- XOR is its own inverse: A XOR B XOR B = A
- Returns NULL if either input is NULL)j",
                         examples({{"BIT_XOR('1010'::BITSTRING, '0110'::BITSTRING)::VARCHAR", "1100", "Different bits become 1"},
                                   {"BIT_XOR('1111'::BITSTRING, '1111'::BITSTRING)::VARCHAR", "0000", "Same bits cancel out"},
                                   {"BIT_XOR('1010'::BITSTRING, '0000'::BITSTRING)::VARCHAR", "1010", "XOR with zero preserves bits"}})});
  // With a single position this takes the unary signature, and it uses a prefix formatter instead
  // of binary_named. The documented name is bitstring, while the templates read expr.
  register_bit_function({"BIT_NOT", {"expr"},
                         dm::formatter_ref("unary_prefix", {Value("~"), Value("expr"), Value(ValueMap{{"prec", Value("UNARY")}})}),
                         "BIT_NOT({{ jexpr(p('expr')) }})", "(~{{ jexpr(p('expr')) }})",
                         "Returns the bitwise NOT (complement) of a bitstring, flipping every bit.", 400,
                         {{.name = "bitstring", .type = "BITSTRING", .description = "Bitstring to invert"}},
                         "Bitwise complement with all bits flipped",
                         R"j(- Every 0 becomes 1 and every 1 becomes 0
- The length of the result is the same as the input
- Returns NULL if the input is NULL)j",
                         examples({{"BIT_NOT('1010'::BITSTRING)::VARCHAR", "0101", "Flip all bits"},
                                   {"BIT_NOT('0000'::BITSTRING)::VARCHAR", "1111", "All zeros become all ones"},
                                   {"BIT_NOT('1111'::BITSTRING)::VARCHAR", "0000", "All ones become all zeros"},
                                   {"(~'1010'::BITSTRING)::VARCHAR", "0101", "Operator syntax: ~ for NOT"}})});
  // The second position must be called "n" to get the BIGINT signature. Shifting 1001011 by 3
  // drops the leading 100, keeps 1011 and appends 000, which gives 1011000.
  register_bit_function({"BIT_SHIFT_LEFT", {"expr", "n"}, binary_named("<<", "expr", "n", "BIT_SHIFT"),
                         call2("BIT_SHIFT_LEFT", "expr", "n"), infix("expr", "<<", "n"),
                         "Returns the bitstring shifted left by N positions, filling with zeros on the right.", 500,
                         {{.name = "bitstring", .type = "BITSTRING", .description = "Bitstring to shift"},
                          {.name = "n", .type = "BIGINT", .description = "Number of positions to shift left"}},
                         "Bitstring shifted left by N positions",
                         R"j(- Bits shifted beyond the left end are discarded
- New bits on the right are filled with zeros
- The length of the result is the same as the input
- Returns NULL if either input is NULL)j",
                         examples({{"BIT_SHIFT_LEFT('1001011'::BITSTRING, 3)::VARCHAR", "1011000", "Shift left by 3"},
                                   {"BIT_SHIFT_LEFT('0001'::BITSTRING, 2)::VARCHAR", "0100", "Shift left by 2"},
                                   {"BIT_SHIFT_LEFT('1000'::BITSTRING, 1)::VARCHAR", "0000", "High bit shifted out"},
                                   {"('0001'::BITSTRING << 2)::VARCHAR", "0100", "Operator syntax: << for shift left"}})});
  // The mirror of the left shift: 1001011 shifted by 3 loses the trailing 011, and 000 goes in
  // front of the remaining 1001, giving 0001001.
  register_bit_function({"BIT_SHIFT_RIGHT", {"expr", "n"}, binary_named(">>", "expr", "n", "BIT_SHIFT"),
                         call2("BIT_SHIFT_RIGHT", "expr", "n"), infix("expr", ">>", "n"),
                         "Returns the bitstring shifted right by N positions, filling with zeros on the left.", 600,
                         {{.name = "bitstring", .type = "BITSTRING", .description = "Bitstring to shift"},
                          {.name = "n", .type = "BIGINT", .description = "Number of positions to shift right"}},
                         "Bitstring shifted right by N positions",
                         R"j(- Bits shifted beyond the right end are discarded
- New bits on the left are filled with zeros
- The length of the result is the same as the input
- Returns NULL if either input is NULL)j",
                         examples({{"BIT_SHIFT_RIGHT('1001011'::BITSTRING, 3)::VARCHAR", "0001001", "Shift right by 3"},
                                   {"BIT_SHIFT_RIGHT('1000'::BITSTRING, 2)::VARCHAR", "0010", "Shift right by 2"},
                                   {"BIT_SHIFT_RIGHT('0001'::BITSTRING, 1)::VARCHAR", "0000", "Low bit shifted out"},
                                   {"('1000'::BITSTRING >> 2)::VARCHAR", "0010", "Operator syntax: >> for shift right"}})});
}

}  // namespace tarnwick::translator::functions::sql
