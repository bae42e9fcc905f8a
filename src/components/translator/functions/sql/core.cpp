// The Corvex core: entities, inputs, values, user functions, variants,
// macros, prepared statements and constant formulas. Only VALUE, ALIAS and
// VERSION write SQL; the rewrites replace every other construct before the
// SQL is written.
#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/modules.h"
#include "datamodel/functions/formatter_ref.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::EvaluationModeEnum;
using shared::FunctionCategoryEnum;
using shared::InferenceModeEnum;
using shared::LanguageEnum;

namespace {

// The argument mode shared by the registrations below. Wherever positions is given,
// evaluation_mode repeats FULL once per position, so the two lists have equal length: one entry
// for VALUE, three for VARIANT, four for PREPARED_STATEMENT. Adding a position means adding a mode
// as well. The constant is initialised from an enumerator, so it holds its value before any
// start-up code runs.
const EvaluationModeEnum FULL = EvaluationModeEnum::DYNAMIC_FULL;

// Marks a construct that has no SQL text of its own. The result is one explicit entry under
// LanguageEnum::SQL holding NO_TEMPLATE, not an empty list, so the absence of a template is
// declared.
std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> none() { return {{LanguageEnum::SQL, dm::NO_TEMPLATE}}; }
// Wraps one template text as the single entry under LanguageEnum::SQL, with no variant per
// dialect. Callers pass string literals, whose storage lasts for the whole run, so the pointer
// stays valid however long the entry is kept; a pointer into a temporary string would not give
// that.
std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> sql(const char *text) {
  return {{LanguageEnum::SQL, dm::TemplateEntry::Text(text)}};
}

// ENTITY takes no arguments, so positions and evaluation_mode are left out and its one signature
// holds nothing but the type ENTITY. A fixed signature goes with STATIC inference throughout these
// registrations; those marked DYNAMIC list no signatures.
void entity_function() {
  // The fields are designated initialisers, which C++ accepts only in the order the members are
  // declared, so a new field must be slotted into its place here and in the other registrations. A
  // field left out takes its default.
  dm::register_function({
      .name = "ENTITY",
      .category = FunctionCategoryEnum::CORE__SEMANTICS,
      .templates = none(),
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::ENTITY}},
      .doc = doc("Returns a reference to an entity.", 100, {}, {"ENTITY", "An ENTITY type marker"},
                 "- Defines an entity in the Tarnwick system\n"
                 "- Entities represent the primary keys around which features are organized\n"
                 "- Used in feature definitions to specify entity relationships\n"
                 "- Part of the Tarnwick core type system\n"
                 "- Essential for feature materialization and keyset operations"),
  });
}

// The result depends on the type passed as the argument, hence DYNAMIC inference and no signature
// list. The parameter's type in the doc is taken from the enumerator through enum_name, so that
// text follows the enum if its spelling changes.
void input_function() {
  dm::register_function({
      .name = "INPUT",
      .category = FunctionCategoryEnum::CORE__SEMANTICS,
      .templates = none(),
      .positions = {"type"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns a reference to an input.", 200,
                 {{"type", std::string(shared::enum_name(DataTypeEnum::TYPE)), "The data type of the input parameter"}},
                 {"INPUT", "An INPUT marker of the specified type"},
                 "- Defines an input parameter for a feature\n"
                 "- Input parameters allow features to be parameterized\n"
                 "- The type parameter specifies what kind of value is expected\n"
                 "- Used in feature definitions that accept runtime parameters\n"
                 "- Enables reusable, parameterized feature logic\n"
                 "- Part of the Tarnwick core system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_input"),
  });
}

// Declared like INPUT, with the same single position and DYNAMIC inference, but as INTERNAL, with
// neither an operator form nor a formatter. The five INTERNAL entries in this group are also the
// ones that carry no doc.
void input_transform_l_function() {
  dm::register_function({
      .name = "INPUT_TRANSFORM_L",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = none(),
      .positions = {"type"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
  });
}

// Unlike INPUT, this construct is addressed by a number, and its possible types are listed up
// front so that inference can be STATIC. It names a formatter but does not set has_operator_form,
// whereas the other entries with a formatter set both.
void input_parameter_function() {
  std::vector<dm::Signature> signatures;
  // Builds one signature per scalar type: BIGINT for the position, then the type that varies. If
  // the subset holds VARCHAR, for example, the loop adds {BIGINT, VARCHAR}. The list follows the
  // "scalar" subset, so a type added to that subset is picked up here without an edit.
  for (DataTypeEnum t : shared::data_type_subset("scalar")) signatures.push_back({DataTypeEnum::BIGINT, t});
  dm::register_function({
      .name = "INPUT_PARAMETER",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = none(),
      .positions = {"position"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = std::move(signatures),
      .formatting_function = dm::formatter_ref("format_input_parameter"),
  });
}

// The template fetches its argument by name, so the string in p('value') must match the entry in
// positions; renaming one means renaming the other. The raw string literal lets the quotes and
// braces of the template stand unescaped.
void value_function() {
  dm::register_function({
      .name = "VALUE",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = sql(R"j({{ jexpr(p('value')) }})j"),
      .positions = {"value"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
  });
}

// Passes its argument through with the same template shape as VALUE, reading the position called
// feature. The template uses that argument alone, so no alias name is written by this text.
void alias_function() {
  dm::register_function({
      .name = "ALIAS",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = sql(R"j({{ jexpr(p('feature')) }})j"),
      .positions = {"feature"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
  });
}

// Registers the name VERSION, whatever the C++ function is called. The single quotes inside the
// raw string belong to the SQL, so the text comes out as a string literal, in line with the
// VARCHAR signature. It takes no arguments, and the template has no placeholders to fill.
void current_timestamp_function() {
  dm::register_function({
      .name = "VERSION",
      .category = FunctionCategoryEnum::METADATA,
      .templates = sql(R"j('?.?.?')j"),
      .inference_mode = InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR}},
      .doc = doc("Returns the version of the tarnwick registry.", 500, {},
                 {"VARCHAR", "The version string of the Tarnwick registry"},
                 "- Returns the current version of the Tarnwick registry\n"
                 "- Useful for debugging and compatibility checking\n"
                 "- Returns a semantic version string (e.g., '0.0.1')\n"
                 "- Part of the Tarnwick constant functions"),
  });
}

// The whole definition arrives in the one config argument. The result type therefore cannot be
// listed here as a signature, and inference is DYNAMIC.
void udf_function() {
  dm::register_function({
      .name = "UDF",
      .category = FunctionCategoryEnum::CORE__FUNCTIONS,
      .templates = none(),
      .positions = {"config"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns a reference to a UDF (user-defined function).", 500,
                 {{"config", "JSON", "JSON configuration for the user-defined function"}},
                 {"UDF", "A UDF function reference"},
                 "- Defines a user-defined function (UDF) in the tarnwick\n"
                 "- UDFs allow custom logic to be integrated into features\n"
                 "- Configuration specifies the UDF's implementation and signature\n"
                 "- Enables extension of Tarnwick with custom functionality\n"
                 "- Part of the Tarnwick core extensibility system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_udf"),
  });
}

// The arrays origin and replacement belong together and must have equal length: two features to
// replace call for two replacements. The declaration has no field for this rule, so the doc text
// is where it is written down.
void variant_function() {
  dm::register_function({
      .name = "VARIANT",
      .category = FunctionCategoryEnum::CORE__FUNCTIONS,
      .templates = none(),
      .positions = {"base", "origin", "replacement"},
      .evaluation_mode = {FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns a reference to a variant of the given feature with the given replacements in its dependencies.", 300,
                 {{"base", "FEATURE", "The base feature to create a variant of"},
                  {"origin", "ARRAY<FEATURE>", "Array of features to be replaced"},
                  {"replacement", "ARRAY<FEATURE>", "Array of replacement features"}},
                 {"FEATURE", "A variant feature with substituted dependencies"},
                 "- Creates a variant of a feature with dependency substitution\n"
                 "- Replaces specified origin features with replacement features\n"
                 "- Useful for A/B testing and feature experimentation\n"
                 "- Origin and replacement arrays must have matching length\n"
                 "- Enables creating alternate versions of features\n"
                 "- Part of the Tarnwick core system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_variant"),
  });
}

// Here inputs lists what the macro accepts, while in PREPARED_STATEMENT the argument of the same
// name holds the values to bind.
void macro_function() {
  dm::register_function({
      .name = "MACRO",
      .category = FunctionCategoryEnum::CORE__FUNCTIONS,
      .templates = none(),
      .positions = {"base", "inputs"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns a reference to a macro of the given feature with the given inputs.", 400,
                 {{"base", "FEATURE", "The base feature to create a macro from"},
                  {"inputs", "ARRAY<FEATURE>", "Array of input features to parameterize the macro"}},
                 {"FEATURE", "A macro feature with parameterized inputs"},
                 "- Creates a reusable macro from a feature with input parameters\n"
                 "- Macros allow features to be parameterized and reused\n"
                 "- Input array specifies which inputs the macro accepts\n"
                 "- Enables creating template features that can be instantiated with different inputs\n"
                 "- Part of the Tarnwick core system for feature reusability"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_macro"),
  });
}

// One entry covers both a macro and a UDF, for a call whose kind is not yet settled. It has no
// template, so it has to be replaced by something that does before SQL is written.
void potential_macro_function() {
  dm::register_function({
      .name = "POTENTIAL_MACRO_OR_UDF",
      .category = FunctionCategoryEnum::INTERNAL,
      .templates = none(),
      .positions = {"function"},
      .evaluation_mode = {FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_potential_macro"),
  });
}

void prepared_statement_function() {
  // Built as a local because the three-string braces used for the other parameters leave the
  // optional flag at its default. The flag is then set by name, before the doc's parameter list is
  // put together from it.
  dm::DocParam logging{"logging_level", "FEATURE", "Logging level configuration"};
  logging.optional = true;
  // Being optional is recorded only in the doc parameter. In positions and evaluation_mode,
  // logging_level is an ordinary fourth entry, and it stays last so that leaving it out does not
  // shift the others.
  dm::register_function({
      .name = "PREPARED_STATEMENT",
      .category = FunctionCategoryEnum::METADATA,
      .templates = none(),
      .positions = {"base", "inputs", "positions", "logging_level"},
      .evaluation_mode = {FULL, FULL, FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns a reference to a prepared statement of the given feature with the given inputs.", 200,
                 {{"base", "FEATURE", "The base feature to prepare"},
                  {"inputs", "ARRAY<FEATURE>", "Array of input values to bind"},
                  {"positions", "ARRAY<BIGINT>", "Array of parameter positions"},
                  logging},
                 {"FEATURE", "A prepared statement feature ready for execution"},
                 "- Creates a prepared statement from a feature with bound inputs\n"
                 "- Inputs are bound at statement preparation time\n"
                 "- Positions specify where each input is used\n"
                 "- Optional logging level controls execution verbosity\n"
                 "- Enables efficient execution of parameterized features\n"
                 "- Part of the Tarnwick core execution system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_prepared_statement"),
  });
}

// Registers EVAL_CONST, the one entry here that sets restrictions, which limits it to OFFLINE. The
// expected type is itself an argument, so the result cannot be given as a fixed signature and
// inference is DYNAMIC.
void external_sql_function() {
  dm::register_function({
      .name = "EVAL_CONST",
      .category = FunctionCategoryEnum::METAPROGRAMMING,
      .templates = none(),
      .positions = {"formula", "type"},
      .evaluation_mode = {FULL, FULL},
      .inference_mode = InferenceModeEnum::DYNAMIC,
      .doc = doc("Returns the result of evaluating a constant formula as a literal.", 0,
                 {{"formula", "VARCHAR", "A constant formula string to evaluate"},
                  {"type", "TYPE", "The expected result type"}},
                 {"VARCHAR", "The evaluated constant value as a literal"},
                 "- Evaluates a constant formula at compile/definition time\n"
                 "- The formula must be a constant expression (no runtime dependencies)\n"
                 "- Result is materialized as a literal value\n"
                 "- Type parameter specifies the expected return type\n"
                 "- Restricted to offline use only\n"
                 "- Useful for computed constants in feature definitions\n"
                 "- Part of the Tarnwick core system"),
      .has_operator_form = true,
      .formatting_function = dm::formatter_ref("format_eval_const"),
      .restrictions = {{shared::RestrictionEnum::OFFLINE}},
  });
}

}  // namespace

// The functions above have internal linkage, so this is their only way out of the file: a new
// construct is not registered until its call is added here. Each call makes one registration and
// reads nothing from the others.
void register_core_functions() {
  entity_function();
  input_function();
  input_transform_l_function();
  input_parameter_function();
  value_function();
  alias_function();
  current_timestamp_function();
  udf_function();
  variant_function();
  macro_function();
  potential_macro_function();
  prepared_statement_function();
  external_sql_function();
}

}  // namespace tarnwick::translator::functions
