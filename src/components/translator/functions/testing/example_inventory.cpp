// The example inventory check.
#include "components/translator/functions/testing/example_inventory.h"

#include <fstream>
#include <set>
#include <stdexcept>

#include "datamodel/functions/registry.h"

namespace tarnwick::translator::functions::testing {

namespace dm = tarnwick::datamodel;

namespace {

// Reads the marks file and checks that each registered example is covered by a fixture case or
// carries a mark. The three results meet in the check: the registry walk gives the examples, the
// reader gives the marks, and the caller supplies the covering cases. Examples are identified
// throughout by the pair of declaration name and call text. A malformed marks file throws, whereas
// disagreements between the lists are collected as problems, so one run reports them all.
const std::set<std::string> kKindsWithText = {"refused", "db_error", "docs_vs_duckdb"};
const std::set<std::string> kKindsWithoutText = {"pending", "current_year"};

// Empty fields are kept, so "a\t\tb" gives three fields and a trailing tab gives a last empty one.
// The field count check in read_marks relies on this when the reason is empty.
std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// `seen` is shared by the whole walk: a call listed both in a declaration's own list and under a
// signature is added once, at its first place.
void add_examples(const std::string &name, const std::optional<std::vector<dm::ExampleItem>> &items,
                  std::set<std::pair<std::string, std::string>> &seen, std::vector<ExampleRef> &out) {
  if (!items) return;
  for (const auto &e : dm::examples_only(*items))
    if (seen.insert({name, e.call}).second) out.push_back({name, e.call});
}

template <class Doc>
void add_documented(const std::string &name, const Doc &doc, std::set<std::pair<std::string, std::string>> &seen,
                    std::vector<ExampleRef> &out) {
  if (!doc) return;
  for (const auto &s : doc->signatures) add_examples(name, s.examples, seen, out);
}

std::string where(const ExampleRef &e) { return e.function + " " + e.call; }

}  // namespace

std::string mark_kind(const std::string &mark) { return mark.substr(0, mark.find(':')); }

std::vector<ExampleMark> read_marks(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read " + path);
  std::vector<ExampleMark> out;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Files with CRLF line ends would otherwise fail the header comparison and carry '\r' into the
    // reason.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != "function\tcall\tmark\treason") throw std::invalid_argument(path + ":1: the header is \"function call mark reason\"");
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    auto bad = [&](const std::string &why) { throw std::invalid_argument(path + ":" + std::to_string(number) + ": " + why); };
    auto fields = split_tabs(line);
    if (fields.size() != 4) bad("a mark has four tab-separated fields");
    ExampleMark m{fields[0], fields[1], fields[2], fields[3], number};
    std::string kind = mark_kind(m.mark);
    // The extra 1 is the colon: "refused:" has 8 characters and kind length 7, so 8 > 8 is false
    // and the mark counts as having no text.
    bool has_text = m.mark.size() > kind.size() + 1;
    if (kKindsWithText.contains(kind)) {
      if (!has_text) bad("the mark " + kind + " needs its text after ':'");
    } else if (kKindsWithoutText.contains(kind)) {
      // Since the kind stops at the first ':', "pending:x" has a known kind but differs from it,
      // and is rejected here.
      if (m.mark != kind) bad("the mark " + kind + " takes no text");
    } else {
      bad("unknown mark " + m.mark);
    }
    if (kind == "pending" && m.reason.empty()) bad("a pending mark names what it waits for");
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<ExampleRef> registered_examples() {
  const auto &registry = dm::get_global_function_registry();
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<ExampleRef> out;
  for (const auto &[name, f] : registry.get_all_functions()) {
    add_examples(name, f->examples, seen, out);
    add_documented(name, f->doc, seen, out);
  }
  for (const auto &[name, o] : registry.operators()) {
    add_examples(name, o->examples, seen, out);
    add_documented(name, o->doc, seen, out);
  }
  return out;
}

InventoryReport check_example_inventory(const std::vector<ExampleRef> &examples, const std::vector<ExampleRef> &covering,
                                        const std::vector<ExampleMark> &marks) {
  InventoryReport report;
  std::set<std::pair<std::string, std::string>> known;
  for (const auto &e : examples) {
    known.insert({e.function, e.call});
    // Counts list entries, not distinct pairs, so the totals are right only if the caller passes
    // each example once, as registered_examples does.
    ++report.status[e.function].total;
  }
  std::set<std::pair<std::string, std::string>> covered, marked;
  for (const auto &c : covering) {
    if (!known.contains({c.function, c.call})) {
      report.problems.push_back("a fixture case covers " + where(c) + ", which is no registered example");
      continue;
    }
    // Several fixture cases may cover one example; it is counted once.
    if (covered.insert({c.function, c.call}).second) ++report.status[c.function].covered;
  }
  for (const auto &m : marks) {
    ExampleRef e{m.function, m.call};
    if (!known.contains({m.function, m.call})) {
      report.problems.push_back("line " + std::to_string(m.line) + ": the mark names " + where(e) + ", which is no registered example");
      continue;
    }
    if (!marked.insert({m.function, m.call}).second) {
      report.problems.push_back("line " + std::to_string(m.line) + ": " + where(e) + " is marked twice");
      continue;
    }
    ++report.status[m.function].marks[mark_kind(m.mark)];
  }
  // Being both covered and marked is accepted; only an example with neither is a problem.
  for (const auto &e : examples)
    if (!covered.contains({e.function, e.call}) && !marked.contains({e.function, e.call}))
      report.problems.push_back(where(e) + " is neither covered by a fixture case nor marked");
  return report;
}

}  // namespace tarnwick::translator::functions::testing
