// Cost of the function library: loading its declaration modules, and
// compiling and rendering every registered template over the render
// fixture's cases. The test-only module is measured beside the library so
// that the figures mean something while the library is still small.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "components/translator/functions/testing/fixture_module.h"
#include "components/translator/functions/testing/render_fixture.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"
#include "template/template.h"

namespace {

using namespace tarnwick;
namespace dm = tarnwick::datamodel;
namespace fx = tarnwick::translator::functions::testing;
namespace fs = std::filesystem;

const fs::path kExamples = fs::path(TW_BENCH_DATA_DIR) / ".." / "tests" / "function_examples";

// Registers `modules` into the process-wide registry, then removes what
// they registered (outside the timing) so that the next round can run.
void load_and_unload(benchmark::State &state, const std::vector<dm::DeclarationModuleEntry> &modules) {
  auto &registry = dm::get_global_function_registry();
  size_t records = 0;
  for (auto _ : state) {
    std::vector<std::string> before;
    for (const auto &[name, f] : registry.get_all_functions()) before.push_back(name);
    size_t operators_before = registry.operators().size();
    dm::DeclarationModuleLoader loader(modules);
    loader.load();
    state.PauseTiming();
    std::vector<std::string> added;
    size_t i = 0;
    for (const auto &[name, f] : registry.get_all_functions())
      if (i++ >= before.size()) added.push_back(name);
    i = 0;
    for (const auto &[name, o] : registry.operators())
      if (i++ >= operators_before) added.push_back(name);
    records = added.size();
    for (const auto &n : added) registry.remove(n);
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(records);
}

void BM_LoadFunctionLibrary(benchmark::State &state) { load_and_unload(state, dm::declaration_modules()); }
BENCHMARK(BM_LoadFunctionLibrary);

void BM_LoadTestModule(benchmark::State &state) {
  load_and_unload(state, {{"testing/fixture_module", &fx::register_fixture_functions}});
}
BENCHMARK(BM_LoadTestModule);

struct Loaded {
  std::vector<fx::FixtureCase> cases;
  std::vector<std::string> texts;
};

const Loaded &loaded() {
  static const Loaded l = [] {
    dm::load_function_library();
    fx::register_fixture_functions();
    Loaded out;
    std::vector<fs::path> files{kExamples / "testing" / "cases.json"};
    if (fs::exists(kExamples / "cases"))
      for (const auto &e : fs::directory_iterator(kExamples / "cases"))
        if (e.path().extension() == ".json") files.push_back(e.path());
    for (const auto &f : files)
      for (auto &c : fx::load_fixture_cases(f.string())) out.cases.push_back(std::move(c));
    for (const auto &[name, f] : dm::get_global_function_registry().get_all_functions())
      for (const auto &[language, entry] : f->templates)
        if (entry.kind == dm::TemplateEntry::Kind::Text && !entry.text.starts_with("[***")) out.texts.push_back(entry.text);
    return out;
  }();
  return l;
}

// Every registered template text compiled from scratch (no cache).
void BM_CompileAllTemplates(benchmark::State &state) {
  const Loaded &l = loaded();
  for (auto _ : state)
    for (const auto &t : l.texts) benchmark::DoNotOptimize(tmpl::compile_uncached(t));
  state.counters["templates"] = static_cast<double>(l.texts.size());
}
BENCHMARK(BM_CompileAllTemplates);

// Every fixture case in every dialect: lookup, cached compile, context and render.
void BM_RenderAllCases(benchmark::State &state) {
  const Loaded &l = loaded();
  for (auto _ : state)
    for (const auto &c : l.cases)
      for (auto language : fx::kLibraryDialects) benchmark::DoNotOptimize(c.render(language));
  state.counters["renders"] = static_cast<double>(l.cases.size() * std::size(fx::kLibraryDialects));
}
BENCHMARK(BM_RenderAllCases);

}  // namespace
