// The kept plans and the fingerprint that tells when one still holds.
#include "components/translator/dag/plan_memo.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "datamodel/expr_and_features/lent_walks.h"
#include "datamodel/functions/registry.h"
#include "shared/text_helpers.h"

namespace tarnwick::translator::dag {

namespace {

using datamodel::Expr;
using datamodel::Feature;
using datamodel::LocalFeatures;
using shared::Value;

// Two independent 64-bit lanes over the same words.
struct Mixer {
  uint64_t a = 0x9E3779B97F4A7C15ULL;
  uint64_t b = 0xC2B2AE3D27D4EB4FULL;

  void word(uint64_t x) {
    a = (a ^ x) * 0x100000001B3ULL;
    a ^= a >> 29;
    b += x * 0x9E3779B97F4A7C15ULL;
    b = ((b << 31) | (b >> 33)) * 0xBF58476D1CE4E5B9ULL;
  }
  // Eight bytes at a time, the tail zero-padded; the length after.
  void text(std::string_view s) {
    shared::for_each_text_word(s, [this](uint64_t w) { word(w); });
    word(s.size());
  }
  void pointer(const void *p) { word(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
  void names(const std::vector<std::string> &list) {
    word(list.size());
    for (const auto &n : list) text(n);
  }
};

// Containers of a host value are known by identity and size: planning
// reads none of them, and a replaced one is seen.
void mix_container(Mixer &m, const Value &v) {
  m.word(static_cast<uint64_t>(v.kind()));
  if (v.is_list()) {
    m.pointer(&v.as_list());
    m.word(v.as_list().size());
  } else if (v.is_map()) {
    m.pointer(&v.as_map());
    m.word(v.as_map().size());
  }
}

// The features a walk met, by address: open addressing over a table kept
// at most half full, without a node per feature.
class SeenFeatures {
 public:
  explicit SeenFeatures(size_t expected) {
    size_t n = 16;
    while (n < 2 * expected) n *= 2;
    table_.assign(n, nullptr);
  }
  // True when `f` was not met before.
  bool insert(const Feature *f) {
    if (2 * (count_ + 1) > table_.size()) grow();
    return place(f);
  }

 private:
  bool place(const Feature *f) {
    const size_t mask = table_.size() - 1;
    size_t i = (static_cast<size_t>(reinterpret_cast<uintptr_t>(f)) >> 4) * 0x9E3779B97F4A7C15ULL >> 7 & mask;
    for (;; i = (i + 1) & mask) {
      if (table_[i] == f) return false;
      if (!table_[i]) {
        table_[i] = f;
        ++count_;
        return true;
      }
    }
  }
  void grow() {
    std::vector<const Feature *> old(table_.size() * 2, nullptr);
    old.swap(table_);
    count_ = 0;
    for (const Feature *f : old)
      if (f) place(f);
  }

  std::vector<const Feature *> table_;
  size_t count_ = 0;
};

class FingerprintWalk {
 public:
  FingerprintWalk(Mixer &m, const LocalFeatures &set, size_t expected) : m_(m), set_(set), seen_(expected) {
    features_.reserve(expected);
  }

  // A record the set borrows is not changed while the set lives (see
  // LocalFeatures::share): its identity tells all, without its contents.
  void feature(const Feature *f) {
    if (!f) {
      m_.word(0);
      return;
    }
    m_.pointer(f);
    if (set_.is_borrowed(f)) return;
    if (seen_.insert(f)) features_.push_back(f);
  }

  // Every feature met, and every expression of each, until none is left.
  void run() {
    for (; next_ < features_.size(); ++next_) {
      const Feature &f = *features_[next_];
      ++objects_;
      m_.pointer(&f);
      m_.text(f.name);
      m_.text(f.function);
      m_.pointer(f.feature_type.get());
      m_.word(f.signature.has_value());
      if (f.signature) m_.text(*f.signature);
      mix_container(m_, f.restrictions);
      mix_container(m_, f.properties);
      mix_container(m_, f.computed_properties);
      m_.word(f.params.size());
      for (const auto &[param, e] : f.params) {
        m_.text(param);
        expression(e.get());
      }
      m_.word(f.unnamed_dependencies.size());
      for (const auto &[name, dep] : f.unnamed_dependencies) {
        m_.text(name);
        feature(dep.get());
      }
    }
  }

  size_t objects() const { return objects_; }

 private:
  void expression(const Expr *root) {
    stack_.clear();
    stack_.push_back(root);
    while (!stack_.empty()) {
      const Expr *e = stack_.back();
      stack_.pop_back();
      m_.pointer(e);
      if (!e) continue;
      ++objects_;
      m_.word(static_cast<uint64_t>(e->kind));
      m_.pointer(e->type.get());
      if (e->is_identifier()) {
        m_.text(static_cast<const datamodel::IdentifierExpr &>(*e).value);
      } else if (e->is_literal()) {
        literal(static_cast<const datamodel::LiteralExpr &>(*e).value);
      } else if (e->is_array() || e->is_row()) {
        const auto &items = static_cast<const datamodel::ArrayExpr &>(*e).value;
        m_.word(items.size());
        for (const auto &item : items) stack_.push_back(item.get());
      }
    }
  }

  void literal(const Value &v) {
    m_.word(static_cast<uint64_t>(v.kind()));
    switch (v.kind()) {
      case Value::Kind::Bool: m_.word(v.as_bool()); break;
      case Value::Kind::Int: m_.word(static_cast<uint64_t>(v.as_int())); break;
      case Value::Kind::Float: {
        const double d = v.as_float();
        uint64_t bits = 0;
        static_assert(sizeof(bits) == sizeof(d));
        std::memcpy(&bits, &d, sizeof(d));
        m_.word(bits);
        break;
      }
      case Value::Kind::String: m_.text(v.as_string()); break;
      case Value::Kind::Object: {
        const auto &object = v.as_object();
        m_.pointer(object.get());
        if (auto f = v.object_as<Feature>()) feature(f.get());
        break;
      }
      default: mix_container(m_, v); break;
    }
  }

  Mixer &m_;
  const LocalFeatures &set_;
  SeenFeatures seen_;
  std::vector<const Feature *> features_;
  size_t next_ = 0;
  std::vector<const Expr *> stack_;
  size_t objects_ = 0;
};

struct KeptPlan {
  std::weak_ptr<const shared::HostObject> owner;
  const LocalFeatures *set = nullptr;
  PlanFingerprint fingerprint;
  std::shared_ptr<const ComputeFeaturesPerLayerOutput> plan;
  KeptAs as = KeptAs::kPrepared;
  bool whole = true;
};

// A few sets at a time: nested translations plan sets of their own between
// the two plannings of the outer one.
constexpr size_t kKeptPlans = 4;

std::vector<KeptPlan> &kept_plans() {
  thread_local std::vector<KeptPlan> plans;
  return plans;
}

void drop_expired(std::vector<KeptPlan> &plans) {
  std::erase_if(plans, [](const KeptPlan &k) { return k.owner.expired(); });
}

}  // namespace

namespace {

// The set's own fields, then each entry with what it leads to, one
// checkpoint per entry; `expected`, when given, stops the walk at the first
// checkpoint that differs from it (the answer is then not a match).
PlanFingerprint fingerprint_walk(const LocalFeatures &set, const PlanFingerprint *expected) {
  Mixer m;
  m.names(set.final_nodes);
  m.names(set.intermediary_nodes);
  m.names(set.isolated_features);
  m.names(set.options);
  const auto language = set.get_language();
  m.word(language ? static_cast<uint64_t>(*language) + 1 : 0);
  m.word(set.features.generation());
  // The request's own functions decide which calls read a function.
  const auto &functions = datamodel::get_local_function_registry();
  m.pointer(&functions);
  m.word(functions.functions().size());
  m.word(set.size());

  PlanFingerprint out;
  out.features = set.size();
  if (expected && expected->features != out.features) return out;
  // A set that reads the map it was shared with holds records lent to it
  // alone, under names that stay: the map's identity stands for them, and
  // no checkpoint is kept (a walk of entries keeps at least one, so the
  // two kinds never match).
  if (set.reads_lent_storage()) {
    m.word(0x5EA5EDULL);
    m.pointer(set.features.storage().get());
    out.a = m.a;
    out.b = m.b;
    return out;
  }
  const size_t expected_records = std::min<size_t>(set.size(), 64);
  out.checkpoints.reserve(set.size() + 1);
  out.checkpoints.push_back(m.a ^ m.b);
  FingerprintWalk walk(m, set, expected_records);
  for (const auto &[name, f] : set.items()) {
    const size_t i = out.checkpoints.size() - 1;
    if (expected && (i >= expected->checkpoints.size() || out.checkpoints[i] != expected->checkpoints[i])) return out;
    m.text(name);
    walk.feature(f.get());
    walk.run();
    out.checkpoints.push_back(m.a ^ (m.b << 1));
  }
  out.a = m.a;
  out.b = m.b;
  out.objects = walk.objects();
  return out;
}

}  // namespace

PlanFingerprint plan_fingerprint(const LocalFeatures &set) { return fingerprint_walk(set, nullptr); }

namespace {

// The bindings, and the other features that read the rows of a query or a
// table.
bool is_binding(std::string_view f) {
  if (f.empty() || f[0] != 'B') return false;
  return f == "BIND_SQL" || f == "BIND_SQL_OR" || f == "BIND_VALUES" || f == "BIND_COLUMNS";
}
bool reads_table_rows(std::string_view f) {
  if (f.empty() || f[0] != 'E') return is_binding(f);
  return f == "EXTERNAL_SQL_EXTRACT" || f == "EXTERNAL_VIEW_EXTRACT" || f == "EXTERNAL_SQL_QUERY" ||
         f == "EXTERNAL_VIEW_QUERY";
}

}  // namespace

bool plan_may_be_kept(const LocalFeatures &set) {
  // A map lent by the request's base answers once for every set reading it.
  if (auto known = std::static_pointer_cast<const bool>(
          datamodel::lent_walk_result(set, datamodel::LentWalk::kPlanMayBeKept)))
    return *known;
  // Every feature of the set is looked at: each test reads the function's
  // first letter before its name.
  const bool may = [&] {
    size_t table_readers = 0;
    for (const auto &[name, f] : set.items()) {
      if (!f) continue;
      const std::string &function = f->function;
      if (function.empty() || (function[0] != 'T' && function[0] != 'B' && function[0] != 'E')) continue;
      if (function == "TRANSFORM_L") return false;
      if (is_binding(function)) return false;
      if (reads_table_rows(function) && ++table_readers == 2) return false;
    }
    return true;
  }();
  if (set.reads_lent_storage())
    datamodel::note_lent_walk(set, datamodel::LentWalk::kPlanMayBeKept, 0, std::make_shared<const bool>(may));
  return may;
}

std::shared_ptr<const ComputeFeaturesPerLayerOutput> kept_plan(const LocalFeatures &set, KeptAs as,
                                                               bool whole_wanted) {
  auto &plans = kept_plans();
  drop_expired(plans);
  for (auto it = plans.begin(); it != plans.end(); ++it) {
    if (it->set != &set) continue;
    if (it->as != as) return nullptr;
    // A planning anew replaces a plan short of what is wanted.
    if ((it->whole || !whole_wanted) && it->owner.lock().get() == &set &&
        fingerprint_walk(set, &it->fingerprint) == it->fingerprint)
      return it->plan;
    plans.erase(it);
    return nullptr;
  }
  return nullptr;
}

void keep_plan(const LocalFeatures &set, std::shared_ptr<const ComputeFeaturesPerLayerOutput> plan, KeptAs as,
               bool whole) {
  std::shared_ptr<const shared::HostObject> owner = set.weak_from_this().lock();
  if (!owner || !plan || !plan_may_be_kept(set)) return;
  if (as == KeptAs::kFinalNodesAlone && (!set.intermediary_nodes.empty() || !set.isolated_features.empty())) return;
  auto &plans = kept_plans();
  drop_expired(plans);
  std::erase_if(plans, [&](const KeptPlan &k) { return k.set == &set; });
  if (plans.size() >= kKeptPlans) plans.erase(plans.begin());
  plans.push_back(KeptPlan{owner, &set, plan_fingerprint(set), std::move(plan), as, whole});
}

std::shared_ptr<const ComputeFeaturesPerLayerOutput> take_plan_of_final_nodes_alone(const LocalFeatures &set,
                                                                                    bool whole_wanted) {
  // The fingerprint holds the (empty) lists the plan was kept with.
  if (!set.intermediary_nodes.empty() || !set.isolated_features.empty()) return nullptr;
  auto plan = kept_plan(set, KeptAs::kFinalNodesAlone, whole_wanted);
  if (!plan) return nullptr;
  for (KeptPlan &k : kept_plans())
    if (k.set == &set) k.as = KeptAs::kPrepared;
  return plan;
}

void forget_kept_plans() { kept_plans().clear(); }

}  // namespace tarnwick::translator::dag
