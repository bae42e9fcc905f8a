// Entry points of the engine: the compile cache, the global names and the
// top-level render.
#include "template/template.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "template/builtins.h"
#include "template/parser.h"
#include "template/renderer.h"

namespace tarnwick::tmpl {

namespace {

struct CompileCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const Template>> entries;
};

CompileCache &compile_cache() {
  static CompileCache cache;
  return cache;
}

struct Globals {
  std::mutex mutex;
  // Replaced, never changed in place, so a render keeps a stable snapshot.
  std::shared_ptr<const ValueMap> current = std::make_shared<const ValueMap>(builtin_globals());
  // Counts replacements: a thread keeps the snapshot it last read until
  // this moves, so that a render takes no lock.
  std::atomic<uint64_t> version{1};
};

Globals &globals() {
  static Globals g;
  return g;
}

}  // namespace

Template::Template(std::unique_ptr<const ParsedTemplate> parsed) : parsed_(std::move(parsed)) {}
Template::~Template() = default;

std::shared_ptr<const Template> compile_uncached(const std::string &source) {
  return std::make_shared<const Template>(std::make_unique<const ParsedTemplate>(parse_template(source)));
}

std::shared_ptr<const Template> compile(const std::string &source) {
  CompileCache &cache = compile_cache();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(source);
    if (it != cache.entries.end()) return it->second;
  }
  // Compiled outside the lock; when two threads race, the first entry stays.
  auto compiled = compile_uncached(source);
  std::lock_guard lock(cache.mutex);
  return cache.entries.emplace(source, std::move(compiled)).first->second;
}

size_t compile_cache_size() {
  CompileCache &cache = compile_cache();
  std::lock_guard lock(cache.mutex);
  return cache.entries.size();
}

void set_global(const std::string &name, shared::Value value) {
  Globals &g = globals();
  std::lock_guard lock(g.mutex);
  auto next = std::make_shared<ValueMap>(*g.current);
  next->set(name, std::move(value));
  g.current = std::move(next);
  g.version.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const ValueMap> globals_snapshot() {
  Globals &g = globals();
  struct Seen {
    uint64_t version = 0;
    std::shared_ptr<const ValueMap> map;
  };
  thread_local Seen seen;
  const uint64_t version = g.version.load(std::memory_order_acquire);
  if (seen.version != version) {
    std::lock_guard lock(g.mutex);
    seen.map = g.current;
    seen.version = g.version.load(std::memory_order_relaxed);
  }
  return seen.map;
}

namespace {

std::string render_in(const Template &t, RenderScope &scope) {
  auto root = std::make_shared<Frame>(nullptr, &scope);
  // Frames may outlive this call only through macros the host kept; those
  // hold the frame weakly, so dropping `root` here ends every frame.
  struct Release {
    std::shared_ptr<Frame> &root;
    ~Release() {
      root->vars.clear();
      root->scope = nullptr;
    }
  } release{root};
  std::string out;
  out.reserve(t.parsed().static_text_size + t.parsed().static_text_size / 2 + 32);
  render_nodes(t.parsed().body, *root, out);
  return out;
}

}  // namespace

std::string render(const Template &t, const shared::ValueMap &context) {
  DepthGuard depth(1);
  RenderScope scope{&context, globals_snapshot()};
  return render_in(t, scope);
}

std::string render(const Template &t, const ContextSource &context) {
  DepthGuard depth(1);
  RenderScope scope{nullptr, globals_snapshot(), &context};
  return render_in(t, scope);
}

std::string render_string(const std::string &source, const shared::ValueMap &context) {
  return render(*compile(source), context);
}

}  // namespace tarnwick::tmpl
