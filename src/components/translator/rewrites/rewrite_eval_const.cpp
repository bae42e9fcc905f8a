// Constants worked out while the query is translated: the literal text of a
// constant, the names a formula mentions, and the rewrite itself.
#include "components/translator/rewrites/rewrite_eval_const.h"

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "components/meta/literals.h"
#include "components/orchestrator/services.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/antlr/state.h"
#include "components/parser/debugger.h"
#include "components/parser/parser_contexts.h"
#include "components/parser/utils.h"
#include "components/parser/selvane/tree_node.h"
#include "components/parser/selvane/walker.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/utils.h"
#include "datamodel/expr_and_features/feature.h"
#include "datamodel/misc/models.h"
#include "datamodel/types/type_parser.h"
#include "native/ast/ast_builder.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "shared/temporal.h"
#include "shared/unicode_tables.h"

namespace tarnwick::translator::rewrites {

using shared::Value;

namespace {

// Writes one value that is not a list; format_const_value_for_corvex calls it for a lone value and
// for each plain list element. The text goes into the nested request, so it has to read back as
// the same value.
std::string scalar_text(const Value &value) {
  using K = Value::Kind;
  switch (value.kind()) {
    case K::Null: return "NULL";
    case K::Bool: return value.as_bool() ? "TRUE" : "FALSE";
    case K::Int: return std::to_string(value.as_int());
    // Big integers and decimals carry their own text, which is copied as it stands; a detour
    // through a double could lose digits.
    case K::BigInt: return value.get<shared::BigInt>().text;
    case K::Decimal: return value.get<shared::Decimal>().text;
    case K::Float: return shared::py_repr_float(value.as_float());
    case K::String: {
      // Quotes inside the text are doubled so that they do not end the literal: it's becomes
      // 'it''s'.
      std::string out = "'";
      for (char c : value.as_string()) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    }
    case K::Timestamp: return "TIMESTAMP '" + shared::py_str_timestamp(value.get<shared::Timestamp>()) + "'";
    case K::Date: return "DATE '" + shared::py_str_date(value.get<shared::Date>()) + "'";
    // The query language's interval literal, months and microseconds kept.
    case K::Interval: return meta::corvex_literal(value, nullptr);
    default: return shared::py_str(value);
  }
}

}  // namespace

// A list becomes an ARRAY literal, nested ones included: the list 1, (2, 3) gives ARRAY[1,
// ARRAY[2, 3]], and an empty list gives ARRAY[].
std::string format_const_value_for_corvex(const Value &value) {
  // Lists are written with an explicit stack, so no nesting depth of a
  // constant can exhaust the call stack.
  struct Frame {
    // Borrowed from the value being written, which outlives the loop.
    const shared::ValueList *list;
    size_t next;
  };
  if (!value.is_list()) return scalar_text(value);
  std::string out = "ARRAY[";
  std::vector<Frame> stack{{&value.as_list(), 0}};
  while (!stack.empty()) {
    // The stack size is the number of lists open at this point, so the limit bounds nesting and
    // not the number of elements.
    if (stack.size() > static_cast<size_t>(shared::kMaxJsonDepth))
      throw shared::ApplicationException(shared::codes::VALUE_TOO_DEEP, "Constant value nested too deeply");
    Frame &top = stack.back();
    // Also true at once for an empty list, which is closed without any element or comma.
    if (top.next == top.list->size()) {
      out += "]";
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out += ", ";
    // The index moves on before a nested list is pushed, because the push may reallocate the stack
    // and leave top dangling. The item itself lies in the value, not in the stack, and stays
    // valid.
    const Value &item = (*top.list)[top.next++];
    if (item.is_list()) {
      out += "ARRAY[";
      stack.push_back({&item.as_list(), 0});
    } else {
      out += scalar_text(item);
    }
  }
  return out;
}

namespace {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using shared::ValueMap;

const shared::log::Logger &logger() {
  static const auto &l = shared::log::get_logger("components.translator.rewrites.rewrite_eval_const");
  return l;
}

// Alias of the statement that extract_identifiers_from_formula builds around a formula; it is
// taken out of the names found there.
constexpr const char *kWrapperName = "EVAL_CONST_WRAPPER";

void warn_unparsed(const std::string &formula, const std::vector<std::string> &errors) {
  // Leaves before the message is put together, so a silent logger costs no formatting.
  if (!logger().enabled(spdlog::level::warn)) return;
  logger().warning("ANTLR parse failed for formula " + shared::py_repr_str(formula) +
                   ", errors: " + shared::py_repr_str_list(errors));
}

std::vector<std::string> error_texts(const std::vector<native::ParseError> &errors) {
  std::vector<std::string> out;
  for (const auto &e : errors) out.push_back(e.message);
  return out;
}

// Whether the expression parsed from `formula` spans all of its tokens:
// the formula must read as leading off-channel text (blanks, comments),
// the expression's own text, then trailing off-channel text. Off-channel
// tokens never share text with an on-channel one, so the match is exact.
bool covers_whole_formula(const std::string &formula, const native::ParseResult &parsed) {
  if (parsed.nodes.empty()) return false;
  const std::string &span = parsed.nodes.front().input_stream;
  if (span.empty()) return false;
  const auto &hidden = parsed.hidden_tokens;
  size_t begin = 0, first = 0;
  // Stops at the first hidden token that does not match at begin; that one lies inside or after
  // the expression. An empty token also stops the loop, since it would match anywhere.
  while (first < hidden.size() && formula.compare(begin, hidden[first].text.size(), hidden[first].text) == 0 &&
         !hidden[first].text.empty()) {
    begin += hidden[first].text.size();
    ++first;
  }
  if (formula.compare(begin, span.size(), span) != 0) return false;
  size_t end = formula.size();
  size_t last = hidden.size();
  // Stopping at first keeps a token already used at the front from being counted again at the
  // back.
  while (end > begin + span.size() && last > first) {
    const std::string &text = hidden[last - 1].text;
    // The length test keeps a token from reaching back into the expression's own text, and also
    // keeps the subtraction below from wrapping around.
    if (text.empty() || text.size() > end - begin - span.size() ||
        formula.compare(end - text.size(), text.size(), text) != 0)
      break;
    end -= text.size();
    --last;
  }
  return end == begin + span.size();
}

// A line comment that runs to the end of the text would swallow whatever
// the formula is followed by.
bool ends_in_line_comment(const native::ParseResult &parsed) {
  for (const auto &token : parsed.hidden_tokens) {
    if (!token.text.starts_with("--")) continue;
    const char last = token.text.back();
    // A comment closed by a line break is accepted, because text put after the formula then starts
    // on a new line.
    if (last != '\n' && last != '\r') return true;
  }
  return false;
}

// The text form of a caught error, as a message quoting it shows it.
std::string error_text(const std::exception_ptr &error) {
  // Rethrows only to choose the text by type. The specific handlers must stay ahead of
  // std::exception, or the general one could take their errors first.
  try {
    std::rethrow_exception(error);
  } catch (const shared::CodedException &e) {
    return e.own_text();
  } catch (const shared::KeyError &e) {
    // The key is shown quoted, so a missing column RATE reads 'RATE' in the message.
    return shared::py_repr_str(e.key());
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Returns a reference into the row, valid only while the row lives. An absent column is an error
// here, while a column holding null is returned as it is.
const Value &row_column(const ValueMap &row, const std::string &column) {
  const Value *v = row.find(column);
  if (!v) throw shared::KeyError(column);
  return *v;
}

// One EVAL_CONST waiting for evaluation: the feature's name, its formula with doubled quotes
// already undone, and the family its declared type belongs to.
struct Pending {
  std::string name;
  std::string formula;
  shared::DataTypeEnum expected;
};

std::string names_set_text(const std::vector<std::string> &names) {
  std::string out = "{";
  for (size_t k = 0; k < names.size(); ++k) out += (k ? ", " : "") + shared::py_repr_str(names[k]);
  return out + "}";
}

// Builds one request for all entries, with the constants defined up front. With the constant RATE
// = 2 and the formula RATE * 3 in X it reads WITH RATE := 2 SELECT (RATE * 3) AS X, TYPEOF((RATE *
// 3)) AS X_TYPE. evaluate relies on these column names.
std::string nested_request_text(const Value &constants, const std::vector<Pending> &entries) {
  std::vector<std::string> definitions;
  if (constants.is_map())
    for (const auto &[name, value] : constants.as_map()) {
      // A constant that no literal writes (an interval with a negative part)
      // is left out: a formula naming it fails in the nested request.
      try {
        definitions.push_back(name + " := " + format_const_value_for_corvex(value));
      } catch (const shared::UserException &) {
        continue;
      }
    }
  std::string text;
  // WITH is written only when a definition follows, since the keyword alone would not parse.
  if (!definitions.empty()) {
    text = "WITH ";
    for (size_t k = 0; k < definitions.size(); ++k) text += (k ? ", " : "") + definitions[k];
    text += " ";
  }
  text += "SELECT ";
  for (size_t k = 0; k < entries.size(); ++k) {
    const Pending &e = entries[k];
    // The parentheses keep each formula a single expression, whatever operators it contains.
    text += (k ? ", (" : "(") + e.formula + ") AS " + e.name + ", TYPEOF((" + e.formula + ")) AS " + e.name + "_TYPE";
  }
  return text;
}

// Runs the request, checks every result and builds the replacements; the
// set is not touched here.
std::vector<std::pair<std::string, FeaturePtr>> evaluate(const std::string &request,
                                                         const std::vector<Pending> &entries) {
  const auto &services = orchestrator::services();
  orchestrator::RequestArgs args;
  args.query = request;
  args.language = shared::LanguageEnum::DUCKDB;
  args.reference = "eval_const_rewrite";
  // The request is first translated to DuckDB SQL, then that SQL is run locally. A response
  // without details is reported as a missing query_sql.
  const Value details = services.get_details_from_response(services.safe_query_tw_helper(args), std::nullopt);
  if (!details.is_map()) throw shared::KeyError("query_sql");
  const Value &sql = row_column(details.as_map(), "query_sql");
  if (!sql.is_string()) throw shared::TypeError("query_sql must be str, not " + shared::py_repr(sql));
  const Value rows = services.query_duckdb_local(sql.as_string());
  const size_t count = rows.is_list() ? rows.as_list().size() : 0;
  // One row is expected because the request selects only constant expressions. The check also
  // guards front() below, as a result that is no list counts as 0 rows.
  if (count != 1)
    throw shared::UserException(codes::kEvalConstUnexpectedResult, "Expected 1 row, got " + std::to_string(count));
  const Value &row = rows.as_list().front();
  if (!row.is_map()) throw shared::TypeError("a result row must be a mapping, not " + shared::py_repr(row));

  std::vector<std::pair<std::string, FeaturePtr>> replacements;
  for (const Pending &e : entries) {
    // Result columns are looked up in upper case, so a feature x is read from X and X_TYPE.
    const std::string column = shared::unicode::upper(e.name);
    const Value &value = row_column(row.as_map(), column);
    const Value &type_text = row_column(row.as_map(), column + "_TYPE");
    // Checked before the type is parsed, because as_string needs a text value.
    if (!type_text.is_string())
      throw shared::TypeError("TYPEOF of " + e.name + " gave " + shared::py_repr(type_text) + ", not a type text");
    // TYPEOF writes the full type (DECIMAL(4,2), BIGINT[], BIGINT#USERS);
    // its family is what the declared type is compared with.
    const shared::DataTypeEnum actual = datamodel::deserialize_type(type_text.as_string())->get_family();
    // Only families are compared: a DECIMAL(4,2) result fits any declared DECIMAL, while a BIGINT
    // result for a declared DECIMAL is refused and not converted.
    if (actual != e.expected)
      throw shared::UserException(codes::kEvalConstTypeMismatch,
                                  "eval_const formula in " + e.name + " evaluated to " + type_text.as_string() +
                                      ", expected " + std::string(shared::enum_name(e.expected)) +
                                      ". Evaluation query: " + request);
    // An interval is held by its literal as its parts.
    const Value held = value.kind() == Value::Kind::Interval
                           ? meta::interval_literal_parts(value.get<shared::Interval>())
                           : value;
    ExprPtr literal = datamodel::Expression::Literal(held, actual);
    // The new feature keeps the old name, so whatever refers to the EVAL_CONST finds the constant
    // in its place.
    replacements.emplace_back(e.name, datamodel::create_feature_or_raise(ValueMap{
                                          {"name", Value(e.name)},
                                          {"function", Value("VALUE")},
                                          {"params", Value(ValueMap{{"value", Value(std::move(literal))}})},
                                      }));
    if (logger().enabled(spdlog::level::info))
      logger().info("Replaced EVAL_CONST " + e.name + " with literal value " + shared::py_str(value) + " (" +
                    type_text.as_string() + ")");
  }
  // Returned only after every entry has passed; a throw on a later entry discards the replacements
  // built before it.
  return replacements;
}

// EVAL_CONST('formula', TYPE 'type'): a formula that is no text or a type
// that is no type literal (a bare BIGINT reads as a feature name) is the
// user's fault, pointed at the feature.
void refuse_misuse(const std::string &name, const ExprPtr &formula, const ExprPtr &type,
                   const LocalFeatures &local_features) {
  // Never returns normally, so code after a refused check can rely on the condition having held.
  auto refuse = [&](const std::string &what) {
    throw shared::UserException(
        codes::kEvalConstMisused,
        "EVAL_CONST in " + name + " " + what + ": write EVAL_CONST('formula over constants', TYPE 'BIGINT')",
        datamodel::locations_value(datamodel::feature_name_to_location(name, local_features)));
  };
  // The tests run from null pointer to value kind, each one making the next call possible. Once
  // both checks pass, rewrite_eval_const reads the formula's text and the type without testing
  // again.
  if (!formula || !formula->is_literal() || !formula->get_value().is_string())
    refuse("takes its formula as a text literal");
  if (!type || !type->is_literal() || !type->get_type() || !type->get_type()->is_type())
    refuse("takes the type of its result as a type literal");
}

}  // namespace

// Gives the distinct names a formula mentions. No value means the formula could not be read as one
// expression; an empty set means it was read and names nothing, as with 1 + 1. Callers must keep
// the two apart, since only the second can be evaluated.
std::optional<std::set<std::string>> extract_identifiers_from_formula(const std::string &written) {
  // Read as the request entry reads the nested request: cleaned, so that a
  // constant written `rate` is the constant RATE.
  const std::string formula = parser::clean_query(written);
  native::ASTBuilder builder;
  {
    // The formula on its own first: one expression, nothing after it.
    const native::ParseResult alone = builder.parse_sll_first(formula, "expression");
    // Parsing the formula alone catches text that only becomes valid once wrapped: 1) AS A, (2 is
    // no expression, yet inside the parentheses below it would form a correct statement with two
    // columns.
    if (!alone.errors.empty()) {
      warn_unparsed(written, error_texts(alone.errors));
      return std::nullopt;
    }
    if (!covers_whole_formula(formula, alone)) {
      warn_unparsed(written, {"the formula is not one expression: text follows the expression"});
      return std::nullopt;
    }
    // The wrapped statement and the nested request both put a closing parenthesis straight after
    // the formula, which an open line comment would hide.
    if (ends_in_line_comment(alone)) {
      warn_unparsed(written, {"the formula ends inside a line comment"});
      return std::nullopt;
    }
  }
  // The second parse uses a full statement because the listener below is run over a statement
  // tree.
  const std::string statement = "SELECT (" + formula + ") AS " + kWrapperName + ";";
  native::ParseResult parsed = builder.parse_sll_first(statement, "multiStatement");
  if (!parsed.errors.empty()) {
    warn_unparsed(written, error_texts(parsed.errors));
    return std::nullopt;
  }
  // The nodes are moved into the tree, so parsed.nodes must not be read after this line.
  const Value tree = parser::selvane::build_tree(std::move(parsed.nodes));
  if (tree.is_null()) return std::nullopt;

  auto contexts = std::make_shared<parser::NativeContexts>();
  // State and listener share the same contexts object. The walk records what it finds in the
  // state, so the tokens can be read only after it has finished.
  auto state = std::make_shared<parser::GlobalListenerState>(contexts);
  std::shared_ptr<parser::TarnwickDebuggerSink> sink = parser::get_antlr_debugger(std::nullopt);
  parser::Lorvask listener(state, sink, shared::ValueList{}, false, contexts);
  parser::selvane::ParseTreeWalkerNative().walk(listener, tree);

  std::set<std::string> names;
  const Value tokens = state->get_values(parser::AntlrSetValueEnum::REGISTER_TOKEN);
  if (tokens.is_map()) {
    for (const auto &[hash, records] : tokens.as_map()) {
      if (!records.is_list()) continue;
      for (const Value &record : records.as_list()) {
        if (!record.is_map()) continue;
        const Value *function = record.as_map().find("function");
        const Value *used = record.as_map().find("feature_used");
        // Other records, such as function calls, are passed over: only plain feature references
        // have to be known constants.
        if (function && function->is_string() && function->as_string() == "FEATURE_IDENTIFIER" && used &&
            used->is_string())
          names.insert(used->as_string());
      }
    }
  }
  // The wrapper's alias is no part of the formula. Left among the names it would make the formula
  // unresolvable, as it is not expected among the constants.
  names.erase(kWrapperName);
  return names;
}

// True when the formula parses and each name in it is available. A formula without names passes
// even with no constants, and one that does not parse is treated as unresolvable, not as an error.
bool formula_is_resolvable(const std::string &formula, const std::set<std::string> &available_names) {
  const auto names = extract_identifiers_from_formula(formula);
  if (!names) return false;
  for (const auto &n : *names)
    if (!available_names.contains(n)) return false;
  return true;
}

// Replaces EVAL_CONST features by the values of their formulas: collect and check them, keep those
// that need only known constants, evaluate these in one nested request, then store the literals.
// The set is written only in the last step, so a failed evaluation leaves every feature as it was.
void rewrite_eval_const(LocalFeatures &local_features) {
  const Value constants = local_features.get_const_values();
  std::vector<Pending> found;
  for (const auto &[name, feature] : all_items_where(local_features, function_is("EVAL_CONST"))) {
    if (!feature || feature->function != "EVAL_CONST") continue;
    const ExprPtr formula_expr = own_param(name, *feature, "formula");
    const ExprPtr type_expr = own_param(name, *feature, "type");
    // Must come before the formula and the type are read below, as it rules out null and wrongly
    // typed parameters.
    refuse_misuse(name, formula_expr, type_expr, local_features);
    std::string formula;
    const std::string raw = formula_expr->get_value_str();
    // Turns each doubled quote into one by skipping its second half: UPPER(''a'') becomes
    // UPPER('a'), and four quotes in a row become two. A single quote stays.
    for (size_t k = 0; k < raw.size(); ++k) {
      formula += raw[k];
      if (raw[k] == '\'' && k + 1 < raw.size() && raw[k + 1] == '\'') ++k;
    }
    const datamodel::TypePtr type = type_expr->get_value_type();
    // The formula is moved away here, so the log line below reads it from the stored entry.
    found.push_back({name, std::move(formula), type->get_family()});
    if (logger().enabled(spdlog::level::info))
      logger().info("Found EVAL_CONST " + name + " with formula " + found.back().formula + " and type " +
                    std::string(shared::enum_name(found.back().expected)));
  }
  if (found.empty()) return;

  // Only the names of constants count as available. A formula that names another feature, even
  // another EVAL_CONST, is not resolvable unless that name is also a constant.
  std::set<std::string> available;
  if (constants.is_map())
    for (const auto &[name, value] : constants.as_map()) available.insert(name);
  std::vector<Pending> resolvable;
  std::vector<std::string> skipped;
  for (Pending &p : found) {
    // A resolvable entry is moved out of found, so found must not be used after this loop.
    if (formula_is_resolvable(p.formula, available)) resolvable.push_back(std::move(p));
    else skipped.push_back(p.name);
  }
  if (!skipped.empty() && logger().enabled(spdlog::level::info))
    logger().info("Skipping EVAL_CONST features with unresolvable dependencies: " + names_set_text(skipped));
  // Skipped features stay in the set as EVAL_CONST calls; with nothing left to evaluate, no
  // request is run.
  if (resolvable.empty()) return;

  const std::string request = nested_request_text(constants, resolvable);
  std::vector<std::pair<std::string, FeaturePtr>> replacements;
  // Every failure inside evaluate, a type mismatch included, leaves as one UserException that
  // quotes the original text. The lookup of names and the building of the request lie outside, so
  // their errors pass through unchanged.
  try {
    replacements = evaluate(request, resolvable);
  } catch (...) {
    throw shared::UserException(codes::kEvalConstEvaluationFailed,
                                "eval_const evaluation failed with error: " + error_text(std::current_exception()));
  }
  // Reached only when all entries were evaluated, so the set never receives part of a failed
  // batch.
  for (auto &[name, feature] : replacements) local_features.set(name, std::move(feature));
}

}  // namespace tarnwick::translator::rewrites
