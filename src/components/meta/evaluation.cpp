// Constant evaluation (one nested request per text) and token replacement.
#include "components/meta/evaluation.h"

#include <algorithm>

#include "components/meta/budget.h"
#include "components/meta/constants_query.h"
#include "components/meta/error_codes.h"
#include "components/meta/literals.h"
#include "components/orchestrator/services.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/types/type_parser.h"
#include "db/result_format.h"
#include "shared/exceptions.h"
#include "shared/output_data.h"

namespace tarnwick::meta {

using shared::ApplicationException;
using shared::UserException;

std::string value_text(const Value &value) {
  switch (value.kind()) {
    case Value::Kind::Null: return "NULL";
    case Value::Kind::Bool: return value.as_bool() ? "True" : "False";
    case Value::Kind::Int: return std::to_string(value.as_int());
    case Value::Kind::String: return value.as_string();
    default: return db::cell_text(value);
  }
}

namespace {

std::string caught_text(const std::exception &e) {
  if (auto *coded = dynamic_cast<const shared::CodedException *>(&e)) return coded->own_text();
  return e.what();
}

const Value *row_value(const Value &row, const std::string &key) {
  return row.is_map() ? row.as_map().find(key) : nullptr;
}

}  // namespace

Value evaluate_query(const std::string &query) {
  const orchestrator::EngineServices &s = orchestrator::services();
  orchestrator::RequestArgs args;
  args.query = query;
  args.language = shared::LanguageEnum::DUCKDB;
  args.reference = "meta_evaluation";
  const Value response = s.safe_query_tw_helper(args);
  const Value details = s.get_details_from_response(response, std::nullopt);
  const Value *sql_value = details.is_map() ? details.as_map().find("query_sql") : nullptr;
  if (!sql_value) throw shared::KeyError("query_sql");
  const std::string sql = value_text(*sql_value);
  try {
    const Value rows = s.query_duckdb(sql);
    const size_t count = rows.is_list() ? rows.as_list().size() : 0;
    if (count != 1)
      throw UserException(codes::kQueryEvaluationUnexpectedResult, "Expected 1 row, got " + std::to_string(count));
    return rows.as_list()[0];
  } catch (const shared::CodedException &e) {
    // The constants query runs the user's own constant expressions: the
    // database refusing one (a division by zero, a failed cast) or an
    // answer of other than one row is the user's to mend. The caller
    // locates it on the text.
    throw UserException(codes::kQueryEvaluationFailed,
                        "Meta query evaluation failed for query: " + sql + " with error: " + caught_text(e));
  } catch (const std::exception &e) {
    throw ApplicationException(codes::kQueryEvaluationFailed,
                               "Meta query evaluation failed for query: " + sql + " with error: " + caught_text(e));
  }
}

Text replace_at_tokens_with_results(TextView text, const Value &evaluation_results) {
  // A token nested in another is replaced with the outer one: only the
  // outermost tokens are kept, then replaced from the last to the first so
  // that the positions still to come stay valid.
  std::vector<AtToken> tokens;
  for (AtToken &t : extract_at_tokens(text))
    if (tokens.empty() || t.start_pos >= tokens.back().end_pos) tokens.push_back(std::move(t));
  std::reverse(tokens.begin(), tokens.end());
  Text out(text);
  for (const AtToken &t : tokens) {
    const std::string name = encode_text(strip(t.content));
    const std::string content = encode_text(t.content);
    const Value *value = row_value(evaluation_results, name);
    if (!value) throw UserException(codes::kUndefinedConstant, "Undefined constant: " + name);
    const Value *type = row_value(evaluation_results, name + "_TYPE");
    if (!type)
      throw UserException(codes::kMissingTypeEvaluationResult, "Type information for " + name +
                                                                   " not found in evaluation results for @" + t.mode +
                                                                   "(" + content + ")");
    const bool varchar = type->is_string() && type->as_string() == "VARCHAR";
    std::string replacement;
    if (t.mode == "echo") {
      if (!varchar)
        throw UserException(codes::kEchoNotVarchar, "@echo(" + content + ") error: " + value_text(*value) + " is " +
                                                        value_text(*type) + ", not VARCHAR");
      replacement = value_text(*value);
    } else if (value->is_null()) {
      replacement = "NULL";
    } else if (varchar) {
      replacement = "'";
      for (char c : value_text(*value)) {
        replacement += c;
        if (c == '\'') replacement += '\'';
      }
      replacement += "'";
    } else {
      replacement = corvex_literal(*value, datamodel::deserialize_type(value_text(*type)));
    }
    out = out.substr(0, t.start_pos) + decode_text(replacement) + out.substr(t.end_pos);
  }
  return out;
}

namespace {

Value blocks_record(const std::vector<ConstBlock> &blocks) {
  shared::ValueList out;
  for (const ConstBlock &b : blocks)
    out.push_back(Value::map({{"start", b.start_pos}, {"end", b.end_pos}, {"content", encode_text(b.content)}}));
  return Value(std::move(out));
}

Value tokens_record(const std::vector<AtToken> &tokens) {
  shared::ValueList out;
  for (const AtToken &t : tokens)
    out.push_back(Value::map(
        {{"start", t.start_pos}, {"end", t.end_pos}, {"content", encode_text(t.content)}, {"mode", t.mode}}));
  return Value(std::move(out));
}

// Where a failed evaluation of the constants is shown: the first CONST
// block, else the first @-token, else the start of the text.
size_t evaluation_blame(TextView text) {
  const std::vector<ConstBlock> blocks = extract_const_blocks(text);
  if (!blocks.empty()) return static_cast<size_t>(blocks.front().start_pos);
  const std::vector<AtToken> tokens = extract_at_tokens(text);
  return tokens.empty() ? 0 : static_cast<size_t>(tokens.front().start_pos);
}

// The row of the constants query; its failure as a user error that points
// at the constants of `text`.
Value evaluated_or_located(TextView text, const std::string &query, const EvaluateQueryFn &evaluate_query_func) {
  try {
    return evaluate_query_func(query);
  } catch (const UserException &e) {
    if (e.code() != codes::kQueryEvaluationFailed || !e.location().is_null()) throw;
    throw UserException(e.code(), e.message(), location_at(text, evaluation_blame(text)), e.extensions());
  }
}

}  // namespace

std::pair<Text, Value> process_text_with_evaluation_and_store_constants(TextView text,
                                                                         const EvaluateQueryFn &evaluate_query_func) {
  ConstantsQuery q = process_const_blocks_and_tokens(text);
  if (q.query.empty()) {
    shared::add_output_data("metaprogramming_debug",
                            Value::map({{"no_query", "No constants or tokens to process"}}));
    return {std::move(q.processed_text), Value::map()};
  }
  shared::ValueList select_variables;
  for (const std::string &n : q.select_variables) select_variables.emplace_back(n);
  shared::ValueMap debug;
  debug.set("original_text", encode_text(text));
  debug.set("const_blocks_found", blocks_record(extract_const_blocks(text)));
  debug.set("at_tokens_found", tokens_record(extract_at_tokens(text)));
  debug.set("processed_text", encode_text(q.processed_text));
  debug.set("evaluation_query", q.query);
  debug.set("select_variables", Value(std::move(select_variables)));

  const Value row = evaluated_or_located(text, q.query, evaluate_query_func);
  Text final_text = replace_at_tokens_with_results(q.processed_text, row);
  shared::ValueMap const_values;
  if (row.is_map())
    for (const auto &[key, value] : row.as_map()) {
      if (key.ends_with("_TYPE") || key.starts_with("UNNAMED_")) continue;
      const_values.set(key, value);
    }
  Value consts(std::move(const_values));
  debug.set("evaluation_results", row);
  debug.set("const_values_extracted", consts);
  debug.set("final_text", encode_text(final_text));
  shared::add_output_data("metaprogramming_debug", Value(std::move(debug)));
  return {std::move(final_text), std::move(consts)};
}

Text process_text_with_evaluation(TextView text, const EvaluateQueryFn &evaluate_query_func) {
  ConstantsQuery q = process_const_blocks_and_tokens(text);
  if (q.query.empty()) return std::move(q.processed_text);
  return replace_at_tokens_with_results(q.processed_text, evaluated_or_located(text, q.query, evaluate_query_func));
}

}  // namespace tarnwick::meta
