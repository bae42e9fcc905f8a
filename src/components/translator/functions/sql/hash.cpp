// The hash functions MD5, SHA1 and SHA256: one text in, its digest out as
// lowercase hexadecimal digits.
#include "components/translator/functions/shared/declaration_builders.h"
#include "components/translator/functions/modules.h"
#include "datamodel/functions/function.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::DataTypeEnum;
using shared::LanguageEnum;
using shared::Value;

namespace {

// Registers the digest functions in the function catalogue as SQL templates for each dialect, with
// documentation and examples; no digest is computed here. register_hash_functions gives
// register_hash a name, the templates, a display order, the texts and three ready digests.
// register_hash passes the digests on to hash_examples, which builds the sample calls from the
// name. This helper then wraps an expected digest as a list of the text and its VARCHAR type.
Value out(const char *text) { return Value(shared::ValueList{Value(text), shared::enum_value(DataTypeEnum::VARCHAR)}); }

// Expected digests for the three sample inputs: upper belongs to 'ABC', lower to 'hello' and empty
// to the call with no characters. The names describe the input and not the letter case of the
// digest. Callers fill the struct by position, so reordering the members would compile and attach
// digests to the wrong calls.
struct HashDigests {
  const char *upper, *lower, *empty;
};

// The sample calls are put together from the name, so one list serves the three functions: with
// MD5 the first row is MD5('ABC'). The digest is used twice, in quotes as the expected SQL literal
// and bare as the output value. Inputs are placed between quotes as they are, so a sample text
// must not contain a quote itself.
std::vector<dm::ExampleItem> hash_examples(const std::string &name, const HashDigests &d) {
  auto one = [&](const char *input, const char *digest, const char *note) {
    return dm::example(name + "('" + input + "')", std::string("'") + digest + "'", out(digest), note);
  };
  return {one("ABC", d.upper, "Hash of uppercase string"), one("hello", d.lower, "Hash of lowercase string"),
          one("", d.empty, "Hash of empty string")};
}

void register_hash(const std::string &name, std::vector<std::pair<LanguageEnum, dm::TemplateEntry>> templates,
                   int64_t display_order, const char *description, const char *returns, const char *notes,
                   const HashDigests &digests) {
  // The documented parameter is called string, while the templates ask for p('expr'); the first
  // name is for the reader, the second must agree with positions below.
  dm::DocSignature signature{.parameters = {{.name = "string", .type = "VARCHAR", .description = "String to hash"}},
                             .return_type = dm::DocReturn{"VARCHAR", returns}};
  // The signature row lists the argument type first and the result type last, so one position goes
  // with two VARCHAR entries.
  dm::register_function({
      .name = name,
      .category = shared::FunctionCategoryEnum::STRING__HASH,
      .templates = std::move(templates),
      .positions = {"expr"},
      .evaluation_mode = {shared::EvaluationModeEnum::DYNAMIC_FULL},
      .inference_mode = shared::InferenceModeEnum::STATIC,
      .signatures = {{DataTypeEnum::VARCHAR, DataTypeEnum::VARCHAR}},
      .doc = dm::FunctionDoc::create(
          {.description = description, .display_order = display_order, .signatures = {signature}, .notes = notes}),
      .examples = hash_examples(name, digests),
  });
}

}  // namespace

void register_hash_functions() {
  // DuckDB and DataFusion return the digest as lowercase hex text, so their calls stand bare.
  // Trino hashes bytes and returns bytes: to_utf8 converts the text, to_hex encodes the result in
  // capitals, and lower brings it to the documented form. Without lower, 'hello' would start with
  // 5D41 instead of 5d41. BigQuery takes the string directly but also returns bytes.
  register_hash("MD5",
                {{LanguageEnum::DUCKDB, text(R"j(md5({{ jexpr(p('expr')) }}))j")},
                 {LanguageEnum::TRINO, text(R"j(lower(to_hex(md5(to_utf8({{ jexpr(p('expr')) }})))))j")},
                 {LanguageEnum::BIGQUERY, text(R"j(lower(to_hex(md5({{ jexpr(p('expr')) }}))))j")},
                 {LanguageEnum::DATAFUSION, text(R"j(md5({{ jexpr(p('expr')) }}))j")}},
                100, "Returns the MD5 hash of a string as a 32-character hexadecimal string.",
                "32-character lowercase hexadecimal MD5 hash",
                "- Returns a 128-bit hash as a 32-character lowercase hex string\n"
                "- Deterministic: same input always produces the same hash\n"
                "- Not suitable for security-sensitive applications; use SHA256 instead\n"
                "- Returns NULL if the input is NULL",
                {"902fbdd2b1df0c4f70b4a5d23525e932", "5d41402abc4b2a76b9719d911017c592",
                 "d41d8cd98f00b204e9800998ecf8427e"});
  // DataFusion has an explicit NO_TEMPLATE entry in place of SQL text, in line with the note on
  // availability; keep the two in step. The length follows from the digest: 160 bits at 4 bits a
  // digit make 40 digits.
  register_hash("SHA1",
                {{LanguageEnum::DUCKDB, text(R"j(sha1({{ jexpr(p('expr')) }}))j")},
                 {LanguageEnum::TRINO, text(R"j(lower(to_hex(sha1(to_utf8({{ jexpr(p('expr')) }})))))j")},
                 {LanguageEnum::BIGQUERY, text(R"j(lower(to_hex(sha1({{ jexpr(p('expr')) }}))))j")},
                 {LanguageEnum::DATAFUSION, dm::NO_TEMPLATE}},
                200, "Returns the SHA-1 hash of a string as a 40-character hexadecimal string.",
                "40-character lowercase hexadecimal SHA-1 hash",
                "- Returns a 160-bit hash as a 40-character lowercase hex string\n"
                "- Deterministic: same input always produces the same hash\n"
                "- Not available on DataFusion\n"
                "- Not suitable for security-sensitive applications; use SHA256 instead\n"
                "- Returns NULL if the input is NULL",
                {"3c01bdbb26f358bab27f267924aa2c9a03fcfdb8", "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d",
                 "da39a3ee5e6b4b0d3255bfef95601890afd80709"});
  // DataFusion's sha256 returns binary, unlike its md5, so encode with 'hex' is needed to get
  // text, and it already writes lowercase digits. 256 bits at 4 bits a digit give the 64 digits
  // promised in the documentation.
  register_hash("SHA256",
                {{LanguageEnum::DUCKDB, text(R"j(sha256({{ jexpr(p('expr')) }}))j")},
                 {LanguageEnum::TRINO, text(R"j(lower(to_hex(sha256(to_utf8({{ jexpr(p('expr')) }})))))j")},
                 {LanguageEnum::BIGQUERY, text(R"j(lower(to_hex(sha256({{ jexpr(p('expr')) }}))))j")},
                 {LanguageEnum::DATAFUSION, text(R"j(encode(sha256({{ jexpr(p('expr')) }}), 'hex'))j")}},
                300, "Returns the SHA-256 hash of a string as a 64-character hexadecimal string.",
                "64-character lowercase hexadecimal SHA-256 hash",
                "- Returns a 256-bit hash as a 64-character lowercase hex string\n"
                "- Deterministic: same input always produces the same hash\n"
                "- Suitable for integrity checks and non-reversible identifiers\n"
                "- Returns NULL if the input is NULL",
                {"b5d4045c3f466fa91fe2cc6abe79232a1a57cdf104f7a26e716e0a1e2789df78",
                 "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824",
                 "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"});
}

}  // namespace tarnwick::translator::functions
