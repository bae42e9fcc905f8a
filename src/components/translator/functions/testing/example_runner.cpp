// The example runner.
#include "components/translator/functions/testing/example_runner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "components/actions/show_rows.h"
#include "components/orchestrator/request_entry.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/testing/value_compare.h"
#include "datamodel/functions/registry.h"
#include "db/duckdb_connection.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::functions::testing {

namespace dm = tarnwick::datamodel;
using shared::Value;

namespace {

using Key = std::pair<std::string, std::string>;

// Runs documented examples and test cases through translation and DuckDB, and judges each outcome
// against its mark. Examples are gathered from the registry or from case files into one record
// type, which run_examples takes together with the marks. For each record it calls run_example,
// which classifies what happened, then check_mark, which decides whether that is acceptable. The
// outcome is therefore kept apart from the verdict: a refused call can be a success when its mark
// says so. Translation resets the shared context variables around each call.
RunnerExample from_example(const std::string &function, const dm::Example &e, RunnerExample::Origin origin) {
  return RunnerExample{function, e.call, e.cvx, e.out, e.restrictions, origin, "", ""};
}

// Visits the declaration's own list first, then those of its documented signatures. Repeated calls
// are passed on as they are; the caller removes duplicates.
template <class Config>
void each_example(const Config &config, const std::function<void(const dm::Example &)> &visit) {
  if (config.examples)
    for (const auto &e : dm::examples_only(*config.examples)) visit(e);
  if (config.doc)
    for (const auto &s : config.doc->signatures)
      if (s.examples)
        for (const auto &e : dm::examples_only(*s.examples)) visit(e);
}

// Empty fields are kept, so an unmarked case still needs its last two tabs: "f\tcall\t1\t\t" gives
// the five fields the reader demands.
std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// An empty in-memory registry, as `corvex translate` opens without
// --registry: `@literal` evaluates on the engine's DuckDB, which copies the
// project's registry rows first.
Value runner_registry() {
  // Opened on the first call and then shared by all translations in the process.
  static const std::shared_ptr<registry::RegistryStore> store = registry::open_duckdb_registry(":memory:");
  return Value(store);
}

// Resets on both sides, so a translation neither sees context left by earlier code nor leaves its
// own behind, even when it throws.
struct FreshContext {
  FreshContext() {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
  ~FreshContext() { shared::reset_context_vars(); }
};

// The context is emptied first, then the registry set on it.
struct ContextScope : FreshContext {
  // As a member it is built after the base constructor has reset the context and destroyed before
  // the base destructor resets it again. Setting the store before the reset would lose it.
  shared::RegistryStoreScope store{runner_registry()};
};

struct Translated {
  std::string sql;
  std::string type;  // the inferred type of the result column
};

// `SELECT <text> AS result` through the request entry, as `corvex
// translate` asks for it.
Translated translate(const std::string &text) {
  // Must stay alive until the request has been answered, since the registry store and the user
  // context are set only within this scope.
  ContextScope scope;
  orchestrator::RequestArgs args;
  args.query = "SELECT " + text + " AS result";
  args.language = shared::LanguageEnum::DUCKDB;
  args.reference = "default";
  const Value response = orchestrator::query_tw_helper(args);
  const auto texts = orchestrator::response_sql_texts(response);
  // Anything but one text leaves no single result to compare. The exception carries no code, so
  // run_example reports it as a failed translation, not as a refusal.
  if (texts.size() != 1) throw std::runtime_error(std::to_string(texts.size()) + " SQL texts in the response");
  Translated out{texts[0], ""};
  const Value &ns = response.as_map().at("data").as_map().at("default");
  // The type is taken only from a single output column given as a two-item list whose second item
  // is a string. In other shapes it stays empty, and run_example then skips the type check.
  if (const Value *outputs = ns.as_map().find("query_outputs"); outputs && outputs->is_list() &&
                                                                  outputs->as_list().size() == 1) {
    const Value &column = outputs->as_list()[0];
    if (column.is_list() && column.as_list().size() == 2 && column.as_list()[1].is_string())
      out.type = column.as_list()[1].as_string();
  }
  return out;
}

// Whether an inferred type text is of the family a DataTypeEnum member
// names: "DECIMAL(3, 1)" is a DECIMAL, "ARRAY<BIGINT>" an ARRAYBIGINT.
bool type_matches(const std::string &inferred, shared::DataTypeEnum expected) {
  const std::string name(shared::enum_name(expected));
  auto family = [](const std::string &t) {
    // Without a delimiter the whole text is the family: "BIGINT" stays "BIGINT", while "DECIMAL(3,
    // 1)" is cut at the parenthesis.
    std::string base = t.substr(0, t.find_first_of("(< "));
    return base;
  };
  if (name.starts_with("ARRAY") && inferred.starts_with("ARRAY<")) {
    // Drops the 6 characters of "ARRAY<" and the closing '>': "ARRAY<BIGINT>" has 13 characters,
    // so 6 are taken from position 6, giving "BIGINT".
    const std::string element = inferred.substr(6, inferred.size() - 7);
    const std::string expected_element = name.substr(5);
    // A plain ARRAY says nothing about its elements, so it accepts an array of anything.
    if (expected_element.empty()) return true;
    // For nested arrays only the nesting is compared; the innermost element type is not checked.
    if (expected_element.starts_with("ARRAY")) return element.starts_with("ARRAY<");
    return family(element) == expected_element;
  }
  return family(inferred) == name;
}

// Needed before the SQL is placed in parentheses as a subquery, where a closing semicolon would be
// a syntax error.
std::string strip_semicolon(std::string sql) {
  while (!sql.empty() && (sql.back() == ';' || sql.back() == ' ' || sql.back() == '\n')) sql.pop_back();
  return sql;
}

// Leaves `code` untouched when it returns false, so an outcome that is not a refusal keeps an
// empty code.
bool is_coded(const std::exception &e, std::string &code) {
  if (const auto *c = dynamic_cast<const shared::CodedException *>(&e)) {
    code = c->code();
    return true;
  }
  return false;
}

// The year is that of the system clock in UTC, not in the local time zone, which matters around
// New Year.
int this_year() {
  const auto now = std::chrono::system_clock::now();
  const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(now)};
  return static_cast<int>(ymd.year());
}

}  // namespace

const char *outcome_kind_name(ExampleOutcome::Kind kind) {
  switch (kind) {
    case ExampleOutcome::Kind::Pass: return "pass";
    case ExampleOutcome::Kind::Refused: return "refused";
    case ExampleOutcome::Kind::TranslationFailed: return "translation failed";
    case ExampleOutcome::Kind::DbError: return "db_error";
    case ExampleOutcome::Kind::Mismatch: return "mismatch";
    case ExampleOutcome::Kind::ExpectedFailed: return "expected value failed";
  }
  return "?";
}

// Lists the examples in the order of the catalogue walk, then adds those the walk did not visit,
// tagged as unlisted. Both passes share `seen`, so each pair of registry key and call appears
// once, with the origin of the pass that found it first.
std::vector<RunnerExample> documented_examples() {
  const auto &registry = dm::get_global_function_registry();
  // Examples are owned by their declarations: the walk's records lead back
  // to the registry key (SHOW names operators by their display name).
  std::unordered_map<const dm::Example *, std::string> key_of;
  // The map is keyed by address, so the items must be taken by reference from the registry itself;
  // a copy would have an address the walk never yields.
  auto index = [&](const std::string &key, const auto &config) {
    if (config.examples)
      for (const auto &item : *config.examples)
        if (const auto *e = std::get_if<dm::Example>(&item)) key_of.emplace(e, key);
    if (config.doc)
      for (const auto &s : config.doc->signatures)
        if (s.examples)
          for (const auto &item : *s.examples)
            if (const auto *e = std::get_if<dm::Example>(&item)) key_of.emplace(e, key);
  };
  for (const auto &[name, f] : registry.get_all_functions()) index(name, *f);
  for (const auto &[name, o] : registry.operators()) index(name, *o);

  std::set<Key> seen;
  std::vector<RunnerExample> out;
  actions::walk_catalogue_examples([&](const actions::CatalogueExample &item) {
    auto found = key_of.find(item.example);
    // A record whose address is not in the index falls back to the name given by the walk.
    const std::string &key = found == key_of.end() ? item.name : found->second;
    if (seen.insert({key, item.example->call}).second)
      out.push_back(from_example(key, *item.example, RunnerExample::Origin::Catalogue));
  });
  auto rest = [&](const std::string &key, const auto &config) {
    each_example(config, [&](const dm::Example &e) {
      if (seen.insert({key, e.call}).second) out.push_back(from_example(key, e, RunnerExample::Origin::Unlisted));
    });
  };
  for (const auto &[name, f] : registry.get_all_functions()) rest(name, *f);
  for (const auto &[name, o] : registry.operators()) rest(name, *o);
  return out;
}

std::vector<RunnerExample> read_function_cases(const std::string &folder) {
  std::vector<RunnerExample> out;
  // A missing folder means no cases, not an error.
  if (!std::filesystem::exists(folder)) return out;
  std::vector<std::filesystem::path> files;
  for (const auto &e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".tsv") files.push_back(e.path());
  // Directory iteration has no defined order; sorting keeps the order of cases the same from run
  // to run.
  std::sort(files.begin(), files.end());
  for (const auto &file : files) {
    std::ifstream in(file);
    std::string line;
    // Restarts for each file, so every case file needs its own header line and messages give the
    // line within that file.
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto bad = [&](const std::string &why) {
        throw std::invalid_argument(file.string() + ":" + std::to_string(number) + ": " + why);
      };
      if (number == 1) {
        if (line != "function\tcall\texpected\tmark\treason") bad("the header is \"function call expected mark reason\"");
        continue;
      }
      if (line.empty() || line[0] == '#') continue;
      auto f = split_tabs(line);
      if (f.size() != 5) bad("a case has five tab-separated fields");
      if (f[0].empty() || f[1].empty() || f[2].empty()) bad("a case names its function, its call and its expected value");
      if (!f[3].empty()) {
        // The same mark kinds as the marks file.
        const std::string kind = mark_kind(f[3]);
        static const std::set<std::string> kinds = {"pending", "refused", "db_error", "current_year", "docs_vs_duckdb"};
        if (!kinds.contains(kind)) bad("unknown mark " + f[3]);
        if (f[4].empty()) bad("a marked case says why");
      }
      // The expected value goes into `cvx`, where a documented example holds its value, so
      // run_example treats both alike. `out` is left at its default.
      RunnerExample e;
      e.function = f[0];
      e.call = f[1];
      e.cvx = f[2];
      e.origin = RunnerExample::Origin::TestCase;
      e.case_mark = f[3];
      e.case_reason = f[4];
      out.push_back(std::move(e));
    }
  }
  return out;
}

// Stops at the first stage that fails: translation, query, shape, type, then value. With
// `expected_literal` the result is compared with that literal instead of the documented value, and
// the type and display text checks are left out.
ExampleOutcome run_example(const RunnerExample &example, db::Connection &connection,
                           const std::optional<std::string> &expected_literal) {
  ExampleOutcome o;
  Translated call;
  try {
    call = translate(example.call);
  } catch (const std::exception &e) {
    // A coded exception is the engine refusing the call, and its code is kept for a "refused" mark
    // to match. Other exceptions count as a failed translation.
    o.kind = is_coded(e, o.code) ? ExampleOutcome::Kind::Refused : ExampleOutcome::Kind::TranslationFailed;
    o.detail = orchestrator::caught_error_text(e);
    return o;
  }
  o.sql = call.sql;
  // When the documented value is the call itself, evaluating it would compare the call with itself
  // and prove nothing, so the documented display text is compared instead.
  const bool text_compare = !expected_literal && example.cvx == example.call;
  db::QueryResult actual;
  try {
    // The cast makes DuckDB produce the display text itself, so the comparison does not depend on
    // how the client would print the value.
    actual = connection.query(text_compare ? "SELECT CAST(result AS VARCHAR) AS result FROM (" + strip_semicolon(call.sql) + ")"
                                           : call.sql);
  } catch (const db::DatabaseError &e) {
    o.kind = ExampleOutcome::Kind::DbError;
    o.detail = e.what();
    return o;
  }
  if (actual.rows.size() != 1 || actual.rows[0].size() != 1) {
    o.kind = ExampleOutcome::Kind::Mismatch;
    o.detail = std::to_string(actual.rows.size()) + " rows where one value was expected";
    return o;
  }
  // Stored before the type and value checks, because check_mark reads the value for "current_year"
  // even when the outcome is a mismatch.
  o.value = actual.rows[0][0];
  if (!expected_literal && example.out.type && !call.type.empty() && !type_matches(call.type, *example.out.type)) {
    o.kind = ExampleOutcome::Kind::Mismatch;
    o.detail = "inferred type " + call.type + ", documented " + std::string(shared::enum_name(*example.out.type));
    return o;
  }
  if (text_compare) {
    const std::string text = o.value.is_null() ? "NULL" : o.value.is_string() ? o.value.as_string() : shared::py_repr(o.value);
    if (text != example.out.text) {
      o.kind = ExampleOutcome::Kind::Mismatch;
      o.detail = "DuckDB shows " + text + ", documented " + example.out.text;
    }
    return o;
  }
  Translated expected;
  db::QueryResult wanted;
  const std::string &literal = expected_literal ? *expected_literal : example.cvx;
  try {
    // The expected value takes the same road as the call, through translation and the same
    // connection, so the two results are compared as database values and not as source text.
    expected = translate(literal);
    wanted = connection.query(expected.sql);
  } catch (const std::exception &e) {
    // Kept apart from a mismatch: here the call itself gave a value, and it is the expected side
    // that could not be evaluated.
    o.kind = ExampleOutcome::Kind::ExpectedFailed;
    o.detail = "the expected value " + literal + " failed: " + orchestrator::caught_error_text(e);
    return o;
  }
  if (wanted.rows.size() != 1 || wanted.rows[0].size() != 1) {
    o.kind = ExampleOutcome::Kind::ExpectedFailed;
    o.detail = "the expected value gave " + std::to_string(wanted.rows.size()) + " rows";
    return o;
  }
  // compare_values returns a description of the difference, or nothing when the values agree
  // within the documented precision.
  if (auto d = compare_values(o.value, wanted.rows[0][0], example.out.precision)) {
    o.kind = ExampleOutcome::Kind::Mismatch;
    o.detail = *d;
  }
  return o;
}

// Returns nothing when the outcome is what the mark, or its absence, calls for, and otherwise the
// failure message. A mark is an assertion, not an excuse: an example marked as refused that now
// passes is a failure.
std::optional<std::string> check_mark(const ExampleOutcome &outcome, const std::string &mark, int current_year) {
  using K = ExampleOutcome::Kind;
  auto seen = [&] {
    std::string s = outcome_kind_name(outcome.kind);
    if (!outcome.code.empty()) s += " " + outcome.code;
    if (!outcome.detail.empty()) s += ": " + outcome.detail;
    return s;
  };
  if (mark.empty()) {
    if (outcome.kind == K::Pass) return std::nullopt;
    return seen();
  }
  const std::string kind = mark_kind(mark);
  // Skips the kind and its colon: "refused:SOME-CODE" has a kind of 7 characters, so the text
  // starts at position 8.
  const std::string text = mark.size() > kind.size() ? mark.substr(kind.size() + 1) : "";
  if (kind == "pending") {
    // Any other outcome is accepted for a pending mark; failing on a pass keeps stale marks from
    // staying in the file.
    if (outcome.kind == K::Pass) return std::string("marked pending but passes: remove the mark");
    return std::nullopt;
  }
  if (kind == "refused") {
    if (outcome.kind == K::Refused && outcome.code == text) return std::nullopt;
    return "marked " + mark + ", got " + seen();
  }
  if (kind == "db_error") {
    // Only the start of the message has to match, so the mark can leave out the parts that vary.
    if (outcome.kind == K::DbError && outcome.detail.starts_with(text)) return std::nullopt;
    return "marked " + mark + ", got " + seen();
  }
  if (kind == "current_year") {
    // A mismatch is expected here, since the documented year grows old. If the documentation says
    // 2020 and the run is in 2030, run_example reports a mismatch, but the value 2030 equals the
    // current year and the mark holds.
    if (outcome.kind != K::Pass && outcome.kind != K::Mismatch) return "marked current_year, got " + seen();
    if (!outcome.value.is_null() &&
        !compare_values(outcome.value, Value(static_cast<int64_t>(current_year)), std::nullopt))
      return std::nullopt;
    return "marked current_year (" + std::to_string(current_year) + "), got " + shared::py_repr(outcome.value);
  }
  if (kind == "docs_vs_duckdb") {
    // The caller ran the example against the mark's literal.
    if (outcome.kind == K::Pass) return std::nullopt;
    return "marked " + mark + ", got " + seen();
  }
  return "unknown mark " + mark;
}

// Marks that name no example or repeat one go into `problems` and do not add to `failed`, so a
// caller has to look at both. The entries point into `examples`, which must outlive the result.
RunnerResult run_examples(const std::vector<RunnerExample> &examples, const std::vector<ExampleMark> &marks) {
  RunnerResult result;
  std::map<Key, const ExampleMark *> mark_of;
  std::set<Key> known;
  // Test cases carry their mark in their own file, so the marks file cannot name them.
  for (const auto &e : examples)
    if (e.origin != RunnerExample::Origin::TestCase) known.insert({e.function, e.call});
  for (const auto &m : marks) {
    if (!known.contains({m.function, m.call})) {
      result.problems.push_back("line " + std::to_string(m.line) + ": the mark names " + m.function + " " + m.call +
                                ", which is no registered example");
      continue;
    }
    // The first mark stays in force; a repeated one is only reported.
    if (!mark_of.emplace(Key{m.function, m.call}, &m).second)
      result.problems.push_back("line " + std::to_string(m.line) + ": " + m.function + " " + m.call + " is marked twice");
  }
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  // Read once, so all "current_year" marks of a run are judged against the same year.
  const int year = this_year();
  result.entries.reserve(examples.size());
  for (const auto &e : examples) {
    RunnerResult::Entry entry{&e, e.case_mark, {}, std::nullopt};
    if (e.origin != RunnerExample::Origin::TestCase)
      if (auto m = mark_of.find({e.function, e.call}); m != mark_of.end()) entry.mark = m->second->mark;
    std::optional<std::string> literal;
    // Cuts off the prefix with its colon: "docs_vs_duckdb:42" gives the literal "42", which
    // replaces the documented value in the run below.
    if (mark_kind(entry.mark) == "docs_vs_duckdb") literal = entry.mark.substr(std::string("docs_vs_duckdb:").size());
    entry.outcome = run_example(e, connection, literal);
    entry.failure = check_mark(entry.outcome, entry.mark, year);
    if (!entry.mark.empty()) ++result.per_mark[mark_kind(entry.mark)];
    if (entry.failure) ++result.failed;
    else ++result.passed;
    result.entries.push_back(std::move(entry));
  }
  return result;
}

// Gives for example "10 passed, 1 failed (marked: pending 2, refused 1)". Marked examples are also
// part of the passed and failed counts, so the figures in parentheses are not to be added to them.
std::string RunnerResult::summary() const {
  std::string out = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
  std::string per;
  for (const auto &[kind, count] : per_mark) per += (per.empty() ? "" : ", ") + kind + " " + std::to_string(count);
  if (!per.empty()) out += " (marked: " + per + ")";
  return out;
}

std::string RunnerResult::per_function_report() const {
  std::string out;
  std::string current;
  for (const auto &entry : entries) {
    const RunnerExample &e = *entry.example;
    // A heading is written whenever the function changes from one entry to the next. Entries are
    // not sorted here, so a function whose examples are not adjacent gets more than one heading.
    if (e.function != current) {
      current = e.function;
      out += "\n" + current + "\n";
    }
    std::string line = "  ";
    line += entry.failure ? "FAIL " : "ok   ";
    line += e.call;
    if (e.origin == RunnerExample::Origin::TestCase) line += "  [test case]";
    if (e.origin == RunnerExample::Origin::Unlisted) line += "  [not listed by SHOW]";
    if (!e.restrictions.empty()) {
      std::string r;
      for (auto x : e.restrictions) r += (r.empty() ? "" : ",") + std::string(shared::enum_name(x));
      line += "  restrictions " + r;
    }
    if (!entry.mark.empty()) line += "  mark " + entry.mark;
    // A failure message already names the outcome. For an accepted entry that did not pass, the
    // outcome is added in parentheses, so an "ok" line still shows that its mark accounts for a
    // refusal, an error or a mismatch.
    if (entry.failure) line += "\n       " + *entry.failure;
    else if (entry.outcome.kind != ExampleOutcome::Kind::Pass)
      line += "  (" + std::string(outcome_kind_name(entry.outcome.kind)) +
              (entry.outcome.code.empty() ? "" : " " + entry.outcome.code) + ")";
    out += line + "\n";
  }
  return summary() + "\n" + out;
}

}  // namespace tarnwick::translator::functions::testing
