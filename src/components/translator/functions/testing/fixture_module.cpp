// The test-only declaration module. Templates are raw strings with the
// delimiter j, so tabs, backslashes, a leading line break and trailing
// blanks stay exactly as written.
#include "components/translator/functions/testing/fixture_module.h"

#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"

namespace tarnwick::translator::functions::testing {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::LanguageEnum;
using shared::Value;

namespace {

// Entries of `evaluation_mode` line up by index with `positions`. In FIXTURE_VOCABULARY, for
// instance, ARRAY falls on `items`, the parameter whose elements the template walks, and FULL on
// `label` and `fallback`.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;
const EvaluationModeEnum ARRAY = EvaluationModeEnum::DYNAMIC_ARRAY;

// Pairs an expected text with the data type the result must have. An example that needs a third
// element, such as the 3.5e0 one in `register_generic`, spells out its value list by hand.
Value out(const char *text, DataTypeEnum type) { return Value(shared::ValueList{Value(text), shared::enum_value(type)}); }

// Only the generic SQL entry is given, so each dialect falls back to the same text. The signature
// lists combine to 2 x 1 x 2 = 4 candidates, and the predicate keeps those whose first parameter
// type equals the result: (BIGINT, BIGINT) to BIGINT and (DOUBLE, BIGINT) to DOUBLE.
void register_generic() {
  dm::register_function({
      .name = "FIXTURE_GENERIC",
      .category = FunctionCategoryEnum::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text(R"j(({{ jexpr(p('a')) }} + {{ jexpr(p('b')) }}))j")}},
      .positions = {"a", "b"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = dm::generate_signatures({{DataTypeEnum::BIGINT, DataTypeEnum::DOUBLE},
                                             {DataTypeEnum::BIGINT},
                                             {DataTypeEnum::BIGINT, DataTypeEnum::DOUBLE}},
                                            [](const auto &params, DataTypeEnum result) { return params[0] == result; }),
      .examples = {{dm::example("FIXTURE_GENERIC(1, 2)", "3", out("3", DataTypeEnum::BIGINT), "Adds"),
                    dm::example("FIXTURE_GENERIC(1.5e0, 2)", "3.5e0", Value(shared::ValueList{Value("3.5"), shared::enum_value(DataTypeEnum::DOUBLE), Value(5)}), "Keeps the fraction")}},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("binary_op", {Value("+"), Value("ADD_SUB")}),
      .aliases = {{kFixtureAlias}},
  });
}

// Sets four kinds of template entry side by side: generic text, a DuckDB text that takes
// precedence over it, an explicit NOT_SUPPORTED and an entry without a template. The SQL text must
// not stand in for the last two, or the record would no longer tell them apart from a dialect that
// has no entry, such as Trino, which does take the generic text.
void register_dialects() {
  // This signature carries an example of its own, while the record's `examples` holds another
  // behind a label. Code that gathers examples has to read both places and step over the label to
  // find the two calls.
  dm::DocSignature signature{.parameters = {{.name = "expr", .type = "DOUBLE", .description = "A number."}},
                             .return_type = dm::DocReturn{"DOUBLE", "Its absolute value."},
                             .examples = {{dm::example("FIXTURE_DIALECTS(-2.5e0)", "2.5e0", out("2.5", DataTypeEnum::DOUBLE), "Drops the sign")}}};
  dm::register_function({
      .name = "FIXTURE_DIALECTS",
      .category = FunctionCategoryEnum::MATH__SIGN_AND_ABSOLUTE,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text(R"j(ABS({{ jexpr(p('expr')) }}))j")},
                    {LanguageEnum::DUCKDB, dm::TemplateEntry::Text(R"j(@({{ jexpr(p('expr')) }}))j")},
                    {LanguageEnum::BIGQUERY, dm::NOT_SUPPORTED},
                    {LanguageEnum::DATAFUSION, dm::NO_TEMPLATE}},
      .positions = {"expr"},
      .evaluation_mode = {FULL},
      .signatures = {{DataTypeEnum::DOUBLE, DataTypeEnum::DOUBLE}},
      .doc = dm::FunctionDoc::create({.description = "Absolute value.", .display_order = 100, .signatures = {signature}}),
      .examples = {{dm::examples_label("Numbers"), dm::example("FIXTURE_DIALECTS(3e0)", "3.0e0", out("3.0", DataTypeEnum::DOUBLE), "Unchanged")}},
  });
}

// There is no SQL entry to fall back on, so DuckDB is the one dialect with a text.
// `FixtureCase::render` reports the others as not supported rather than as lacking a template,
// because the record does hold a text for some dialect.
void register_partial() {
  dm::register_function({
      .name = "FIXTURE_PARTIAL",
      .category = FunctionCategoryEnum::MATH__ARITHMETIC,
      .templates = {{LanguageEnum::DUCKDB, dm::TemplateEntry::Text(R"j(({{ jexpr(p('x')) }} * 2))j")}},
      .positions = {"x"},
      .evaluation_mode = {FULL},
      .restrictions = {{shared::RestrictionEnum::OFFLINE}},
  });
}

// The generic text starts with "[***", the prefix by which `FixtureCase::render` recognises a
// placeholder and stops before rendering. DuckDB has its own text without the prefix, so the same
// record renders normally there.
void register_placeholder() {
  dm::register_function({
      .name = "FIXTURE_PLACEHOLDER",
      .category = FunctionCategoryEnum::METAPROGRAMMING,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text("[*** evaluated before the SQL is written ***]")},
                    {LanguageEnum::DUCKDB, dm::TemplateEntry::Text(R"j({{ jexpr(p('value')) }})j")}},
      .positions = {"value"},
      .evaluation_mode = {FULL},
  });
}

// Every render-context name and the three library globals, in a text that
// begins with a line break and holds a tab, a backslash and trailing blanks.
void register_vocabulary() {
  // The DataFusion branch raises a user error, which gives the fixture a refusal that comes from
  // inside a template. Elsewhere `fallback` is written only when `ne` holds, so an omitted one
  // becomes NULL. A fixture case must still pass `fallback` as an empty node, since `p` raises for
  // a name it was not given. The text handed to `sql_comment_text` contains a comment end on
  // purpose: left as it is, it would close the SQL comment early.
  dm::register_function({
      .name = "FIXTURE_VOCABULARY",
      .category = FunctionCategoryEnum::ROW,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text(R"j(
{%- if language == LanguageEnum.DATAFUSION -%}
{{ user_error('FIXTURE-VOCABULARY-REFUSED', 'Feature ' ~ identifier ~ ' cannot be written for ' ~ language) }}
{%- endif -%}
CASE WHEN {{ 'TRUE' if ne(p('fallback')) else 'FALSE' }}	THEN {{ jexpr(p('fallback')) if ne(p('fallback')) else 'NULL' }}
ELSE {% for e in gie(p('items')) %}{{ jexpr(e) }} || {% endfor %}{{ sql_string(p('label').value ~ ' \\ ' ~ gtf(p('items')), language) }}   
END /* {{ sql_comment_text(gt(identifier) ~ ' */ ' ~ gta(identifier) ~ ' ' ~ try_jexpr(p('fallback')) ~ '
' ~ wi(identifier) ~ ' ' ~ gto(p('items')).is_array()) }} */)j")}},
      .positions = {"label", "items", "fallback"},
      .evaluation_mode = {FULL, ARRAY, FULL},
      .inference_mode = shared::InferenceModeEnum::DYNAMIC,
  });
}

// A FROM-clause construct: reads the SQL recorded for its own reference.
void register_query() {
  // Names and values are paired by position through `zip`, with a comma after each pair but the
  // last: names x, y and values 1, 2 give 1 AS x, 2 AS y, with the names written by `wi`. The null
  // first argument of `qtwh` asks for SQL already recorded under the identifier instead of a
  // nested request.
  dm::register_function({
      .name = "FIXTURE_QUERY",
      .category = FunctionCategoryEnum::ARRAY_OF_ROWS,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text(R"j(
SELECT {% for name, value in zip(gie(p('names')), p('values').get_inner_exprs(local_features=local_features)) -%}
{{ jexpr(value) }} AS {{ wi(name.value) }}{{ ', ' if not loop.last }}
{%- endfor %}
FROM ({{ qtwh(None, identifier) }}) AS source
)j")}},
      .positions = {"names", "values"},
      .evaluation_mode = {ARRAY, ARRAY},
  });
}

// An operator written with a call-like form: the _OP record documents it,
// the _FN twin is what a query calls.
void register_pair() {
  // This record has no template; it reaches its callable twin by the name in `linked_functions`, a
  // plain string that must stay equal to the `.name` registered below. Its example gives the
  // expected result as bare text, without a data type.
  dm::register_operator({
      .name = kFixtureOperator,
      .display_name = "<<>>",
      .category = FunctionCategoryEnum::ROW,
      .doc = dm::OperatorDoc::create({.description = "Pairs two values.", .railroad_diagram = "a <<>> b"}),
      .examples = {{dm::example("1 <<>> 2", "[1, 2]", "[1, 2]", "A pair")}},
      .linked_functions = {{"FIXTURE_PAIR_FN"}},
  });
  // Trino needs the ARRAY keyword before the brackets, hence its own text; the remaining dialects
  // share the bare bracket form. For 1 and 2 the texts are ARRAY[1, 2] and [1, 2].
  dm::register_function({
      .name = "FIXTURE_PAIR_FN",
      .category = FunctionCategoryEnum::ROW,
      .templates = {{LanguageEnum::SQL, dm::TemplateEntry::Text(R"j([{{ jexpr(p('left')) }}, {{ jexpr(p('right')) }}])j")},
                    {LanguageEnum::TRINO, dm::TemplateEntry::Text(R"j(ARRAY[{{ jexpr(p('left')) }}, {{ jexpr(p('right')) }}])j")}},
      .positions = {"left", "right"},
      .evaluation_mode = {FULL, FULL},
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("binary_op", {Value("<<>>"), Value(shared::ValueMap{{"spaced", Value(true)}})}),
  });
}

}  // namespace

// A new fixture record takes effect only once its function is called here. A repeated call already
// fails at the first record, FIXTURE_GENERIC.
void register_fixture_functions() {
  register_generic();
  register_dialects();
  register_partial();
  register_placeholder();
  register_vocabulary();
  register_query();
  register_pair();
}

}  // namespace tarnwick::translator::functions::testing
