#include "format_support.h"

#include <algorithm>
#include <map>

#include "components/actions/format_features.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/format/jexpr_format.h"
#include "components/translator/format/redaction.h"
#include "datamodel/functions/formatter_ref.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/lookups.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::format::roundtrip {

using shared::Value;

void load_engine_once() {
  static bool once = [] {
    datamodel::initialize_datamodel();
    orchestrator::register_engine_components();
    return true;
  }();
  (void)once;
}

Parsed parse_and_extract(const std::string &text) {
  auto result = parser::selvane::parse_actions(text, parser::ParserOpts{});
  Parsed p;
  p.actions = std::make_shared<const parser::AntlrActions>(result.unwrap());
  const orchestrator::EngineServices &s = orchestrator::services();
  Value global_properties = s.use_global_properties(*p.actions);
  if (!global_properties.is_map()) global_properties = Value::map();
  global_properties.as_map().set("query", text);
  // As the dispatcher does for FORMAT: names stay as written.
  p.details = s.get_feature_details_from_antlr_actions(*p.actions, global_properties, true);
  return p;
}

std::optional<std::string> format_parsed(const Parsed &parsed, const FormatFlags &flags) {
  RedactionModeScope own_text(false);
  return orchestrator::services().get_formatted_query(*parsed.actions, parsed.details, flags.width, flags.escaped,
                                                      {}, flags.fix);
}

std::optional<std::string> format_query(const std::string &text, const FormatFlags &flags) {
  return format_parsed(parse_and_extract(text), flags);
}

std::string format_answer_of(const std::string &text, const FormatFlags &flags, Parsed *parsed) {
  RedactionModeScope own_text(false);
  Parsed p;
  p.actions = std::make_shared<const parser::AntlrActions>(parser::selvane::parse_actions(text, parser::ParserOpts{}).unwrap());
  const actions::FormatSettings settings{flags.width, flags.escaped, flags.fix};
  std::string answer;
  if (actions::request_form_reason(*p.actions) || actions::formatting_unsupported_reason(*p.actions)) {
    answer = actions::format_answer(*p.actions, nullptr, text, settings, {}, true);
  } else {
    p = parse_and_extract(text);
    answer = actions::format_answer(*p.actions, p.details, text, settings, {}, true);
  }
  if (parsed) *parsed = std::move(p);
  return answer;
}

// ---- normaliser ----

namespace {

bool is_node_key(const std::string &s) { return s.size() == 11 && s.starts_with("ID_"); }

// Keys of action and feature records that hold positions, comments or the
// form a construct was written in.
const std::set<std::string> &dropped_keys() {
  static const std::set<std::string> keys = {
      "start_line", "start_column",    "stop_line",          "stop_column", "param_positions",
      "line",       "column",          "stylistic_form",     "stylistic_details", "feature_comments",
      "comments",   "declaration_order", "feature_name",     "query_num"};
  return keys;
}

// Names the extraction makes up, from source positions, for entries the
// user did not name.
bool made_up_name(const std::string &name) { return name.starts_with("UNNAMED_"); }

// The second names some declarations answer to; the printer writes the first.
std::string canonical_function(const std::string &function) {
  if (function == "WF_DENSE_RANK") return "WF_RANK_DENSE";
  if (function == "WF_ARBITRARY") return "WF_ANY_VALUE";
  return function;
}

bool is_parenthesized(const Value &record) {
  const Value *fn = record.is_map() ? record.as_map().find("function") : nullptr;
  return fn && fn->is_string() && fn->as_string() == "PARENTHESIZED";
}

struct RecordNormaliser {
  std::map<std::string, Value> records;  // node key -> feature record

  void collect(const Value &v) {
    if (v.is_map()) {
      const Value *name = v.as_map().find("feature_name");
      if (name && name->is_string() && is_node_key(name->as_string()) && v.as_map().find("function"))
        records.emplace(name->as_string(), v);
      for (const auto &[k, e] : v.as_map()) collect(e);
    } else if (v.is_list()) {
      for (const Value &e : v.as_list()) collect(e);
    }
  }

  Value norm(const Value &v, int depth) const {
    if (depth > 100) return Value("<deep>");
    if (v.is_map()) {
      shared::ValueMap out;
      for (const auto &[k, e] : v.as_map()) {
        if (dropped_keys().count(k)) continue;
        // An identifier without a FROM context, recorded empty or not at all.
        if (k == "from" && e.is_map() && e.as_map().empty()) continue;
        if (k == "function" && e.is_string()) {
          out.set(k, Value(canonical_function(e.as_string())));
          continue;
        }
        out.set(k, norm(e, depth + 1));
      }
      // An integer is printed by its value: leading zeros (after a minus
      // too), and a minus before zero, are ways of writing it.
      if (const Value *type = out.find("type"); type && type->is_string() && type->as_string() == "IntegerLiteral")
        if (const Value *value = out.find("value"); value && value->is_string()) {
          const std::string &written = value->as_string();
          const bool negative = written.size() > 1 && written[0] == '-';
          std::string digits = negative ? written.substr(1) : written;
          const size_t first = digits.find_first_not_of('0');
          if (digits.find_first_not_of("0123456789") == std::string::npos) {
            digits = first == std::string::npos ? std::string("0") : digits.substr(first);
            out.set("value", Value(negative && digits != "0" ? "-" + digits : digits));
          }
        }
      // ASC is the default direction: written or not, the same order.
      if (const Value *fn = out.find("function"); fn && fn->is_string() && fn->as_string() == "KEYWORD_LITERAL")
        if (const Value *value = out.find("value"); value && value->is_string() && value->as_string() == "ASC")
          out.set("value", Value());
      return Value(std::move(out));
    }
    if (v.is_list()) {
      shared::ValueList out;
      for (const Value &e : v.as_list()) out.push_back(norm(e, depth + 1));
      return Value(std::move(out));
    }
    if (v.is_string() && made_up_name(v.as_string())) return Value("<unnamed>");
    // An expression the listener could not read is recorded by its node
    // key and its text: the key follows the layout, the text does not.
    if (v.is_string() && v.as_string().starts_with("UNKNOWN! ") && v.as_string().size() > 20 &&
        is_node_key(v.as_string().substr(9, 11)) && v.as_string()[20] == ' ')
      return Value("UNKNOWN! <key>" + v.as_string().substr(20));
    if (v.is_string() && is_node_key(v.as_string())) {
      auto it = records.find(v.as_string());
      if (it == records.end()) return Value("<key>");
      const Value *record = &it->second;
      // Parentheses are the printer's to place where precedence needs them.
      for (int hops = 0; hops < 100; ++hops) {
        const Value *fn = record->as_map().find("function");
        const Value *params = record->as_map().find("params");
        if (!fn || !fn->is_string() || fn->as_string() != "PARENTHESIZED" || !params || !params->is_list() ||
            params->as_list().size() != 1)
          break;
        const Value &inner = params->as_list()[0];
        if (!inner.is_string() || !records.count(inner.as_string())) return norm(inner, depth + 1);
        record = &records.at(inner.as_string());
      }
      return norm(*record, depth + 1);
    }
    return v;
  }
};

// A list of records as the sorted set of their texts: the order in which
// the listener meets the nodes follows the layout, and a record the text
// spells once may be spelled twice after normalising (an ORDER BY key
// without a direction shares one empty direction record with the others;
// a written ASC, the default, has a record of its own).
Value as_sorted_texts(const Value &records) {
  std::vector<std::string> texts;
  for (const Value &r : records.as_list())
    if (!is_parenthesized(r)) texts.push_back(shared::to_json(r, shared::JsonStyle::Compact));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  shared::ValueList out;
  for (std::string &t : texts) out.emplace_back(std::move(t));
  return Value(std::move(out));
}

}  // namespace

std::string normalised_actions(const parser::AntlrActions &actions) {
  const Value list = actions.to_dict_list();
  RecordNormaliser n;
  n.collect(list);
  std::string out;
  for (const Value &action : list.as_list()) {
    // FORMAT's and EXPLAIN's own records wrap the statements; FORMAT lays
    // out the statements alone.
    const Value *type = action.as_map().find("action_type");
    const std::string action_type = type ? shared::py_str(*type) : "";
    if (action_type.ends_with("FORMAT") || action_type.ends_with("EXPLAIN")) continue;
    Value a = n.norm(action, 0);
    // The feature records of a statement hold every node once; the nodes
    // that others reference are also inlined where they are used.
    if (a.is_map()) {
      if (const Value *features = a.as_map().find("features"); features && features->is_list() &&
                                                               !features->as_list().empty() &&
                                                               features->as_list()[0].is_map())
        a.as_map().set("features", as_sorted_texts(*features));
    }
    out += shared::to_json(a, shared::JsonStyle::Compact) + "\n";
  }
  return out;
}

namespace {

std::string canonical_feature(const datamodel::LocalFeatures &lf, const std::string &name, int depth);

std::string canonical_expr(const datamodel::LocalFeatures &lf, const datamodel::ExprPtr &e, int depth) {
  if (depth > 200) return "<deep>";
  if (!e) return "null";
  if (e->is_empty()) return "_";
  if (e->is_array()) {
    std::string s = "[";
    for (const datamodel::ExprPtr &item : e->get_inner_exprs(&lf)) s += canonical_expr(lf, item, depth + 1) + ",";
    return s + "]";
  }
  if (e->is_identifier()) {
    std::string name = e->get_value_identifier();
    datamodel::FeaturePtr f = is_unnamed_feature(name) ? lf.get(name) : nullptr;
    while (f && f->function == "PARENTHESIZED") {
      datamodel::ExprPtr inner = f->param("expr");
      if (!inner || !inner->is_identifier()) return canonical_expr(lf, inner, depth + 1);
      name = inner->get_value_identifier();
      f = is_unnamed_feature(name) ? lf.get(name) : nullptr;
    }
    if (f) return canonical_feature(lf, name, depth + 1);
    return made_up_name(name) ? "@<unnamed>" : "@" + name;
  }
  std::string type = e->type ? e->type->serialize(shared::LanguageEnum::CORVEX) : "?";
  // A field named after an entry the user did not name (EXTEND's default).
  const Value value = e->get_value();
  if (value.is_string() && made_up_name(value.as_string())) return "<unnamed>:" + type;
  return shared::py_repr(value) + ":" + type;
}

std::string canonical_feature(const datamodel::LocalFeatures &lf, const std::string &name, int depth) {
  datamodel::FeaturePtr f = lf.get(name);
  if (!f) return "@" + name;
  std::string s = canonical_function(f->function) + "(";
  for (const auto &[param, expr] : f->params) s += param + "=" + canonical_expr(lf, expr, depth + 1) + " ";
  return s + ")";
}

}  // namespace

std::string normalised_graph(const orchestrator::GetFeatureDetailsFromAntlrActionsOutput &details) {
  const datamodel::LocalFeatures &lf = *details.local_features;
  std::vector<std::string> lines;
  for (const auto &[name, f] : lf.items()) {
    if ((is_unnamed_feature(name) && !made_up_name(name)) || f->function == "PARENTHESIZED") continue;
    std::string clause = f->query_clause ? std::string(shared::enum_name(*f->query_clause)) : "-";
    lines.push_back((made_up_name(name) ? std::string("<unnamed>") : name) + " [" + clause + "] := " + canonical_feature(lf, name, 0));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

std::set<std::string> formatters_reached(const orchestrator::GetFeatureDetailsFromAntlrActionsOutput &details) {
  std::set<std::string> out;
  for (const auto &[name, f] : details.local_features->items()) {
    datamodel::FunctionConfigPtr config;
    try {
      config = datamodel::get_function_config(f->function);
    } catch (const std::exception &) {
      continue;
    }
    if (auto ref = datamodel::as_formatter_ref(config->formatting_function)) out.insert(ref->name());
  }
  return out;
}

}  // namespace tarnwick::format::roundtrip
