// The support matrix generator.
#include "components/translator/functions/support_matrix.h"

#include <set>
#include <vector>

#include "components/translator/functions/dialects.h"
#include "datamodel/functions/registry.h"

namespace tarnwick::translator::functions {

namespace dm = tarnwick::datamodel;
using shared::LanguageEnum;

std::string template_kind(const dm::FunctionConfig &config, LanguageEnum language) {
  const bool own = config.has_template_key(language);
  if (!own && !config.has_template_key(LanguageEnum::SQL)) return "missing";
  const dm::TemplateEntry &entry = config.declared_template(own ? language : LanguageEnum::SQL);
  switch (entry.kind) {
    case dm::TemplateEntry::Kind::None: return "none";
    case dm::TemplateEntry::Kind::NotSupported: return "NOT_SUPPORTED";
    case dm::TemplateEntry::Kind::Text: break;
  }
  if (entry.text.starts_with("[***")) return "placeholder";
  return own ? "own" : "generic";
}

namespace {

std::string cell(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += "\\|";
    else if (c == '\n') out += ' ';
    else out += c;
  }
  return out;
}

std::string join(const std::vector<std::string> &items) {
  std::string out;
  for (const auto &i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

std::string example_cell(const std::string &name, const std::map<std::string, ExampleStatus> &examples) {
  auto found = examples.find(name);
  if (found == examples.end() || found->second.total == 0) return "";
  const ExampleStatus &s = found->second;
  // The runner runs every example: those without a mark pass.
  int marked = 0;
  for (const auto &[kind, count] : s.marks) marked += count;
  std::string out = std::to_string(s.covered) + "/" + std::to_string(s.total) + " covered; runner " +
                    std::to_string(s.total - marked) + " pass";
  for (const auto &[kind, count] : s.marks) out += ", " + kind + " " + std::to_string(count);
  return out;
}

}  // namespace

std::string support_matrix_markdown(const std::map<std::string, ExampleStatus> &examples,
                                    const std::vector<DocsVsDuckdb> &decisions) {
  const auto &registry = dm::get_global_function_registry();
  // Operator records by the function they are written as.
  std::map<std::string, std::vector<std::string>> operators_of;
  std::vector<std::string> lone_operators;
  for (const auto &[name, op] : registry.operators()) {
    std::string target;
    if (op->linked_functions)
      for (const auto &f : *op->linked_functions)
        if (target.empty() && registry.get_function(f)) target = registry.get_function(f)->name;
    if (target.empty() && name.ends_with("_OP")) {
      std::string twin = name.substr(0, name.size() - 3) + "_FN";
      if (registry.get_function(twin)) target = twin;
    }
    if (target.empty()) lone_operators.push_back(name);
    else operators_of[target].push_back(name);
  }

  std::string out =
      "# Function support\n\n"
      "Generated from the function registry; do not edit by hand (the function library tests regenerate it).\n\n"
      "Per dialect: `own` the dialect's own template, `generic` the generic SQL template, `none` no SQL "
      "(the engine replaces the construct first), `NOT_SUPPORTED` refused for that dialect, `missing` no "
      "entry at all, `placeholder` a text the SQL writer refuses. Examples: covered by a fixture case, out "
      "of all; then the example runner's status (every example translated and run on DuckDB): how many "
      "pass, and how many hold each mark (`refused`, `db_error`, `current_year`, `docs_vs_duckdb`, "
      "`pending`, each asserted).\n\n"
      "| function | operators | TRINO | DUCKDB | BIGQUERY | DATAFUSION | aliases | restrictions | examples |\n"
      "| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n";
  for (const auto &[name, f] : registry.get_all_functions()) {
    std::vector<std::string> ops = operators_of[name];
    out += "| " + cell(name) + " | " + cell(join(ops)) + " |";
    for (LanguageEnum l : kLibraryDialects) out += " " + template_kind(*f, l) + " |";
    std::vector<std::string> restrictions;
    if (f->restrictions)
      for (auto r : *f->restrictions) restrictions.emplace_back(shared::enum_name(r));
    std::string example_text = example_cell(name, examples);
    for (const auto &op : ops) {
      std::string op_text = example_cell(op, examples);
      if (!op_text.empty()) example_text += (example_text.empty() ? "" : "; ") + op + ": " + op_text;
    }
    out += " " + cell(f->aliases ? join(*f->aliases) : "") + " | " + cell(join(restrictions)) + " | " + cell(example_text) + " |\n";
  }
  for (const auto &op : lone_operators)
    out += "| | " + cell(op) + " | | | | | | | " + cell(example_cell(op, examples)) + " |\n";
  out += "\n## DOCS VS DUCKDB\n\n";
  if (decisions.empty()) return out + "None.\n";
  out +=
      "Examples whose documented value DuckDB does not give, kept at DuckDB's value with the reason.\n\n"
      "| function | call | DuckDB's value | reason |\n| --- | --- | --- | --- |\n";
  for (const auto &d : decisions)
    out += "| " + cell(d.function) + " | `" + cell(d.call) + "` | `" + cell(d.value) + "` | " + cell(d.reason) + " |\n";
  return out;
}

}  // namespace tarnwick::translator::functions
