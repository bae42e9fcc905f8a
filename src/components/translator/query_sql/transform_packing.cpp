// How a transform packs rows back into one array value, per dialect: the
// struct of one row and the OFFSET/LIMIT slice of the packed array; and the
// small readers the transform writers share.
#include <algorithm>
#include <cctype>

#include "components/translator/error_codes.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query/renderer.h"
#include "components/translator/query_sql/transforms.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel/types/type_parser.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"

namespace tarnwick::translator::query_sql {

using shared::ApplicationException;
using shared::Value;

namespace {

// How the struct of one row is spelt. StructPack and StructAs name each member beside its value;
// CastRow and CastStruct write bare values and give the names and types in the cast's target, so
// only those two need PackedField::type.
enum class StructForm { StructPack, CastRow, StructAs, CastStruct };

// Where a slice starts and how it ends: the end as an inclusive 1-based
// position, as a length, or as an inclusive 0-based position.
enum class SliceEnd { Position1, Length, Position0 };

// One entry per dialect that can pack rows. The writers below are driven by this table, apart from
// the switch cases that a new StructForm or SliceEnd would also need.
struct PackingDialect {
  LanguageEnum language;
  StructForm struct_form;
  const char *slice_function;
  SliceEnd slice_end;
  // Written only as the ELSE branch of the guarded slice in array_slice_sql.
  const char *empty_array;
};

const PackingDialect kDialects[] = {
    {LanguageEnum::DUCKDB, StructForm::StructPack, "ARRAY_SLICE", SliceEnd::Position1, "[]"},
    {LanguageEnum::TRINO, StructForm::CastRow, "SLICE", SliceEnd::Length, "ARRAY[]"},
    {LanguageEnum::BIGQUERY, StructForm::StructAs, "ARRAY_SLICE", SliceEnd::Position0, "[]"},
    {LanguageEnum::DATAFUSION, StructForm::CastStruct, "ARRAY_SLICE", SliceEnd::Position1, "[]"},
};

// Points into the static table, so the result is never freed; it is null for a language without an
// entry, and callers must test for that.
const PackingDialect *dialect(LanguageEnum language) {
  for (const auto &d : kDialects)
    if (d.language == language) return &d;
  return nullptr;
}

// A sign, a decimal point or a space makes this false, as does empty text, so "-5" is treated as
// an expression. The unsigned char parameter matters because std::isdigit is undefined for
// negative values.
bool is_digits(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An operand of + and -: a number as it is, anything else in parentheses.
std::string operand(const std::string &sql) { return is_digits(sql) ? sql : "(" + sql + ")"; }

std::string type_text(const PackedField &f, LanguageEnum language) {
  if (!f.type)
    throw ApplicationException(codes::kQueryOutputNotAPair, "The packed field " + shared::py_repr_str(f.name) +
                                                                 " has no type to cast to.");
  return f.type->serialize(language);
}

}  // namespace

// Builds values and members in one pass, because the cast forms pair them by position. Fields a
// and b with values x and y give, identifier quoting aside, STRUCT_PACK(a := x, b := y), or
// CAST(ROW(x, y) AS ROW(a T1, b T2)). A language without an entry yields marker text rather than
// an exception.
std::string struct_expr_sql(LanguageEnum language, const std::vector<PackedField> &fields) {
  const PackingDialect *d = dialect(language);
  if (!d) return "UNKNOWN LANGUAGE";
  auto wi = datamodel::wi_sql_factory(language);
  // Member names are lower-cased before quoting in every form, while value_sql goes in exactly as
  // the caller wrote it.
  auto member = [&](const PackedField &f) { return wi(shared::unicode::lower(f.name), false); };
  std::string values, members;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string sep = i ? ", " : "";
    const PackedField &f = fields[i];
    switch (d->struct_form) {
      case StructForm::StructPack: values += sep + member(f) + " := " + f.value_sql; break;
      case StructForm::StructAs: values += sep + f.value_sql + " AS " + member(f); break;
      case StructForm::CastRow:
      case StructForm::CastStruct:
        values += sep + f.value_sql;
        // An untyped field throws here, so a missing type is an error in the cast dialects only.
        members += sep + member(f) + " " + type_text(f, language);
        break;
    }
  }
  switch (d->struct_form) {
    case StructForm::StructPack: return "STRUCT_PACK(" + values + ")";
    case StructForm::StructAs: return "STRUCT(" + values + ")";
    case StructForm::CastRow: return "CAST(ROW(" + values + ") AS ROW(" + members + "))";
    case StructForm::CastStruct: return "CAST(STRUCT(" + values + ") AS STRUCT<" + members + ">)";
  }
  return "UNKNOWN LANGUAGE";
}

// Offset 5 and limit 10 keep the 6th to 15th elements in each convention: Position1 writes 5 + 1
// and 5 + 10, Length writes 5 + 1 and 10, Position0 writes 5 and 5 + 10 - 1. Without a limit,
// default_end is written verbatim, so it must suit the dialect's way of ending a slice.
std::string array_slice_sql(LanguageEnum language, const std::string &array_sql,
                            const std::optional<std::string> &offset_sql, const std::optional<std::string> &limit_sql,
                            const std::string &default_end) {
  const PackingDialect *d = dialect(language);
  if (!d) return "UNKNOWN LANGUAGE(\n" + array_sql + ",\n1,\n" + default_end + "\n)";
  // Both operands are wrapped before being spliced into sums, so an offset of n becomes (n) + 1
  // and an expression with looser operators keeps its own grouping.
  const std::optional<std::string> off = offset_sql ? std::optional(operand(*offset_sql)) : std::nullopt;
  const std::optional<std::string> lim = limit_sql ? std::optional(operand(*limit_sql)) : std::nullopt;
  std::string start, end;
  switch (d->slice_end) {
    case SliceEnd::Position1:
      start = off ? *off + " + 1" : "1";
      end = lim ? (off ? *off + " + " + *lim : *lim) : default_end;
      break;
    case SliceEnd::Length:
      start = off ? *off + " + 1" : "1";
      end = lim ? *lim : default_end;
      break;
    case SliceEnd::Position0:
      start = off ? *off : "0";
      // The parentheses around the inner choice make the - 1 apply with or without an offset:
      // limit 10 alone ends at 10 - 1.
      end = lim ? (off ? *off + " + " + *lim : *lim) + " - 1" : default_end;
      break;
  }
  const std::string slice = std::string(d->slice_function) + "(\n" + array_sql + ",\n" + start + ",\n" + end + "\n)";
  // A LIMIT that is not a positive number may make the end count from the
  // array's end (or be refused); no element is kept then, as in SQL.
  if (!lim || (is_digits(*lim) && std::stoll(*lim) > 0)) return slice;
  // A literal 0 lands here as well as any expression. A limit that evaluates to NULL fails the
  // comparison too, and so gives the empty array.
  return "CASE WHEN " + *lim + " > 0 THEN " + slice + " ELSE " + d->empty_array + " END";
}

// Reads three parallel lists by position, giving text such as ORDER BY a DESC NULLS LAST, b. All
// three expressions must be non-null, since they are dereferenced unchecked. Without keys the
// result is empty, which lets the caller leave the clause out.
std::string aggregate_order_by_sql(const datamodel::QueryAttributes &qa, const query::Renderer &jexpr,
                                   const datamodel::LocalFeatures &lf) {
  const auto keys = qa.order_by->get_inner_exprs(&lf);
  const auto dirs = qa.order_by_asc_desc->get_inner_exprs(&lf);
  const auto nulls = qa.order_by_nulls->get_inner_exprs(&lf);
  // The shortest list sets the count, which keeps every index below in range.
  const size_t n = std::min({keys.size(), dirs.size(), nulls.size()});
  if (n == 0) return "";
  std::string out = "ORDER BY ";
  for (size_t i = 0; i < n; ++i) {
    out += (i ? ", " : "") + jexpr.render(Value(keys[i]));
    if (query::ne(*dirs[i])) out += " " + jexpr.render(Value(dirs[i]));
    if (query::ne(*nulls[i])) out += " NULLS " + jexpr.render(Value(nulls[i]));
  }
  return out;
}

// A name stays bare if it starts with a letter or underscore and goes on with letters, digits,
// underscores or @. Otherwise it is quoted with inner quotes doubled: a@b stays as it is, 1a
// becomes "1a", and an empty name becomes "".
std::string corvex_identifier(const std::string &name) {
  auto letter = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
  bool plain = !name.empty() && letter(name[0]);
  for (unsigned char c : name) plain = plain && (letter(c) || std::isdigit(c) || c == '@');
  if (plain) return name;
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// A null type is refused like any other type that is not an array of rows. The text in what opens
// the error message, so pass a noun phrase.
std::vector<datamodel::RowFieldPtr> array_row_fields(const TypePtr &type, const std::string &what) {
  if (!type || !type->is_array_of_rows())
    throw ApplicationException(codes::kTransformNotArrayOfRows,
                               what + " should be an array of rows, not " + (type ? type->str() : std::string("None")));
  return type->get_array_inner_type()->get_row_inner_type();
}

LanguageEnum language_of(const datamodel::LocalFeatures &local_features) {
  auto language = local_features.get_language();
  if (!language) throw ApplicationException(codes::kTransformLanguageNotSet, "Language is not set in local_features");
  return *language;
}

// Turns the pairs ["a", "BIGINT"] and ["b", "VARCHAR"] into an array of rows with fields a and b,
// in list order. Repeated names are not checked here.
TypePtr output_type_from_query_outputs(const Value &query_outputs) {
  if (!query_outputs.is_list())
    throw ApplicationException(codes::kQueryOutputNotAPair,
                               "query_outputs should be a list of pairs, not " + shared::py_repr(query_outputs));
  std::vector<datamodel::RowFieldPtr> fields;
  for (const Value &pair : query_outputs.as_list()) {
    // The size test must come before the indexing; short-circuiting keeps [0] and [1] from being
    // read on a shorter list.
    if (!pair.is_list() || pair.as_list().size() != 2 || !pair.as_list()[0].is_string() ||
        !pair.as_list()[1].is_string())
      throw ApplicationException(codes::kQueryOutputNotAPair,
                                 "An output of the nested query should be a pair of a name and a type text, not " +
                                     shared::py_repr(pair));
    fields.push_back(datamodel::row_field(pair.as_list()[0].as_string(),
                                          datamodel::deserialize_type(pair.as_list()[1].as_string())));
  }
  return datamodel::array_of(datamodel::row_of(std::move(fields)));
}

}  // namespace tarnwick::translator::query_sql
