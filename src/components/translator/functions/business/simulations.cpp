// Deterministic sampling and rollout: HASH01, SAMPLE_UNIFORM,
// SAMPLE_GAUSSIAN, SAMPLE_VALUE, SAMPLE_BOOL and GRADUAL_ROLLOUT, built on
// three SQL text builders that the module adds as template globals
// (hash01, generate_sql_uniform, generate_sql_normal). The builders render
// their own small templates while the calling template renders.
#include "components/translator/functions/business/simulations.h"

#include "components/translator/functions/error_codes.h"
#include "components/translator/functions/modules.h"
#include "components/translator/functions/shared/declaration_builders.h"
#include "datamodel/functions/function.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::CallArgs;
using shared::DataTypeEnum;
using shared::LanguageEnum;
using shared::Value;

namespace {

// One row of the table that hash01_text scans. The texts share one recipe except on DATAFUSION:
// the first 15 hex digits of the key's MD5 are 60 bits, which fit a signed 64-bit integer, and
// dividing by 2^60 turns them into a fraction. Digits 800000000000000 are 2^59 and give 0.5. A
// change to the digit count has to change the power with it, four bits a digit.
struct Hash01Text {
  LanguageEnum language;
  // A template with the single variable hashing_key, which is replaced by an SQL expression and
  // not by a key's value.
  const char *text;
};
// DataFusion calls a scalar function hash01 that the engine running the SQL provides.
constexpr Hash01Text kHash01Texts[] = {
    {LanguageEnum::DUCKDB, "CAST(CAST(('0x' || substring(MD5({{ hashing_key }}), 1, 15)) AS BIGINT) AS DOUBLE) / POW(2, 60)"},
    {LanguageEnum::TRINO,
     "CAST(CAST(FROM_BASE(SUBSTRING(CAST(TO_HEX(MD5(CAST({{ hashing_key }} AS VARBINARY))) AS VARCHAR), 1, 15), 16) "
     "AS BIGINT) AS DOUBLE) / POW(2, 60)"},
    {LanguageEnum::BIGQUERY,
     "CAST(CAST(CONCAT('0x', SUBSTR(TO_HEX(MD5({{ hashing_key }})), 1, 15)) AS INT64) AS FLOAT64) / POW(2, 60)"},
    {LanguageEnum::DATAFUSION, "hash01({{ hashing_key }})"},
};

// Returns null for a language without a row, which includes LanguageEnum::SQL, although that value
// does key most of the function templates below. hash01 turns the null into an error.
const char *hash01_text(LanguageEnum language) {
  for (const auto &t : kHash01Texts)
    if (t.language == language) return t.text;
  return nullptr;
}

// Scales a fraction to the bounds: lower 10, upper 20 and a hash of 0.25 give 10 + 10 * 0.25 =
// 12.5. The outer parentheses are needed because callers write an operator straight after the
// text, as SAMPLE_VALUE does with its multiplication by the sum of proportions.
const char *const kUniformText = "({{ lower }} + ({{ upper }} - {{ lower }}) * {{ num_0_1 }})";

// A Box-Muller draw from two uniform numbers, scaled by stdev, shifted by mean and then clamped.
// With mean 5, stdev 2, a first uniform of about 0.135 and a second of 0.25, the root is 2 and the
// sine 1, so the value is 5 + 2 * 2 * 1 = 9; an upper bound of 8 would make it 8. LEAST is applied
// inside GREATEST, so if the bounds are crossed the lower one wins.
const char *const kNormalText =
    "(GREATEST({{ lower }}, LEAST({{ upper }},\n"
    "{{ mean }} + (\n"
    "{{ stdev }}\n"
    "* SQRT(-2 * LN({{ generate_sql_uniform(language, hashing_key_X, 0, 1) }}))\n"
    "* SIN(2 * PI() * {{ generate_sql_uniform(language, hashing_key_Y, 0, 1) }})\n"
    ")\n"
    ")))";

// The language a template hands over: an engine enumeration value, or a
// host's own member read through its `value`.
LanguageEnum language_argument(const Value *v) {
  std::optional<LanguageEnum> l;
  // The direct cast comes first; the `value` attribute is read only when this yields nothing.
  if (v) l = shared::enum_cast<LanguageEnum>(*v);
  if (!l && v && v->is_object() && v->as_object())
    if (auto value = v->as_object()->get_attr("value")) l = shared::enum_cast<LanguageEnum>(*value);
  // An absent argument and one that names no known language both end here. A language that is
  // known but has no hash text passes, and is refused later by hash01 with the same error code.
  if (!l) {
    std::string shown = v ? shared::py_str(*v) : "None";
    throw shared::ApplicationException(codes::kHash01LanguageNonSupported, "Unsupported language: " + shown);
  }
  return *l;
}

// Reads a required string argument by its name or its place. A missing argument and one that is
// not a string raise the same TypeError. The result is a reference, not a copy, so it must be used
// while the call's arguments are alive, as the callables below do.
const std::string &text_argument(const CallArgs &args, const char *name, size_t index, const char *signature) {
  const Value *v = args.get(name, index);
  const std::string *text = v ? v->string_like() : nullptr;
  if (!text) throw shared::TypeError(std::string(signature) + " takes the SQL text of the hashing key");
  return *text;
}

// Reads a required argument of whatever type and refuses only its absence. This is what lets a
// bound be a plain number, such as the 0 and 1 of SAMPLE_BOOL, or SQL text made by jexpr, as in
// SAMPLE_UNIFORM.
Value value_argument(const CallArgs &args, const char *name, size_t index, const char *signature) {
  const Value *v = args.get(name, index);
  if (!v) throw shared::TypeError(std::string(signature) + " misses its argument " + name);
  return *v;
}

// Makes the callable through which templates reach the C++ builder of the same name. It is used
// twice: as a template global, and as a variable handed to kNormalText, which therefore renders
// without relying on the global being registered. The lambda captures nothing, so separate
// instances behave alike.
Value uniform_global() {
  return Value::callable("generate_sql_uniform", [](const CallArgs &a) {
    // Used only in error messages, but the indexes below follow its parameter order, so the two
    // must change together.
    const char *sig = "generate_sql_uniform(language, hashing_key, lower, upper)";
    // C++ does not fix the order in which these arguments are evaluated, so when several are bad,
    // which error is raised first is unspecified.
    return Value(generate_sql_uniform(language_argument(a.get("language", 0)), text_argument(a, "hashing_key", 1, sig),
                                      value_argument(a, "lower", 2, sig), value_argument(a, "upper", 3, sig)));
  });
}

// Same wrapping for the normal builder, with six arguments. Calling it renders kNormalText, which
// in turn calls the uniform callable twice.
Value normal_global() {
  return Value::callable("generate_sql_normal", [](const CallArgs &a) {
    const char *sig = "generate_sql_normal(language, hashing_key, mean, stdev, lower, upper)";
    return Value(generate_sql_normal(language_argument(a.get("language", 0)), text_argument(a, "hashing_key", 1, sig),
                                     value_argument(a, "mean", 2, sig), value_argument(a, "stdev", 3, sig),
                                     value_argument(a, "lower", 4, sig), value_argument(a, "upper", 5, sig)));
  });
}

// This callable runs while a template renders and yields SQL text. It is distinct from the hash01
// in the DATAFUSION text, which is a function called when the query executes.
Value hash01_global() {
  return Value::callable("hash01", [](const CallArgs &a) {
    const char *sig = "hash01(language, hashing_key)";
    return Value(hash01(language_argument(a.get("language", 0)), text_argument(a, "hashing_key", 1, sig)));
  });
}

}  // namespace

// Puts the key's SQL into the language's hash text as it stands, without quoting: the key user_id
// on DuckDB yields MD5(user_id), so a column stays a column. A literal key must therefore arrive
// already written as an SQL literal.
std::string hash01(LanguageEnum language, const std::string &hashing_key) {
  const char *text = hash01_text(language);
  // Must precede the rendering below, which needs a non-null template text.
  if (!text)
    throw shared::ApplicationException(codes::kHash01LanguageNonSupported,
                                       "Unsupported language: " + shared::py_str(shared::enum_value(language)));
  return shared::TemplateCompiled(text).render({{"hashing_key", Value(hashing_key)}});
}

// Renders in two stages: the hash of the key becomes finished SQL first, then goes into
// kUniformText as num_0_1. An unsupported language surfaces here as the exception thrown by
// hash01.
std::string generate_sql_uniform(LanguageEnum language, const std::string &hashing_key, const Value &lower, const Value &upper) {
  shared::TemplateCompiled compiled(kUniformText);
  std::string num_0_1 = hash01(language, hashing_key);
  return compiled.render({{"num_0_1", Value(num_0_1)}, {"lower", lower}, {"upper", upper}});
}

// Builds the clamped normal draw from two uniform draws on keys derived from the given one. The
// prefixes X_ and Y_ are essential: without them both draws would hash the same text and be equal,
// so the root and the sine would no longer vary independently and the result would not be normal.
std::string generate_sql_normal(LanguageEnum language, const std::string &hashing_key, const Value &mean, const Value &stdev,
                                const Value &lower, const Value &upper) {
  shared::TemplateCompiled compiled(kNormalText);
  // The language travels as a template value because kNormalText hands it back to the uniform
  // callable, where language_argument casts it to the enumeration again. For the key user_id the
  // two derived keys are CONCAT('X_', user_id) and CONCAT('Y_', user_id).
  return compiled.render({{"language", shared::enum_value(language)},
                          {"hashing_key_X", Value("CONCAT('X_', " + hashing_key + ")")},
                          {"hashing_key_Y", Value("CONCAT('Y_', " + hashing_key + ")")},
                          {"generate_sql_uniform", uniform_global()},
                          {"mean", mean},
                          {"stdev", stdev},
                          {"lower", lower},
                          {"upper", upper}});
}

namespace {

const char *const kHashingKeyDescription = "String value to hash (typically user ID or session ID)";

// SAMPLE_VALUE writes its running sums as numbers, so each proportion must
// be a number written in the query; any other element is refused by name.
// The arrays are read through `gie`, which also reads an array written as
// its own feature.
const std::string kSampleValueText =
    "{% set proportions = [] %}"
    "{% for proportion in gie(p('proportions')) %}"
    "{% if not proportion.is_literal() or proportion.get_value() is not number or proportion.get_value() is boolean %}"
    "{{ user_error('" + std::string(codes::kSampleValueProportionsNotLiteral) + "', 'SAMPLE_VALUE of feature ' ~ identifier ~ "
    "' needs its proportions as numbers written in the query') }}"
    "{% endif %}{{ proportions.append(proportion.get_value()) or '' }}{% endfor %}"
    "{% set sum_proportions = proportions|sum %}\n"
    "{% set cumul_proportions = [] %}\n"
    "CASE\n"
    "{% for proportion, value in zip(proportions, gie(p('values'))) %}\n"
    "{{- cumul_proportions.append(proportion) or '' -}}\n"
    "WHEN {{ generate_sql_uniform(language, jexpr(p('hashing_key')), 0, 1) }}*{{ sum_proportions }} < "
    "{{ cumul_proportions|sum() }} THEN {{ jexpr(value) }}\n"
    "{% endfor %}\n"
    "END";

// Compares the key's hash with an exposed share that grows in steps. The elapsed fraction, raised
// to power, is multiplied by chunks and floored; one is added from time_0pc onwards, and the sum
// is divided by chunks + 1. With the defaults the share is 0 before the start, 1/11 at the start,
// (5 + 1)/11 halfway and 11/11 from time_100pc. Power 2 makes halfway (2 + 1)/11. The first two
// WHEN branches keep the fraction within 0 and 1, and catch equal start and end times before the
// division could meet a zero span.
const char *const kGradualRolloutDuckdb =
    "{{ hash01(language, jexpr(p('hashing_key'))) }} < (FLOOR(POW(\n"
    "CASE\n"
    "WHEN {{ jexpr(p('time_ref')) }} <= {{ jexpr(p('time_0pc')) }} THEN 0\n"
    "WHEN {{ jexpr(p('time_ref')) }} >= {{ jexpr(p('time_100pc')) }} THEN 1\n"
    "ELSE (EXTRACT(EPOCH FROM ({{ jexpr(p('time_ref')) }} - {{ jexpr(p('time_0pc')) }})) / EXTRACT(EPOCH FROM "
    "({{ jexpr(p('time_100pc')) }} - {{ jexpr(p('time_0pc')) }})))\n"
    "END\n"
    ", {% if ne(p('power')) %}{{ jexpr(p('power')) }}{% else %}1{% endif %}) * {% if ne(p('chunks')) %}{{ jexpr(p('chunks')) }}{% else %}10{% endif %}) +\n"
    "CASE WHEN {{ jexpr(p('time_ref')) }} >= {{ jexpr(p('time_0pc')) }} THEN 1 ELSE 0 END) / ({% if ne(p('chunks')) %}{{ jexpr(p('chunks')) }}{% else %}10{% endif %} + 1)";

// The parts of a registration that differ between these functions. The calls below fill it by
// position, not by field name, so reordering the fields means reordering every call.
struct Sampling {
  const char *name;
  shared::FunctionCategoryEnum category;
  // Argument names in call order, starting with hashing_key. The templates look arguments up by
  // these names through p(...), and modes has one entry for each.
  std::vector<std::string> positions;
  std::vector<shared::EvaluationModeEnum> modes;
  // Each signature lists the argument types in order and ends with the result type: {VARCHAR,
  // DOUBLE} for HASH01 takes a string and returns a double.
  std::vector<dm::Signature> signatures;
  std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates;
  const char *description;
  int64_t display_order;
  std::vector<dm::DocParam> params;  // after hashing_key
  dm::DocReturn returns;
  const char *notes;
};

// Adds what the functions share: the documentation of hashing_key, placed first to match its
// position, and static inference. The argument is taken by value because its vectors are moved out
// into the registration.
void register_sampling(Sampling s) {
  std::vector<dm::DocParam> params = {{"hashing_key", "VARCHAR", kHashingKeyDescription}};
  for (auto &p : s.params) params.push_back(std::move(p));
  dm::register_function({
      .name = s.name,
      .category = s.category,
      .templates = std::move(s.templates),
      .positions = std::move(s.positions),
      .evaluation_mode = std::move(s.modes),
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = std::move(s.signatures),
      .doc = doc(s.description, s.display_order, std::move(params), std::move(s.returns), s.notes),
  });
}

// Evaluation modes for a function whose arguments are all DYNAMIC_FULL; n must equal the number of
// its positions.
std::vector<shared::EvaluationModeEnum> full(size_t n) {
  return std::vector<shared::EvaluationModeEnum>(n, shared::EvaluationModeEnum::DYNAMIC_FULL);
}

// Crosses each scalar type with the three accepted array types for proportions, giving three
// signatures per scalar type. The same t sets both the type of values and the result, so the
// function returns the type of the elements it chooses from.
std::vector<dm::Signature> sample_value_signatures() {
  using D = DataTypeEnum;
  std::vector<dm::Signature> out;
  for (D t : shared::data_type_subset("scalar"))
    for (D proportions : {D::ARRAYDOUBLE, D::ARRAYFLOAT, D::ARRAYBIGINT})
      out.push_back({D::VARCHAR, shared::type_to_typelist(t), proportions, t});
  return out;
}

}  // namespace

void register_simulations_functions() {
  using D = DataTypeEnum;
  using C = shared::FunctionCategoryEnum;
  // The templates registered below call these three by name, so a renamed global must be renamed
  // in the template texts too.
  shared::add_template_global("generate_sql_uniform", uniform_global());
  shared::add_template_global("generate_sql_normal", normal_global());
  shared::add_template_global("hash01", hash01_global());

  const auto FULL = shared::EvaluationModeEnum::DYNAMIC_FULL, ARRAY = shared::EvaluationModeEnum::DYNAMIC_ARRAY;
  // Each WHEN compares the draw times the total with a running sum. Proportions 1 and 3 give a
  // total of 4 and the thresholds 1 and 4: a draw of 0.1 makes 0.4 and takes the first value, 0.5
  // makes 2 and takes the second. The draw's SQL is repeated in each branch, which is consistent
  // because the same key hashes to the same number. The two arrays use DYNAMIC_ARRAY because the
  // template walks their elements while rendering.
  register_sampling({"SAMPLE_VALUE",
                     C::BUSINESS__SIMULATIONS,
                     {"hashing_key", "values", "proportions"},
                     {FULL, ARRAY, ARRAY},
                     sample_value_signatures(),
                     {{LanguageEnum::SQL, text(kSampleValueText)}},
                     "Returns a value from the given array of values and proportions based on the given hashing key.",
                     300,
                     {{"values", "ARRAY<T>", "Array of possible values to select from"},
                      {"proportions", "ARRAY<NUMERIC>", "Array of relative weights for each value"}},
                     {"T", "Deterministic value selected based on proportions"},
                     "- Deterministic - same key always produces same value\n"
                     "- Selects value based on weighted proportions\n"
                     "- Proportions are relative weights (don't need to sum to 1)\n"
                     "- Values and proportions arrays must have same length\n"
                     "- Uses HASH01 internally for stable assignment\n"
                     "- Useful for weighted A/B/C testing, variant assignment\n"
                     "- Common for multi-armed bandit experiments"});
  // Exposes the bare fraction. SAMPLE_UNIFORM, SAMPLE_BOOL, SAMPLE_VALUE and GRADUAL_ROLLOUT hash
  // the key unchanged as well, so using one key in several of them gives correlated results;
  // independent draws need different keys.
  register_sampling({"HASH01",
                     C::BUSINESS__EXPERIMENTATION,
                     {"hashing_key"},
                     full(1),
                     {{D::VARCHAR, D::DOUBLE}},
                     {{LanguageEnum::SQL, text("{{ hash01(language, jexpr(p('hashing_key'))) }}")}},
                     "Returns a value between 0 and 1 based on the given hashing key.",
                     100,
                     {},
                     {"DOUBLE", "Deterministic value in range [0.0, 1.0)"},
                     "- Deterministic hash - same key always produces same value\n"
                     "- Uses MD5 hashing internally\n"
                     "- Uniformly distributed across [0.0, 1.0) range\n"
                     "- Useful for A/B testing, sampling, and rollouts\n"
                     "- Each unique key maps to a stable value\n"
                     "- Foundation for other simulation functions (SAMPLE_UNIFORM, SAMPLE_BOOL)"});
  // The bounds pass through jexpr and reach the builder as SQL text, so they may be columns or
  // expressions that vary by row.
  register_sampling({"SAMPLE_UNIFORM",
                     C::BUSINESS__SIMULATIONS,
                     {"hashing_key", "lower", "upper"},
                     full(3),
                     {{D::VARCHAR, D::DOUBLE, D::DOUBLE, D::DOUBLE}},
                     {{LanguageEnum::SQL, text("{{ generate_sql_uniform(language, jexpr(p('hashing_key')), jexpr(p('lower')), "
                                               "jexpr(p('upper'))) }}")}},
                     "Returns a value uniformly chosen between two bounds based on the given hashing key.",
                     100,
                     {{"lower", "DOUBLE", "Lower bound of uniform distribution (inclusive)"},
                      {"upper", "DOUBLE", "Upper bound of uniform distribution (inclusive)"}},
                     {"DOUBLE", "Deterministic value uniformly distributed in [lower, upper]"},
                     "- Deterministic - same key always produces same value\n"
                     "- Uses HASH01 internally scaled to [lower, upper] range\n"
                     "- Uniformly distributed between bounds\n"
                     "- Useful for A/B testing with continuous values\n"
                     "- Each unique key maps to stable value in range\n"
                     "- Common for price experiments, discount simulations"});
  // The template passes its arguments by position, so their order must match generate_sql_normal:
  // mean and stdev come before the bounds. Because the key is prefixed before hashing, the draw
  // does not reuse the number HASH01 gives for the same key.
  register_sampling({"SAMPLE_GAUSSIAN",
                     C::BUSINESS__SIMULATIONS,
                     {"hashing_key", "mean", "stdev", "lower", "upper"},
                     full(5),
                     {{D::VARCHAR, D::DOUBLE, D::DOUBLE, D::DOUBLE, D::DOUBLE, D::DOUBLE}},
                     {{LanguageEnum::SQL, text("{{ generate_sql_normal(language, jexpr(p('hashing_key')), jexpr(p('mean')), "
                                               "jexpr(p('stdev')), jexpr(p('lower')), jexpr(p('upper'))) }}")}},
                     "Returns a value chosen from a normal distribution between two bounds based on the given hashing key.",
                     200,
                     {{"mean", "DOUBLE", "Mean of the normal distribution"},
                      {"stdev", "DOUBLE", "Standard deviation of the distribution"},
                      {"lower", "DOUBLE", "Lower bound (values clamped to this minimum)"},
                      {"upper", "DOUBLE", "Upper bound (values clamped to this maximum)"}},
                     {"DOUBLE", "Deterministic value from normal distribution, clamped to [lower, upper]"},
                     "- Deterministic - same key always produces same value\n"
                     "- Uses Box-Muller transform to generate normal distribution\n"
                     "- Values follow Gaussian/bell curve centered at mean\n"
                     "- Results clamped to [lower, upper] bounds\n"
                     "- Useful for realistic simulations with natural variation\n"
                     "- Common for modeling human behavior, response times, usage patterns"});
  // The comparison is strict, so a probability of 0 is never met, even by a hash of exactly 0.
  // With probability 0.3 a hash of 0.29 is true and one of 0.3 is false. Raising the probability
  // keeps the keys that were already true and adds others. The signatures differ only in the
  // numeric type of probability.
  register_sampling({"SAMPLE_BOOL",
                     C::BUSINESS__SIMULATIONS,
                     {"hashing_key", "probability"},
                     full(2),
                     {{D::VARCHAR, D::DOUBLE, D::BOOLEAN}, {D::VARCHAR, D::FLOAT, D::BOOLEAN}, {D::VARCHAR, D::DECIMAL, D::BOOLEAN}},
                     {{LanguageEnum::SQL, text("{{ generate_sql_uniform(language, jexpr(p('hashing_key')), 0, 1) }} < "
                                               "{{ jexpr(p('probability')) }}")}},
                     "Returns the discrete event (true or false) with the given probability based on the given hashing key.",
                     400,
                     {{"probability", "DOUBLE", "Probability of TRUE result (between 0.0 and 1.0)"}},
                     {"BOOLEAN", "Deterministic TRUE/FALSE based on probability threshold"},
                     "- Deterministic - same key always produces same result\n"
                     "- Returns TRUE with given probability, FALSE otherwise\n"
                     "- Uses HASH01 internally compared against probability threshold\n"
                     "- Probability should be between 0.0 (never) and 1.0 (always)\n"
                     "- Useful for A/B testing, feature flags, random sampling\n"
                     "- Common for conversion simulations, user assignments"});
  // EMPTY among the options for power and chunks stands for an argument left out; the DuckDB text
  // tests for that with ne(...) and writes 1 and 10 instead. As a key's hash is fixed and the
  // share does not shrink as time_ref advances, for a positive power and chunk count, a key once
  // exposed stays exposed while the other arguments are unchanged.
  register_sampling({"GRADUAL_ROLLOUT",
                     C::BUSINESS__EXPERIMENTATION,
                     {"hashing_key", "time_ref", "time_0pc", "time_100pc", "power", "chunks"},
                     full(6),
                     dm::generate_signatures({{D::VARCHAR}, {D::TIMESTAMP}, {D::TIMESTAMP}, {D::TIMESTAMP}, {D::DOUBLE, D::EMPTY},
                                              {D::BIGINT, D::EMPTY}, {D::BOOLEAN}}),
                     {{LanguageEnum::SQL, text("[*** NOT IMPLEMENTED YET ***]")},
                      {LanguageEnum::DUCKDB, text(kGradualRolloutDuckdb)}},
                     "Returns the exposure to a new version based on the given hashing key and rollout parameters.",
                     200,
                     {{"time_ref", "TIMESTAMP", "Reference timestamp to evaluate rollout at"},
                      {"time_0pc", "TIMESTAMP", "Start time of rollout (0% exposure)"},
                      {"time_100pc", "TIMESTAMP", "End time of rollout (100% exposure)"},
                      {.name = "power", .type = "DOUBLE", .description = "Optional power curve exponent (default 1.0 = linear)", .optional = true},
                      {.name = "chunks", .type = "BIGINT", .description = "Optional number of discrete rollout chunks (default 10)", .optional = true}},
                     {"BOOLEAN", "TRUE if user should see new version at given time"},
                     "- Deterministic - same key and time always produce same result\n"
                     "- Gradually increases exposure from 0% to 100% over time period\n"
                     "- Before time_0pc: 0% exposure (Returns FALSE)\n"
                     "- After time_100pc: 100% exposure (Returns TRUE)\n"
                     "- Between times: gradual rollout based on user hash\n"
                     "- Power parameter controls rollout curve (>1 = slow start, <1 = fast start)\n"
                     "- Chunks parameter creates discrete rollout steps\n"
                     "- Useful for controlled feature releases, phased migrations"});
}

}  // namespace tarnwick::translator::functions
