// The expression renderer and its render context.
#include "components/translator/query/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <forward_list>
#include <mutex>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/error_codes.h"
#include "components/translator/functions/corvex/array.h"
#include "components/translator/functions/sql/bind.h"
#include "components/translator/functions/sql/conversion.h"
#include "components/translator/query/context_functions.h"
#include "components/translator/query/declarations_stamp.h"
#include "components/translator/query/literal_display.h"
#include "components/translator/query/plan_stage.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel/types/definitions.h"
#include "shared/enum_base.h"
#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "template/ast.h"
#include "template/parser.h"

namespace tarnwick::translator::query {

using datamodel::Expr;
using shared::ApplicationException;
using shared::CallArgs;
using shared::ValueMap;

// The fixed-shape function texts (defined with their writer below).
struct DirectForm {
  enum class Kind {
    BinaryCast, Comparison, AggregateFilter, AggregateConditioned, ExtractPosition, Cast, RowCheckedCast, TableColumn,
    ArrayConstructor, BindColumns, Pieces
  };
  // Pieces: a text of plain text, prints of the few expressions below, the
  // test of an optional parameter and a loop over two lists side by side.
  struct Piece {
    enum class Kind {
      Text,              // the text as written
      Param,             // {{ jexpr(p('NAME')) }}
      Type,              // {{ gt(identifier) }}
      TypeName,          // {{ get_data_type_string(gt(identifier), language) }}
      ConstantTypeName,  // {{ get_data_type_string('NAME', language) }}
      IfGiven,           // {% if ne(p('NAME')) %}body{% else %}other{% endif %}
      ForPairs,          // {% for a, b in zip(gie(p('NAME')), gie(p('OTHER'))) %}body{% endfor %}
      Item,              // {{ jexpr(a) }} in the loop's body: `index` says which of the two
    };
    Kind kind;
    std::string text;  // Text: the text; the parameter (ForPairs: the first); ConstantTypeName: the type
    std::string other;  // ForPairs: the second parameter
    size_t index = 0;   // Item
    std::vector<Piece> body, other_body;
  };
  Kind kind;
  std::string left, op, right;  // BinaryCast; op for Comparison
  std::string head;             // the aggregates: the call up to its argument; the casts: the function
  bool count = false;           // AggregateFilter: an optional num_values argument follows expr
  bool make_array = false;      // ArrayConstructor: DataFusion's text (no element types read)
  std::vector<Piece> pieces;    // Pieces
  std::string spaced_op;        // " " + op + " ", as the texts write it
};

namespace {
std::shared_ptr<const DirectForm> direct_form_for(const shared::TemplateCompiled &compiled);
}  // namespace

FunctionTemplate FunctionTemplate::from_compiled(shared::TemplateCompiled t) {
  FunctionTemplate f;
  f.kind = Kind::Compiled;
  f.compiled = std::make_shared<const shared::TemplateCompiled>(std::move(t));
  f.direct = direct_form_for(*f.compiled);
  return f;
}
FunctionTemplate FunctionTemplate::from_text(std::string text) {
  FunctionTemplate f;
  f.kind = Kind::Text;
  f.text = std::move(text);
  return f;
}
FunctionTemplate FunctionTemplate::from_engine(std::shared_ptr<const tmpl::Template> t) {
  FunctionTemplate f;
  f.kind = Kind::Engine;
  f.engine = std::move(t);
  return f;
}
FunctionTemplate FunctionTemplate::from_other(std::string kind_repr) {
  FunctionTemplate f;
  f.kind = Kind::Other;
  f.other_kind = std::move(kind_repr);
  return f;
}

TemplateGetter matching_function_templates(LanguageEnum language) {
  using Getter = datamodel::CompiledTemplate (*)(std::string_view);
  static const std::pair<LanguageEnum, Getter> kTable[] = {
      {LanguageEnum::CORVEX, datamodel::get_function_template_corvex},
      {LanguageEnum::DUCKDB, datamodel::get_function_template_duckdb},
      {LanguageEnum::TRINO, datamodel::get_function_template_trino},
      {LanguageEnum::BIGQUERY, datamodel::get_function_template_bigquery},
      {LanguageEnum::DATAFUSION, datamodel::get_function_template_datafusion},
      {LanguageEnum::QUERYPLAN, datamodel::get_function_template_trino},
  };
  // The templates found, per getter and function, kept per thread under the
  // declarations in force: a query reads a few functions, and the next one
  // the same ones. A refusal (a function the dialect does not support) is
  // not kept: it is raised again at each look-up.
  struct Table {
    DeclarationsStamp stamp;
    std::unordered_map<std::string, FunctionTemplate> templates;
  };
  for (size_t i = 0; i < std::size(kTable); ++i)
    if (kTable[i].first == language)
      return [getter = kTable[i].second, i](const std::string &name) {
        thread_local Table tables[std::size(kTable)];
        Table &table = tables[i];
        if (const DeclarationsStamp now = declarations_in_force(); now != table.stamp) table = Table{now, {}};
        if (auto it = table.templates.find(name); it != table.templates.end()) return it->second;
        auto t = getter(name);
        FunctionTemplate out = t ? FunctionTemplate::from_compiled(std::move(*t)) : FunctionTemplate::none();
        table.templates.emplace(name, out);
        return out;
      };
  return nullptr;
}

namespace {

// Expansions active on this thread (each is one nested template render).
thread_local int t_expansion_depth = 0;

struct DepthGuard {
  DepthGuard() {
    if (t_expansion_depth >= kMaxExpansionDepth)
      throw ApplicationException(shared::codes::VALUE_TOO_DEEP,
                                 "feature expansion nested deeper than " + std::to_string(kMaxExpansionDepth) +
                                     " levels");
    ++t_expansion_depth;
  }
  ~DepthGuard() { --t_expansion_depth; }
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;
};

std::string kind_repr(const Value &v) { return "<class '" + shared::host_class_name(v) + "'>"; }

bool contains(const std::vector<std::string> *names, const std::string &name) {
  return names && std::find(names->begin(), names->end(), name) != names->end();
}

}  // namespace

namespace {

// A few entries that readers find without a lock: each slot is written
// once, under its owner's lock, before the count that publishes it. A
// query's renderer looks the same few entries up for every expansion.
template <class T, size_t N>
class PublishedSlots {
 public:
  template <class Match>
  const T *find(Match match) const {
    const size_t n = count_.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i)
      if (match(slots_[i])) return &slots_[i];
    return nullptr;
  }
  // Whether every slot is taken (read without the lock: once full, the
  // slots stay so).
  bool full() const { return count_.load(std::memory_order_acquire) == N; }
  // Under the owner's lock; null when the slots are full.
  const T *add(T value) {
    const size_t n = count_.load(std::memory_order_relaxed);
    if (n == N) return nullptr;
    slots_[n] = std::move(value);
    count_.store(n + 1, std::memory_order_release);
    return &slots_[n];
  }

 private:
  std::array<T, N> slots_{};
  std::atomic<size_t> count_{0};
};

}  // namespace

class Renderer::ExplicitNodes {
 public:
  ExplicitNodes(std::shared_ptr<const std::vector<std::string>> names, std::shared_ptr<const ExplicitNodes> outer)
      : names_(std::move(names)), outer_(std::move(outer)) {}
  bool contains(const std::string &name) const {
    for (const ExplicitNodes *level = this; level; level = level->outer_.get())
      if (level->holds(name)) return true;
    return false;
  }
  // Whether the nodes are those of `names` alone.
  bool are(const std::vector<std::string> *names) const { return !outer_ && names_.get() == names; }

 private:
  static constexpr size_t kIndexThreshold = 16;
  // A long list is indexed when first asked about (a query whose plan
  // index answers for its nodes never asks).
  bool holds(const std::string &name) const {
    if (!names_) return false;
    if (names_->size() <= kIndexThreshold) return query::contains(names_.get(), name);
    std::call_once(indexed_, [this] {
      index_.reserve(names_->size());
      for (const auto &n : *names_) index_.insert(n);
    });
    return index_.contains(name);
  }
  std::shared_ptr<const std::vector<std::string>> names_;
  mutable std::once_flag indexed_;
  mutable std::unordered_set<std::string_view> index_;
  std::shared_ptr<const ExplicitNodes> outer_;
};

struct Renderer::Memo {
  std::mutex mutex;
  // The templates the getter gave, by function (a refusal is not kept: it
  // is raised again at each look-up): the first ones are found through
  // `first_templates`, without the lock, the others through
  // `more_templates`. Most queries read a few functions, which then cost no
  // table.
  struct Kept {
    Kept(const std::string &function, FunctionTemplate &&tpl) : function(function), tpl(std::move(tpl)) {}
    std::string function;
    FunctionTemplate tpl;
  };
  std::forward_list<Kept> templates;
  std::unordered_map<std::string_view, const FunctionTemplate *> more_templates;
  // Scalar type names as a language writes them (map_scalar_name): a query
  // writes a handful of types thousands of times.
  struct ScalarText {
    LanguageEnum language;
    bool twice = false;  // the text of the text (see type_name_text)
    std::string name, text;
  };
  using ScalarSlots = PublishedSlots<ScalarText, 16>;
  // Made with the first type a query writes (many write none), so that the
  // memo itself stays a small allocation.
  std::atomic<const ScalarSlots *> scalar_slots{nullptr};
  std::unique_ptr<ScalarSlots> scalar_slots_held;
  template <class Match>
  const ScalarText *find_scalar(Match match) const {
    const ScalarSlots *slots = scalar_slots.load(std::memory_order_acquire);
    return slots ? slots->find(match) : nullptr;
  }
  // Under the lock.
  const ScalarText *add_scalar(ScalarText t) {
    if (!scalar_slots_held) {
      scalar_slots_held = std::make_unique<ScalarSlots>();
      scalar_slots.store(scalar_slots_held.get(), std::memory_order_release);
    }
    return scalar_slots_held->add(std::move(t));
  }
  // The first templates found, read without the lock.
  struct Found {
    const std::string *function = nullptr;  // held by `templates`
    const FunctionTemplate *tpl = nullptr;
  };
  PublishedSlots<Found, 32> first_templates;

  // map_scalar_name(name, language).
  const std::string &scalar_text(const std::string &name, LanguageEnum language) {
    const auto match = [&](const ScalarText &t) { return t.language == language && !t.twice && t.name == name; };
    if (const ScalarText *t = find_scalar(match)) return t->text;
    std::lock_guard lock(mutex);
    if (const ScalarText *t = find_scalar(match)) return t->text;
    if (const ScalarText *t =
            add_scalar(ScalarText{language, false, name, datamodel::map_scalar_name(name, language)}))
      return t->text;
    // More types than slots: written without being kept.
    thread_local std::string overflow;
    overflow = datamodel::map_scalar_name(name, language);
    return overflow;
  }

  // get_data_type_string of a scalar's text (map_scalar_name twice), as the
  // arithmetic texts write their result type.
  const std::string &type_name_text(const std::string &name, LanguageEnum language) {
    const auto match = [&](const ScalarText &t) { return t.language == language && t.twice && t.name == name; };
    if (const ScalarText *t = find_scalar(match)) return t->text;
    std::string text = scalar_text(scalar_text(name, language), language);
    std::lock_guard lock(mutex);
    if (const ScalarText *t = find_scalar(match)) return t->text;
    if (const ScalarText *t = add_scalar(ScalarText{language, true, name, text})) return t->text;
    thread_local std::string overflow;
    overflow = std::move(text);
    return overflow;
  }

 private:
  // Whether a slot holds the template of `function`.
  static auto same_function(const std::string &function) {
    return [&function](const Found &f) {
      return f.function->size() == function.size() &&
             (function.empty() || f.function->front() == function.front()) && *f.function == function;
    };
  }
  // Under the lock.
  const FunctionTemplate *kept_template(const std::string &function) const {
    if (const Found *f = first_templates.find(same_function(function))) return f->tpl;
    const auto it = more_templates.find(function);
    return it == more_templates.end() ? nullptr : it->second;
  }

 public:
  // Null when the template is not kept, or is being kept by another
  // thread: keep_template then answers the one kept first.
  const FunctionTemplate *find_template(const std::string &function) {
    if (const Found *f = first_templates.find(same_function(function))) return f->tpl;
    // Templates are kept past the slots only once the slots are full.
    if (!first_templates.full()) return nullptr;
    std::lock_guard lock(mutex);
    return kept_template(function);
  }
  const FunctionTemplate *keep_template(const std::string &function, FunctionTemplate &&tpl) {
    std::lock_guard lock(mutex);
    if (const FunctionTemplate *kept = kept_template(function)) return kept;
    Kept &kept = templates.emplace_front(function, std::move(tpl));
    if (!first_templates.add(Found{&kept.function, &kept.tpl})) more_templates.emplace(kept.function, &kept.tpl);
    return &kept.tpl;
  }
};

namespace {

std::vector<std::string> name_list(const Value &v, const char *what) {
  std::vector<std::string> out;
  if (v.is_null()) return out;
  if (!v.is_list()) throw shared::TypeError(std::string(what) + " must be a list, not " + shared::py_repr(v));
  for (const Value &item : v.as_list()) {
    const std::string *s = item.string_like();
    if (!s) throw shared::TypeError(std::string(what) + " must hold names, not " + shared::py_repr(item));
    out.push_back(*s);
  }
  return out;
}

std::string call_wrapper(const Value &wrapper, const std::string &text) {
  CallArgs args;
  args.positional.push_back(Value(text));
  Value r = wrapper.as_object()->call(args);
  if (!r.is_string()) throw shared::TypeError("identifier_wrapper must return str, not " + shared::py_repr(r));
  return r.as_string();
}

bool is_callable_value(const Value &v) { return v.is_object() && v.as_object() && v.as_object()->is_callable(); }

// Whether two identifier wrappers are known to be one: both none, or the
// same object.
bool same_wrapper(const Value &a, const Value &b) {
  if (a.is_null()) return b.is_null();
  return a.is_object() && b.is_object() && a.as_object() == b.as_object();
}

// try_jexpr bound to a nested renderer, a layer and the explicit-node flag.
class TryJexpr final : public shared::HostObject {
 public:
  TryJexpr(RendererPtr jexpr, int64_t layer, bool check) : jexpr_(std::move(jexpr)), layer_(layer), check_(check) {}
  std::string type_name() const override { return "function"; }
  std::string str() const override { return "<function _try_jexpr>"; }
  bool is_callable() const override { return true; }
  Value call(const CallArgs &a) const override {
    auto args = bind_call_args(a, {"param"}, 1, "_try_jexpr");
    return Value(try_jexpr(*args[0], *jexpr_, layer_, check_));
  }

 private:
  RendererPtr jexpr_;
  int64_t layer_;
  bool check_;
};

class LanguageEnumObject final : public shared::HostObject {
 public:
  std::string type_name() const override { return "EnumType"; }
  std::string str() const override { return "<enum 'LanguageEnum'>"; }
  std::optional<Value> get_attr(std::string_view name) const override {
    if (auto e = shared::enum_find<LanguageEnum>(std::string(name))) return shared::enum_value(*e);
    return std::nullopt;
  }
};

// Per-language context entries that bind nothing but the language.
struct LanguageEntries {
  Value wi, ks, qtwh, language;
};
const LanguageEntries &language_entries(LanguageEnum language) {
  static const std::vector<LanguageEntries> kTable = [] {
    std::vector<LanguageEntries> t;
    for (LanguageEnum l : shared::enum_members<LanguageEnum>())
      t.push_back({datamodel::wi_sql_callable(l), get_bind_keys_query_factory(l), query_tw_helper_factory(l, false),
                   shared::enum_value(l)});
    return t;
  }();
  return kTable[static_cast<size_t>(language)];
}

// The render values of one expansion. A template reads a few of them (most
// read jexpr, p, gt and identifier): each is made when first asked for.
class ExpansionContext final : public tmpl::ContextSource {
 public:
  ExpansionContext(const std::string &identifier, const std::string &function, const datamodel::FeaturePtr &feature,
                   LanguageEnum language, const datamodel::LocalFeaturesPtr &set_lf,
                   const datamodel::LocalFeaturesPtr &template_lf, RendererPtr nested, int64_t layer, bool check)
      : identifier_(identifier), function_(function), feature_(feature), language_(language), set_lf_(set_lf),
        template_lf_(template_lf), nested_(std::move(nested)), layer_(layer), check_(check) {}

  const Value *find(std::string_view name) const override {
    const int slot = slot_of(name);
    if (slot < 0) return nullptr;
    if (!values_[slot]) values_[slot] = make(static_cast<Slot>(slot));
    return &*values_[slot];
  }

 private:
  enum Slot {
    kJexpr, kTryJexpr, kNe, kP, kGt, kGtf, kGto, kGta, kGie, kKs, kWi, kQtwh, kIdentifier, kFunction, kSignature,
    kLocalFeatures, kIsList, kZip, kLanguage, kLanguageEnum, kSlots
  };

  // Every name a template reads that is not a variable of its own comes
  // here first (globals and filters' names too), so the miss must be cheap:
  // the length picks the few candidates.
  static int slot_of(std::string_view n) {
    switch (n.size()) {
      case 1: return is_sized_name(n, "p") ? kP : -1;
      case 2:
        if (is_sized_name(n, "ne")) return kNe;
        if (is_sized_name(n, "gt")) return kGt;
        if (is_sized_name(n, "wi")) return kWi;
        if (is_sized_name(n, "ks")) return kKs;
        return -1;
      case 3:
        if (is_sized_name(n, "gto")) return kGto;
        if (is_sized_name(n, "gie")) return kGie;
        if (is_sized_name(n, "gtf")) return kGtf;
        if (is_sized_name(n, "gta")) return kGta;
        if (is_sized_name(n, "zip")) return kZip;
        return -1;
      case 4: return is_sized_name(n, "qtwh") ? kQtwh : -1;
      case 5: return is_sized_name(n, "jexpr") ? kJexpr : -1;
      case 7: return is_sized_name(n, "is_list") ? kIsList : -1;
      case 8:
        if (is_sized_name(n, "function")) return kFunction;
        if (is_sized_name(n, "language")) return kLanguage;
        return -1;
      case 9:
        if (is_sized_name(n, "try_jexpr")) return kTryJexpr;
        if (is_sized_name(n, "signature")) return kSignature;
        return -1;
      case 10: return is_sized_name(n, "identifier") ? kIdentifier : -1;
      case 12: return is_sized_name(n, "LanguageEnum") ? kLanguageEnum : -1;
      case 14: return is_sized_name(n, "local_features") ? kLocalFeatures : -1;
      default: return -1;
    }
  }

  Value make(Slot slot) const {
    switch (slot) {
      case kJexpr: return Value(std::const_pointer_cast<Renderer>(nested_));
      case kTryJexpr: return Value(std::make_shared<TryJexpr>(nested_, layer_, check_));
      case kNe: return ne_callable();
      // The definition expand() found is the one p would look up, unless
      // the template reads another feature set (TRANSFORM_L's fields).
      case kP: return template_lf_ == set_lf_ ? p_factory(identifier_, feature_, template_lf_)
                                              : p_factory(identifier_, template_lf_);
      // Bound to the template's features only, which are the nested
      // renderer's: made once per renderer rather than per expansion.
      case kGt:
      case kGtf:
      case kGto:
      case kGta:
      case kGie: return nested_->features_callable(static_cast<int>(slot - kGt), language_, template_lf_);
      case kKs: return language_entries(language_).ks;
      case kWi: return language_entries(language_).wi;
      case kQtwh: return language_entries(language_).qtwh;
      case kIdentifier: return Value(identifier_);
      case kFunction: return Value(function_);
      case kSignature: return feature_ && feature_->signature ? Value(*feature_->signature) : Value();
      case kLocalFeatures: return Value(set_lf_);
      case kIsList: return is_list_callable();
      case kZip: return zip_callable();
      case kLanguage: return language_entries(language_).language;
      case kLanguageEnum: return language_enum_object();
      case kSlots: break;
    }
    return Value();
  }

  const std::string &identifier_;
  const std::string &function_;
  const datamodel::FeaturePtr &feature_;
  LanguageEnum language_;
  const datamodel::LocalFeaturesPtr &set_lf_;
  const datamodel::LocalFeaturesPtr &template_lf_;
  RendererPtr nested_;
  int64_t layer_;
  bool check_;
  mutable std::array<std::optional<Value>, kSlots> values_;
};

// Function texts of a few fixed shapes are written directly: in a long query
// they are most of the expansions, and each would be a template render with
// its context. The parts are those the template reads, each made as the
// template makes it, in the same order; a part that is not the plain case
// (a parameter the definition lacks, a base of another type) leaves the
// text to the template. The shapes:
//   the arithmetic templates (ADD, SUBTRACT, MULTIPLY),
//     CAST({{ jexpr(p('A')) }} OP {{ jexpr(p('B')) }} AS {{ get_data_type_string(gt(identifier), language) }})
//   the one-argument aggregates with a FILTER clause (Trino, DuckDB), with or
//   without the optional number of values of MIN and MAX,
//     CAST(HEAD{{ jexpr(p('expr')) }}[, num_values]) {% if ne(p('where')) %}FILTER (WHERE ...) {% endif %} AS {{ gt(identifier) }})
//   the one-argument aggregates with the condition inside (BigQuery, DataFusion),
//     CAST(HEAD{% if ne(p('where')) %}IF(where, expr, NULL){% else %}expr{% endif %}) AS {{ gt(identifier) }})
//   EXTRACT of one position of a row (the members of an aggregation step),
//   the comparisons without digits,
//     {% if p('digits').is_empty() %}({{ jexpr(p('expr1')) }} OP {{ jexpr(p('expr2')) }}){% else %}...{% endif %}
//     (with the text's own line breaks and indentation),
//   the casts FN({{ jexpr(p('expr')) }} AS {{ jexpr(p('as_type')) }}), and DuckDB's,
//     which rebuild a row or an array of rows and write any other value so,
//   a bound table's column, CAST({{ wi(name) }} AS {{ gt(name) }}),
//   the columns of a bound table, (SELECT {{ wi(column) }} as {{ wi(feature) }}, ... FROM source),
//   any text made only of plain text, {{ jexpr(p('NAME')) }}, {{ gt(identifier) }},
//     {{ get_data_type_string(gt(identifier) or 'TYPE', language) }}, {% if ne(p('NAME')) %}
//     and {% for a, b in zip(gie(p('A')), gie(p('B'))) %} over jexpr(a) and jexpr(b)
//     (the CASE texts, DuckDB's division), written from its parsed pieces,
//   the array literal: its elements joined by ", " in ARRAY[...] (cast to
//   the array's type unless the element type holds an untyped place, an
//   untyped element that is no literal cast to the element type), or in
//   DataFusion's make_array(...).
bool is_param_name(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Plain text of a template: no template syntax, no quotes, no line breaks.
bool is_plain_text(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < 0x20 || c > 0x7e || c == '{' || c == '}' || c == '\'' || c == '%' || c == '#') return false;
  return true;
}

constexpr std::string_view kBinaryHead = "CAST({{ jexpr(p('";
constexpr std::string_view kBinaryAfterLeft = "')) }} ";
constexpr std::string_view kBinaryBeforeRight = " {{ jexpr(p('";
constexpr std::string_view kBinaryTail = "')) }} AS {{ get_data_type_string(gt(identifier), language) }})";
constexpr std::string_view kCastHead = "CAST(";
constexpr std::string_view kAggregateFilterTail =
    "{{ jexpr(p('expr')) }}) {% if ne(p('where')) %}FILTER (WHERE {{ jexpr(p('where')) }}) {% endif %} AS {{ "
    "gt(identifier) }})";
constexpr std::string_view kAggregateCountFilterTail =
    "{{ jexpr(p('expr')) }}{% if ne(p('num_values')) %}, {{ jexpr(p('num_values')) }}{% endif %}) {% if "
    "ne(p('where')) %}FILTER (WHERE {{ jexpr(p('where')) }}) {% endif %} AS {{ gt(identifier) }})";
constexpr std::string_view kTableColumnText =
    "CAST({{ wi(p('feature').get_value()) }} AS {{ gt(p('feature').get_value()) }})";
constexpr std::string_view kAggregateConditionedTail =
    "{% if ne(p('where')) %}IF({{ jexpr(p('where')) }}, {{ jexpr(p('expr')) }}, NULL){% else %}{{ jexpr(p('expr')) "
    "}}{% endif %}) AS {{ gt(identifier) }})";
// The EXTRACT text's output around the base and position, on the road of
// one position of a row: the text's blank lines, kept to the byte.
constexpr std::string_view kExtractBefore =
    "\n        \n        CAST(\n        \n\n            \n                \n            \n                \n"
    "                    ";
constexpr std::string_view kExtractAfter =
    "\n                \n            \n            \n        \n\n            \n\n        \n        as ";
constexpr std::string_view kExtractEnd = ")\n    ";

std::optional<DirectForm> binary_cast_form(std::string_view s) {
  if (!s.starts_with(kBinaryHead) || !s.ends_with(kBinaryTail) || s.size() < kBinaryHead.size() + kBinaryTail.size())
    return std::nullopt;
  s = s.substr(kBinaryHead.size(), s.size() - kBinaryHead.size() - kBinaryTail.size());
  const size_t left_end = s.find(kBinaryAfterLeft);
  if (left_end == std::string_view::npos) return std::nullopt;
  DirectForm out{DirectForm::Kind::BinaryCast, {}, {}, {}, {}};
  out.left = s.substr(0, left_end);
  s.remove_prefix(left_end + kBinaryAfterLeft.size());
  const size_t op_end = s.find(kBinaryBeforeRight);
  if (op_end == std::string_view::npos) return std::nullopt;
  out.op = s.substr(0, op_end);
  out.right = s.substr(op_end + kBinaryBeforeRight.size());
  if (!is_param_name(out.left) || !is_param_name(out.right) || !is_plain_text(out.op)) return std::nullopt;
  return out;
}

std::optional<DirectForm> aggregate_form(std::string_view s) {
  if (!s.starts_with(kCastHead)) return std::nullopt;
  s.remove_prefix(kCastHead.size());
  struct Tail {
    std::string_view text;
    DirectForm::Kind kind;
    bool count;
  };
  for (const Tail &tail : {Tail{kAggregateFilterTail, DirectForm::Kind::AggregateFilter, false},
                           Tail{kAggregateCountFilterTail, DirectForm::Kind::AggregateFilter, true},
                           Tail{kAggregateConditionedTail, DirectForm::Kind::AggregateConditioned, false}}) {
    if (!s.ends_with(tail.text) || s.size() <= tail.text.size()) continue;
    const std::string_view head = s.substr(0, s.size() - tail.text.size());
    if (!head.ends_with('(') || !is_plain_text(head)) return std::nullopt;
    DirectForm out{tail.kind, {}, {}, {}, std::string(head)};
    out.count = tail.count;
    return out;
  }
  return std::nullopt;
}

constexpr std::string_view kComparisonHead =
    "\n            {% if p('digits').is_empty() %}\n                ({{ jexpr(p('expr1')) }} ";
constexpr std::string_view kComparisonAfterOp = " {{ jexpr(p('expr2')) }})\n            {% else %}";
constexpr std::string_view kComparisonTail = "{% endif %}\n        ";
// The text written on the road without digits, around the operands.
constexpr std::string_view kComparisonBefore = "\n            \n                (";
constexpr std::string_view kComparisonAfter = ")\n            \n        ";

std::optional<DirectForm> comparison_form(std::string_view s) {
  if (!s.starts_with(kComparisonHead) || !s.ends_with(kComparisonTail)) return std::nullopt;
  s.remove_prefix(kComparisonHead.size());
  const size_t op_end = s.find(kComparisonAfterOp);
  if (op_end == std::string_view::npos || s.size() < op_end + kComparisonAfterOp.size() + kComparisonTail.size())
    return std::nullopt;
  const std::string_view op = s.substr(0, op_end);
  // The other branch holds no tag, so that the last one closes the first.
  const std::string_view other =
      s.substr(op_end + kComparisonAfterOp.size(), s.size() - op_end - kComparisonAfterOp.size() - kComparisonTail.size());
  if (!is_plain_text(op) || other.find("{%") != std::string_view::npos) return std::nullopt;
  return DirectForm{DirectForm::Kind::Comparison, {}, std::string(op), {}, {}};
}

constexpr std::string_view kCastTail = "({{ jexpr(p('expr')) }} AS {{ jexpr(p('as_type')) }})";

std::optional<DirectForm> cast_form(std::string_view s) {
  if (!s.ends_with(kCastTail) || s.size() == kCastTail.size()) return std::nullopt;
  const std::string_view fn = s.substr(0, s.size() - kCastTail.size());
  for (char c : fn)
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return std::nullopt;
  return DirectForm{DirectForm::Kind::Cast, {}, {}, {}, std::string(fn)};
}

std::optional<DirectForm> duckdb_cast_form(const std::string &source) {
  static const std::pair<std::string, std::string> kTexts[] = {
      {"CAST", functions::duckdb_cast_template_text("CAST")},
      {"TRY_CAST", functions::duckdb_cast_template_text("TRY_CAST")},
  };
  for (const auto &[fn, text] : kTexts)
    if (source == text) return DirectForm{DirectForm::Kind::RowCheckedCast, {}, {}, {}, fn};
  return std::nullopt;
}

std::optional<DirectForm> direct_form_of(const std::string &source) {
  for (const bool make_array : {false, true})
    if (source == functions::array_constructor_template_text(make_array)) {
      DirectForm out{DirectForm::Kind::ArrayConstructor, {}, {}, {}, {}};
      out.make_array = make_array;
      return out;
    }
  if (source == functions::extract_template_text()) return DirectForm{DirectForm::Kind::ExtractPosition, {}, {}, {}, {}};
  if (source == kTableColumnText) return DirectForm{DirectForm::Kind::TableColumn, {}, {}, {}, {}};
  if (source == functions::bind_columns_template_text()) return DirectForm{DirectForm::Kind::BindColumns, {}, {}, {}, {}};
  if (std::optional<DirectForm> f = duckdb_cast_form(source)) return f;
  if (std::optional<DirectForm> f = cast_form(source)) return f;
  if (std::optional<DirectForm> f = binary_cast_form(source)) return f;
  if (std::optional<DirectForm> f = comparison_form(source)) return f;
  return aggregate_form(source);
}

// The expression of a print that a piece stands for, or nullopt.
bool is_name(const tmpl::Expr &e, std::string_view name) { return e.kind == tmpl::ExprKind::Name && e.name == name; }

bool is_call_of(const tmpl::Expr &e, std::string_view fn, size_t arguments) {
  return e.kind == tmpl::ExprKind::Call && e.keywords.empty() && e.children.size() == arguments + 1 &&
         is_name(*e.children[0], fn);
}

const std::string *constant_text(const tmpl::Expr &e) {
  return e.kind == tmpl::ExprKind::Const && e.value.is_string() ? &e.value.as_string() : nullptr;
}

std::optional<DirectForm::Piece> piece_of(const tmpl::Expr &e) {
  using Piece = DirectForm::Piece;
  if (is_call_of(e, "jexpr", 1) && is_call_of(*e.children[1], "p", 1))
    if (const std::string *name = constant_text(*e.children[1]->children[1]))
      return Piece{Piece::Kind::Param, *name};
  const auto is_type_of_identifier = [](const tmpl::Expr &x) {
    return is_call_of(x, "gt", 1) && is_name(*x.children[1], "identifier");
  };
  if (is_type_of_identifier(e)) return Piece{Piece::Kind::Type, {}};
  if (is_call_of(e, "get_data_type_string", 2) && is_name(*e.children[2], "language")) {
    if (is_type_of_identifier(*e.children[1])) return Piece{Piece::Kind::TypeName, {}};
    if (const std::string *name = constant_text(*e.children[1])) return Piece{Piece::Kind::ConstantTypeName, *name};
  }
  return std::nullopt;
}

// The parameter NAME of p('NAME') as `e`, or null.
const std::string *param_of(const tmpl::Expr &e) {
  return is_call_of(e, "p", 1) ? constant_text(*e.children[1]) : nullptr;
}

// The names a loop variable must not take: those the pieces read from the
// render context.
bool is_context_name(std::string_view name) {
  for (std::string_view n : {"jexpr", "p", "gt", "identifier", "language", "get_data_type_string", "ne", "gie", "zip"})
    if (n == name) return true;
  return false;
}

// The pieces of `nodes` (the parsed text's own data, so its whitespace
// control is already applied), or false when a node is of another kind.
// `loop` holds the variables of the enclosing loop, if any.
bool pieces_of(const tmpl::NodeList &nodes, const std::vector<std::string> *loop, std::vector<DirectForm::Piece> &out) {
  using Piece = DirectForm::Piece;
  for (const auto &node : nodes) {
    const tmpl::Node &n = *node;
    switch (n.kind) {
      case tmpl::NodeKind::Data: out.push_back({Piece::Kind::Text, n.text}); continue;
      case tmpl::NodeKind::Print: {
        if (!n.expr) return false;
        if (loop && is_call_of(*n.expr, "jexpr", 1) && n.expr->children[1]->kind == tmpl::ExprKind::Name) {
          const std::string &name = n.expr->children[1]->name;
          const auto it = std::find(loop->begin(), loop->end(), name);
          if (it == loop->end()) return false;
          Piece item{Piece::Kind::Item, {}};
          item.index = static_cast<size_t>(it - loop->begin());
          out.push_back(std::move(item));
          continue;
        }
        std::optional<Piece> piece = piece_of(*n.expr);
        if (!piece) return false;
        out.push_back(std::move(*piece));
        continue;
      }
      case tmpl::NodeKind::If: {
        const std::string *name = n.expr && is_call_of(*n.expr, "ne", 1) ? param_of(*n.expr->children[1]) : nullptr;
        if (!name) return false;
        Piece piece{Piece::Kind::IfGiven, *name};
        if (!pieces_of(n.body, loop, piece.body) || !pieces_of(n.else_body, loop, piece.other_body)) return false;
        out.push_back(std::move(piece));
        continue;
      }
      case tmpl::NodeKind::For: {
        if (loop || !n.unpack || n.names.size() != 2 || n.target || !n.else_body.empty() || !n.expr ||
            !is_call_of(*n.expr, "zip", 2) || is_context_name(n.names[0]) || is_context_name(n.names[1]) ||
            n.names[0] == n.names[1])
          return false;
        const tmpl::Expr &first = *n.expr->children[1];
        const tmpl::Expr &second = *n.expr->children[2];
        const std::string *a = is_call_of(first, "gie", 1) ? param_of(*first.children[1]) : nullptr;
        const std::string *b = is_call_of(second, "gie", 1) ? param_of(*second.children[1]) : nullptr;
        if (!a || !b) return false;
        Piece piece{Piece::Kind::ForPairs, *a};
        piece.other = *b;
        if (!pieces_of(n.body, &n.names, piece.body)) return false;
        out.push_back(std::move(piece));
        continue;
      }
      default: return false;
    }
  }
  return true;
}

std::optional<DirectForm> pieces_form(const tmpl::Template &compiled) {
  DirectForm out{DirectForm::Kind::Pieces, {}, {}, {}, {}};
  if (!pieces_of(compiled.parsed().body, nullptr, out.pieces)) return std::nullopt;
  // A text that reads nothing gains nothing.
  if (std::all_of(out.pieces.begin(), out.pieces.end(),
                  [](const DirectForm::Piece &p) { return p.kind == DirectForm::Piece::Kind::Text; }))
    return std::nullopt;
  return out;
}

// The form of a compiled function text, found once per text: compiled
// texts live as long as the process, and a query's getter asks again for
// every function it meets.
std::shared_ptr<const DirectForm> direct_form_for(const shared::TemplateCompiled &compiled) {
  // Each entry holds its compiled text, so that no other text can take its address.
  struct Entry {
    std::shared_ptr<const tmpl::Template> compiled;
    std::shared_ptr<const DirectForm> form;
  };
  static std::mutex mutex;
  static std::unordered_map<const tmpl::Template *, Entry> forms;
  const tmpl::Template *key = compiled.compiled().get();
  {
    std::lock_guard lock(mutex);
    if (auto it = forms.find(key); it != forms.end()) return it->second.form;
  }
  std::optional<DirectForm> form = direct_form_of(compiled.source());
  if (!form) form = pieces_form(*compiled.compiled());
  if (form) form->spaced_op = " " + form->op + " ";
  std::shared_ptr<const DirectForm> out = form ? std::make_shared<const DirectForm>(std::move(*form)) : nullptr;
  std::lock_guard lock(mutex);
  return forms.emplace(key, Entry{compiled.compiled(), std::move(out)}).first->second.form;
}

std::atomic<bool> g_direct_forms{true};

// The call of jexpr(e) with every argument left out, as the texts write
// their operands: one for all of them.
const JexprCall &operand_call() {
  static const JexprCall kCall;
  return kCall;
}

// A parameter of the definition, or null when it lacks it (the template's
// p() would look it up by name, and raise).
const datamodel::ExprPtr *given_param(const datamodel::Feature &feature, std::string_view name) {
  // A definition has a handful of parameters with short names: a scan that
  // tells them apart by length and first letter costs less than a look-up.
  if (name.empty()) {
    const datamodel::ExprPtr *e = feature.params.find(name);
    return e && *e ? e : nullptr;
  }
  for (const auto &[key, e] : feature.params) {
    if (key.size() != name.size() || key.front() != name.front()) continue;
    size_t i = 1;
    while (i < name.size() && key[i] == name[i]) ++i;
    if (i == name.size()) return e ? &e : nullptr;
  }
  return nullptr;
}

// gt(identifier) of a template expanding `feature`, the definition the
// look-up of `identifier` found: its type, without looking it up again. The
// text of a type is made once per query and language.
std::string feature_type_text(const std::string &identifier, const datamodel::Feature &feature, LanguageEnum language,
                              const datamodel::LocalFeatures &local_features, Renderer::Memo *memo);
const std::string *plain_scalar_name(const datamodel::Feature &feature, LanguageEnum language);

// registry::get_feature_type of `name`, the set's definition found through
// the plan's index of its names when the renderer has one.
// The same, for a caller that has looked the name up in the index already
// (`entry`: what names->find(name) gave).
datamodel::TypePtr held_feature_type(const std::string &name, const PlanNames *names, const PlanNames::Entry *entry,
                                     const datamodel::LocalFeatures &local_features) {
  if (names && entry)
    if (datamodel::FeaturePtr feature = names->feature(*entry, local_features)) return feature->feature_type;
  return registry::get_feature_type(name, local_features);
}

datamodel::TypePtr held_feature_type(const std::string &name, const Renderer &jexpr,
                                     const datamodel::LocalFeatures &local_features) {
  const PlanNames *names = jexpr.settings().plan_names.get();
  return held_feature_type(name, names, names ? names->find(name) : nullptr, local_features);
}

// What the pieces of a text read.
struct PiecesContext {
  const datamodel::Feature &feature;
  const datamodel::LocalFeatures &local_features;
  const std::string &language;  // the language's text
  LanguageEnum language_member;
  const Renderer &jexpr;
  const std::string &identifier;

  void render(std::string &out, const datamodel::ExprPtr &e) const { jexpr.render_operand_into(out, e); }
  std::string type_text() const {
    return feature_type_text(identifier, feature, language_member, local_features, &jexpr.memo());
  }
};

// Writes `pieces` as the template would (`item`: the loop's current pair);
// false when a parameter is not given.
bool write_pieces(const std::vector<DirectForm::Piece> &pieces, const PiecesContext &c,
                  const std::array<datamodel::ExprPtr, 2> *item, std::string &out) {
  using Piece = DirectForm::Piece;
  for (const Piece &piece : pieces) {
    switch (piece.kind) {
      case Piece::Kind::Text: out += piece.text; break;
      case Piece::Kind::Param: {
        const datamodel::ExprPtr *e = given_param(c.feature, piece.text);
        if (!e) return false;
        c.render(out, *e);
        break;
      }
      case Piece::Kind::Type: out += c.type_text(); break;
      case Piece::Kind::TypeName: out += shared::get_data_type_string(c.type_text(), c.language); break;
      case Piece::Kind::ConstantTypeName: out += shared::get_data_type_string(piece.text, c.language); break;
      case Piece::Kind::Item: c.render(out, (*item)[piece.index]); break;
      case Piece::Kind::IfGiven: {
        const datamodel::ExprPtr *e = given_param(c.feature, piece.text);
        if (!e) return false;
        if (!write_pieces(ne(**e) ? piece.body : piece.other_body, c, item, out)) return false;
        break;
      }
      case Piece::Kind::ForPairs: {
        const datamodel::ExprPtr *a = given_param(c.feature, piece.text);
        const datamodel::ExprPtr *b = given_param(c.feature, piece.other);
        if (!a || !b) return false;
        const std::vector<datamodel::ExprPtr> first = registry::get_inner_exprs_universal(*a, &c.local_features);
        const std::vector<datamodel::ExprPtr> second = registry::get_inner_exprs_universal(*b, &c.local_features);
        const size_t n = std::min(first.size(), second.size());
        for (size_t i = 0; i < n; ++i) {
          const std::array<datamodel::ExprPtr, 2> pair{first[i], second[i]};
          if (!write_pieces(piece.body, c, &pair, out)) return false;
        }
        break;
      }
    }
  }
  return true;
}

// Appends the text of `form` for the feature; false, with `out` as it was,
// when a part is not the plain case, which the template then writes. A
// failure is logged and raised as the template's render would raise it.
bool write_direct_form(std::string &out, const DirectForm &form, const std::string &template_source,
                       const std::string &identifier, const datamodel::Feature &feature, LanguageEnum language,
                       const Renderer &jexpr, const datamodel::LocalFeatures &local_features) {
  const size_t mark = out.size();
  const auto render = [&](const datamodel::ExprPtr &e) { jexpr.render_operand_into(out, e); };
  const auto type_text = [&] { return feature_type_text(identifier, feature, language, local_features, &jexpr.memo()); };
  const auto give_up = [&] {
    out.resize(mark);
    return false;
  };
  try {
    switch (form.kind) {
      case DirectForm::Kind::BinaryCast: {
        const datamodel::ExprPtr *left = given_param(feature, form.left);
        const datamodel::ExprPtr *right = given_param(feature, form.right);
        const std::string *language_text = language_entries(language).language.string_like();
        if (!left || !right || !language_text) return give_up();
        out += std::string_view("CAST(");
        render(*left);
        out += form.spaced_op;
        render(*right);
        out += std::string_view(" AS ");
        if (const std::string *name = plain_scalar_name(feature, language))
          out += jexpr.memo().type_name_text(*name, language);
        else
          out += jexpr.memo().scalar_text(type_text(), language);
        out += ')';
        return true;
      }
      case DirectForm::Kind::Cast:
      case DirectForm::Kind::RowCheckedCast: {
        const datamodel::ExprPtr *expr = given_param(feature, "expr");
        const datamodel::ExprPtr *as_type = given_param(feature, "as_type");
        if (!expr || !as_type) return give_up();
        if (form.kind == DirectForm::Kind::RowCheckedCast) {
          if (!(*expr)->is_identifier() && !(*expr)->is_literal() && !(*expr)->is_array() && !(*expr)->is_row())
            return give_up();
          const datamodel::TypePtr type = (*expr)->is_identifier()
                                              ? held_feature_type((*expr)->get_value_identifier(), jexpr, local_features)
                                              : get_type_object(Value(*expr), local_features);
          if (!type || type->is_row() || type->is_array_of_rows()) return give_up();
        }
        out += form.head;
        out += '(';
        render(*expr);
        out += std::string_view(" AS ");
        render(*as_type);
        out += ')';
        return true;
      }
      case DirectForm::Kind::TableColumn: {
        const datamodel::ExprPtr *column = given_param(feature, "feature");
        if (!column) return give_up();
        const Value name = (*column)->get_value();
        shared::CallArgs args;
        args.positional.push_back(name);
        const Value quoted = language_entries(language).wi.as_object()->call(args);
        if (!quoted.is_string()) return give_up();
        out += std::string_view("CAST(");
        out += quoted.as_string();
        out += std::string_view(" AS ");
        out += get_type_str(name, true, language, local_features);
        out += ')';
        return true;
      }
      case DirectForm::Kind::BindColumns: {
        // (SELECT "COLUMN" as "FEATURE", ... FROM source), the columns and
        // features read side by side.
        const datamodel::ExprPtr *columns = given_param(feature, "columns");
        const datamodel::ExprPtr *features = given_param(feature, "features");
        const datamodel::ExprPtr *source_type = given_param(feature, "source_type");
        const datamodel::ExprPtr *source_content = given_param(feature, "source_content");
        if (!columns || !features || !source_type || !source_content) return give_up();
        const std::vector<datamodel::ExprPtr> names = (*columns)->get_inner_exprs(&local_features);
        const std::vector<datamodel::ExprPtr> bound = (*features)->get_inner_exprs(&local_features);
        const size_t n = std::min(names.size(), bound.size());
        out += "(\n                SELECT ";
        for (size_t i = 0; i < n; ++i) {
          if (!names[i] || !bound[i]) return give_up();
          const datamodel::Expr &column = *names[i];
          const Value column_value = column.get_value();
          if (column.is_literal() && column_value.is_string()) Renderer::append_quoted(out, column_value.as_string(), language);
          else if (column.is_identifier()) Renderer::append_quoted(out, column.get_value_identifier(), language);
          else return give_up();
          out += std::string_view(" as ");
          const Value name = bound[i]->get_value();
          if (!name.is_string()) return give_up();
          Renderer::append_quoted(out, name.as_string(), language);
          if (i + 1 < n) out += std::string_view(", ");
        }
        out += "\n                FROM ";
        if ((*source_type)->get_value_str() == "SQL") {
          out += '(';
          out += (*source_content)->get_value_str();
          out += std::string_view(") AS _source");
        } else {
          out += datamodel::sql_table_name((*source_content)->get_value_str(), language);
        }
        out += "\n            )";
        return true;
      }
      case DirectForm::Kind::Comparison: {
        const datamodel::ExprPtr *digits = given_param(feature, "digits");
        const datamodel::ExprPtr *left = given_param(feature, "expr1");
        const datamodel::ExprPtr *right = given_param(feature, "expr2");
        if (!digits || !left || !right || !(*digits)->is_empty()) return give_up();
        out += kComparisonBefore;
        render(*left);
        out += form.spaced_op;
        render(*right);
        out += kComparisonAfter;
        return true;
      }
      case DirectForm::Kind::AggregateFilter: {
        const datamodel::ExprPtr *expr = given_param(feature, "expr");
        const datamodel::ExprPtr *where = given_param(feature, "where");
        if (!expr || !where) return give_up();
        const datamodel::ExprPtr *count = form.count ? given_param(feature, "num_values") : nullptr;
        if (form.count && !count) return give_up();
        out += std::string_view("CAST(");
        out += form.head;
        render(*expr);
        if (count && ne(**count)) {
          out += std::string_view(", ");
          render(*count);
        }
        out += std::string_view(") ");
        if (ne(**where)) {
          out += std::string_view("FILTER (WHERE ");
          render(*where);
          out += std::string_view(") ");
        }
        out += std::string_view(" AS ");
        out += type_text();
        out += ')';
        return true;
      }
      case DirectForm::Kind::AggregateConditioned: {
        const datamodel::ExprPtr *expr = given_param(feature, "expr");
        const datamodel::ExprPtr *where = given_param(feature, "where");
        if (!expr || !where) return give_up();
        out += std::string_view("CAST(");
        out += form.head;
        if (ne(**where)) {
          out += std::string_view("IF(");
          render(*where);
          out += std::string_view(", ");
          render(*expr);
          out += std::string_view(", NULL)");
        } else {
          render(*expr);
        }
        out += std::string_view(") AS ");
        out += type_text();
        out += ')';
        return true;
      }
      case DirectForm::Kind::Pieces: {
        const std::string *language_text = language_entries(language).language.string_like();
        if (!language_text) return give_up();
        // A parameter the definition lacks leaves the text to the template.
        if (!write_pieces(form.pieces,
                          PiecesContext{feature, local_features, *language_text, language, jexpr, identifier}, nullptr,
                          out))
          return give_up();
        return true;
      }
      case DirectForm::Kind::ArrayConstructor: {
        const datamodel::ExprPtr *expressions = given_param(feature, "expressions");
        if (!expressions) return give_up();
        if (form.make_array) {
          const std::vector<datamodel::ExprPtr> items =
              registry::get_inner_exprs_universal(*expressions, &local_features);
          out += std::string_view("make_array(");
          for (size_t i = 0; i < items.size(); ++i) {
            if (i) out += std::string_view(", ");
            render(items[i]);
          }
          out += ')';
          return true;
        }
        const datamodel::TypePtr type = get_type_object(Value(identifier), local_features);
        const datamodel::TypePtr element = type ? type->get_array_inner_type() : nullptr;
        if (!element) return give_up();
        const auto unspecified = [](const datamodel::Type &t) {
          return t.serialize(LanguageEnum::CORVEX, {}).find("UNSPECIFIED") != std::string::npos;
        };
        const bool untyped = unspecified(*element);
        const std::vector<datamodel::ExprPtr> items = registry::get_inner_exprs_universal(*expressions, &local_features);
        out += untyped ? "ARRAY[" : "CAST(ARRAY[";
        for (size_t i = 0; i < items.size(); ++i) {
          if (i) out += std::string_view(", ");
          const datamodel::ExprPtr &item = items[i];
          if (!untyped && !item->is_literal()) {
            const datamodel::TypePtr item_type = get_type_object(Value(item), local_features);
            if (!item_type) return give_up();
            if (unspecified(*item_type)) {
              out += std::string_view("CAST(");
              render(item);
              out += std::string_view(" AS ");
              out += element->serialize(language, {});
              out += ')';
              continue;
            }
          }
          render(item);
        }
        if (untyped) {
          out += ']';
          return true;
        }
        out += std::string_view("] AS ");
        out += type_text();
        out += ')';
        return true;
      }
      case DirectForm::Kind::ExtractPosition: {
        const datamodel::ExprPtr *base = given_param(feature, "base");
        const datamodel::ExprPtr *position = given_param(feature, "positions");
        const datamodel::ExprPtr *field = given_param(feature, "fields");
        if (!base || !position || !field || (*position)->is_array()) return give_up();
        if (!(*base)->is_identifier() && !(*base)->is_literal() && !(*base)->is_array() && !(*base)->is_row())
          return give_up();
        // A named base is looked up in the plan's index once, for its type
        // and for its text.
        const PlanNames *names = (*base)->is_identifier() ? jexpr.settings().plan_names.get() : nullptr;
        const PlanNames::Entry *base_entry = names ? names->find((*base)->get_value_identifier()) : nullptr;
        const datamodel::TypePtr base_type =
            (*base)->is_identifier()
                ? held_feature_type((*base)->get_value_identifier(), names, base_entry, local_features)
                : get_type_object(Value(*base), local_features);
        if (!base_type || base_type->is_array_of_rows() || !base_type->is_row()) return give_up();
        if ((*position)->get_value().is_null() || !(*field)->get_value().is_null()) return give_up();
        out += kExtractBefore;
        if (names) jexpr.render_name_into(out, (*base)->get_value_identifier(), names, base_entry, operand_call());
        else render(*base);
        out += '[';
        render(*position);
        out += ']';
        out += kExtractAfter;
        out += type_text();
        out += kExtractEnd;
        return true;
      }
    }
    return give_up();
  } catch (const std::exception &e) {
    shared::log_render_failure(template_source, e);
  }
}

}  // namespace

bool direct_forms_enabled() { return g_direct_forms.load(std::memory_order_relaxed); }
void set_direct_forms_enabled(bool enabled) { g_direct_forms.store(enabled, std::memory_order_relaxed); }

Value language_enum_object() {
  static const Value kObject(std::make_shared<LanguageEnumObject>());
  return kObject;
}

Value is_list_callable() {
  static const Value kFn = Value::callable("is_list", [](const CallArgs &a) {
    auto args = bind_call_args(a, {"x"}, 1, "is_list");
    return Value(args[0]->is_list());
  });
  return kFn;
}

Value zip_callable() {
  static const Value kFn = Value::callable("zip", [](const CallArgs &a) {
    if (!a.keyword.empty()) throw shared::TypeError("zip() takes no keyword arguments");
    std::vector<shared::ValueList> seqs;
    for (const Value &v : a.positional) {
      if (v.is_list()) seqs.push_back(v.as_list());
      else if (v.is_string()) {
        shared::ValueList chars;
        for (char c : v.as_string()) chars.push_back(Value(std::string(1, c)));
        seqs.push_back(std::move(chars));
      } else {
        throw shared::TypeError("'" + shared::host_class_name(v) + "' object is not iterable");
      }
    }
    shared::ValueList out;
    if (seqs.empty()) return Value(std::move(out));
    size_t n = seqs[0].size();
    for (const auto &s : seqs) n = std::min(n, s.size());
    for (size_t i = 0; i < n; ++i) {
      shared::ValueList tuple;
      for (const auto &s : seqs) tuple.push_back(s[i]);
      out.push_back(Value(std::move(tuple)));
    }
    return Value(std::move(out));
  });
  return kFn;
}

namespace {

// The empty list of carried features, one for the process (nothing changes it).
const std::shared_ptr<const std::vector<std::string>> &no_features_non_affected() {
  static const auto kNone = std::make_shared<const std::vector<std::string>>();
  return kNone;
}

}  // namespace

RendererPtr jexpr_factory(RendererSettings settings) {
  if (!settings.features_non_affected) settings.features_non_affected = no_features_non_affected();
  return std::make_shared<Renderer>(std::move(settings));
}

Renderer::Renderer(RendererSettings settings) : Renderer(std::move(settings), nullptr) {}

struct Renderer::NestedCache {
  struct Entry {
    LanguageEnum language;
    const shared::HostObject *wrapper;  // held by the entry's renderer
    bool field_identifier;
    RendererPtr renderer;
  };
  std::mutex mutex;
  PublishedSlots<Entry, 8> first;
  std::vector<Entry> entries;  // past the slots
  std::array<std::optional<Value>, 5> features_callables;
};


namespace {

// The quote of column names in `language`, as quote_identifier writes it.
char identifier_quote(LanguageEnum language) {
  static const std::vector<char> kQuotes = [] {
    std::vector<char> out;
    for (LanguageEnum l : shared::enum_members<LanguageEnum>()) {
      const size_t i = static_cast<size_t>(l);
      if (out.size() <= i) out.resize(i + 1, '"');
      out[i] = datamodel::quote_identifier("a", l).front();
    }
    return out;
  }();
  return kQuotes.at(static_cast<size_t>(language));
}

// A name of letters, digits and underscores, which quoting leaves as it is.
constexpr std::array<bool, 256> kPlainNameChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return t;
}();

// Whether the eight bytes of `w` are all letters, digits or underscores,
// told for the eight at once. Below 0x80, adding 0x80 - c to a byte sets its
// high bit exactly when the byte is at least c, and carries into no other.
bool is_plain_word(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  if (w & kHigh) return false;
  const auto at_least = [](uint64_t x, uint64_t c) { return (x + (0x80 - c) * kOnes) & kHigh; };
  // Upper case folds onto lower case and '_' onto 0x7f; of the bytes that
  // fold onto an accepted one, 0x10-0x19 (onto the digits) and 0x7f itself
  // are refused on their own value.
  const uint64_t folded = w | (0x20 * kOnes);
  const uint64_t digit = at_least(folded, 0x30) & ~at_least(folded, 0x3a);
  const uint64_t letter = at_least(folded, 0x61) & ~at_least(folded, 0x7b);
  const uint64_t underscore = at_least(folded, 0x7f);
  return ((digit | letter | underscore) & at_least(w, 0x20) & ~at_least(w, 0x7f)) == kHigh;
}

bool is_plain_name(const std::string &name) {
  const char *p = name.data();
  size_t n = name.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (!is_plain_word(w)) return false;
  }
  for (; n; ++p, --n)
    if (!kPlainNameChars[static_cast<unsigned char>(*p)]) return false;
  return true;
}

void append_quoted_name(std::string &out, const std::string &name, LanguageEnum language) {
  if (!is_plain_name(name)) {
    out += datamodel::quote_identifier(name, language);
    return;
  }
  const char q = identifier_quote(language);
  const size_t at = out.size();
  out.append(name.size() + 2, q);
  std::memcpy(out.data() + at + 1, name.data(), name.size());
}

}  // namespace

namespace {

// The name of the feature's type when it is a scalar without parameters
// (or an entity, which only Corvex writes), whose text is its mapped name
// as serialize writes it; else null.
const std::string *plain_scalar_name(const datamodel::Feature &feature, LanguageEnum language) {
  if (!feature.feature_type || !feature.feature_type->is_scalar()) return nullptr;
  const auto &scalar = static_cast<const datamodel::ScalarType &>(*feature.feature_type);
  const std::string_view name = scalar.name;
  const bool parameters = (name == std::string_view("DECIMAL") && (scalar.width || scalar.scale)) ||
                          (name == std::string_view("TIMESTAMP") && (scalar.precision || scalar.with_time_zone)) ||
                          (language == LanguageEnum::CORVEX && scalar.entity);
  return parameters ? nullptr : &scalar.name;
}

std::string feature_type_text(const std::string &identifier, const datamodel::Feature &feature, LanguageEnum language,
                              const datamodel::LocalFeatures &local_features, Renderer::Memo *memo) {
  if (!feature.feature_type) return get_type_str(Value(identifier), true, language, local_features);  // raises
  if (memo)
    if (const std::string *name = plain_scalar_name(feature, language)) return memo->scalar_text(*name, language);
  datamodel::SerializeOptions options;
  options.include_parameters = true;
  return feature.feature_type->serialize(language, options);
}

}  // namespace

namespace {

Value make_features_callable(int which, LanguageEnum language, const datamodel::LocalFeaturesPtr &lf) {
  switch (which) {
    case 0: return get_type_factory(language, "str", lf);
    case 1: return get_type_factory(LanguageEnum::CORVEX, "str", lf);
    case 2: return get_type_factory(language, "object", lf);
    case 3: return get_type_factory(LanguageEnum::DATAFUSION_ARROW, "str", lf);
    default: return get_inner_exprs_factory(lf);
  }
}

}  // namespace

Value Renderer::features_callable(int which, LanguageEnum language, const datamodel::LocalFeaturesPtr &lf) const {
  if (which < 0 || which >= 5 || lf != settings_.local_features || settings_.language != language)
    return make_features_callable(which, language, lf);
  std::lock_guard lock(nested_cache().mutex);
  std::optional<Value> &slot = nested_cache().features_callables[static_cast<size_t>(which)];
  if (!slot) slot = make_features_callable(which, language, lf);
  return *slot;
}

namespace {

// The settings of a renderer nested in one with settings `s`: the same
// features' context and template look-up, in another language, wrapper or
// field mode.
RendererSettings nested_settings(const RendererSettings &s, datamodel::LocalFeaturesPtr local_features,
                                 LanguageEnum language, const Value &identifier_wrapper, bool field_identifier) {
  RendererSettings nested;
  nested.local_features = std::move(local_features);
  nested.language = language;
  nested.explicit_nodes = s.explicit_nodes;
  nested.layer_for_feature_min = s.layer_for_feature_min;
  nested.get_function_template_func = s.get_function_template_func;
  nested.identifier_wrapper_factory = identifier_wrapper;
  nested.field_identifier_factory = field_identifier;
  nested.features_non_affected = s.features_non_affected;
  nested.plan_names = s.plan_names;
  if (!nested.features_non_affected) nested.features_non_affected = no_features_non_affected();
  return nested;
}

}  // namespace

Renderer::Renderer(RendererSettings settings, std::shared_ptr<const ExplicitNodes> explicit_nodes,
                   std::shared_ptr<Memo> memo)
    : settings_(std::move(settings)),
      explicit_nodes_(std::move(explicit_nodes)),
      memo_(std::move(memo)) {
  if (!settings_.local_features) throw shared::TypeError("jexpr_factory() missing required argument: 'local_features'");
  if (!explicit_nodes_ && !memo_) {
    // A query's own renderer makes both: one allocation holds them.
    struct Parts {
      explicit Parts(std::shared_ptr<const std::vector<std::string>> names) : nodes(std::move(names), nullptr) {}
      ExplicitNodes nodes;
      Memo memo;
    };
    auto parts = std::make_shared<Parts>(settings_.explicit_nodes);
    Memo *memo = &parts->memo;
    explicit_nodes_ = std::shared_ptr<const ExplicitNodes>(parts, &parts->nodes);
    memo_ = std::shared_ptr<Memo>(std::move(parts), memo);
    return;
  }
  if (!explicit_nodes_) explicit_nodes_ = std::make_shared<const ExplicitNodes>(settings_.explicit_nodes, nullptr);
  if (!memo_) memo_ = std::make_shared<Memo>();
}

Renderer::NestedCache &Renderer::nested_cache() const {
  std::call_once(nested_cache_made_, [this] { nested_cache_ = std::make_unique<NestedCache>(); });
  return *nested_cache_;
}

Renderer::~Renderer() = default;

void Renderer::append_quoted(std::string &out, const std::string &name, LanguageEnum language) {
  append_quoted_name(out, name, language);
}

const Renderer *Renderer::cached_nested_renderer(LanguageEnum language, const Value &identifier_wrapper,
                                                 bool field_identifier) const {
  if (!identifier_wrapper.is_null() && !identifier_wrapper.is_object()) return nullptr;
  const shared::HostObject *wrapper = identifier_wrapper.is_object() ? identifier_wrapper.as_object().get() : nullptr;
  const auto match = [&](const NestedCache::Entry &e) {
    return e.language == language && e.wrapper == wrapper && e.field_identifier == field_identifier;
  };
  if (const NestedCache::Entry *e = nested_cache().first.find(match)) return e->renderer.get();
  std::lock_guard lock(nested_cache().mutex);
  if (const NestedCache::Entry *e = nested_cache().first.find(match)) return e->renderer.get();
  for (const auto &e : nested_cache().entries)
    if (match(e)) return e.renderer.get();
  return nullptr;
}

RendererPtr Renderer::nested_renderer(LanguageEnum language, const Value &identifier_wrapper,
                                      bool field_identifier) const {
  const RendererSettings &s = settings_;
  // Only a wrapper that is an object (or none) is known by its identity.
  const bool keyed = identifier_wrapper.is_null() || identifier_wrapper.is_object();
  const shared::HostObject *wrapper = identifier_wrapper.is_object() ? identifier_wrapper.as_object().get() : nullptr;
  const auto match = [&](const NestedCache::Entry &e) {
    return e.language == language && e.wrapper == wrapper && e.field_identifier == field_identifier;
  };
  if (keyed) {
    if (const NestedCache::Entry *e = nested_cache().first.find(match)) return e->renderer;
    std::lock_guard lock(nested_cache().mutex);
    if (const NestedCache::Entry *e = nested_cache().first.find(match)) return e->renderer;
    for (const auto &e : nested_cache().entries)
      if (match(e)) return e.renderer;
  }
  auto renderer = std::make_shared<const Renderer>(
      nested_settings(s, s.local_features, language, identifier_wrapper, field_identifier), explicit_nodes_, memo_);
  if (keyed) {
    std::lock_guard lock(nested_cache().mutex);
    if (!nested_cache().first.add({language, wrapper, field_identifier, renderer}))
      nested_cache().entries.push_back({language, wrapper, field_identifier, renderer});
  }
  return renderer;
}

std::string try_jexpr(const Value &param, const Renderer &jexpr, int64_t layer, bool check_explicit_node) {
  if (!ne(*expr_arg(param, "param"))) return "None";
  JexprCall call;
  call.layer = layer;
  call.check_explicit_node = check_explicit_node;
  return "Some(" + jexpr.render(param, call) + ")";
}

Value Renderer::call(const CallArgs &a) const {
  auto args = bind_call_args(a,
                             {"node", "layer", "check_explicit_node", "force_display_recursively",
                              "forced_explicit_nodes", "field_identifier", "identifier_wrapper"},
                             1, "_jexpr_wrapped");
  JexprCall call;
  if (args[1]) {
    if (!args[1]->is_int()) throw shared::TypeError("layer must be int, not " + shared::py_repr(*args[1]));
    call.layer = args[1]->as_int();
  }
  if (args[2]) call.check_explicit_node = args[2]->truthy();
  if (args[3]) call.force_display_recursively = args[3]->truthy();
  if (args[4]) call.forced_explicit_nodes = name_list(*args[4], "forced_explicit_nodes");
  if (args[5] && !args[5]->is_null()) call.field_identifier = args[5]->truthy();
  if (args[6]) call.identifier_wrapper = *args[6];
  return Value(render(*args[0], call));
}

std::string Renderer::render(const Value &node, const JexprCall &call) const {
  std::string out;
  render_at(out, node, call, 0);
  return out;
}

std::string Renderer::render_expr(const datamodel::ExprPtr &node, const JexprCall &call) const {
  std::string out;
  render_expr_into(out, node, call);
  return out;
}

void Renderer::render_into(std::string &out, const Value &node, const JexprCall &call) const {
  render_at(out, node, call, 0);
}

void Renderer::render_expr_into(std::string &out, const datamodel::ExprPtr &node, const JexprCall &call) const {
  if (!node) return render_at(out, Value(node), call, 0);
  // The language is asked first, as for a value.
  if (!settings_.language && !settings_.local_features->get_language())
    throw ApplicationException(codes::kJexprLanguageRequired, "language must be set on jexpr_factory or on local_features");
  // An identifier (most operands) goes straight to its text, as render_at
  // would send it.
  if (node->is_identifier()) {
    const Settled settled_call = settled(call);
    return render_identifier(out, node->get_value_identifier(), call, settled_call.identifier_wrapper,
                             settled_call.field_identifier, settled_call.language);
  }
  render_at(out, node, call, 0);
}

void Renderer::render_at(std::string &out, const Value &node, const JexprCall &call, int depth) const {
  // The language is asked first, as for an expression.
  const RendererSettings &s = settings_;
  if (!s.language && !s.local_features->get_language())
    throw ApplicationException(codes::kJexprLanguageRequired, "language must be set on jexpr_factory or on local_features");
  if (node.is_list())
    throw ApplicationException(codes::kJexprShouldNotBeAList, "node=" + shared::py_repr(node) + " should not be a list!");
  auto e = node.object_as<Expr>();
  if (!e)
    throw ApplicationException(codes::kJexprMustBeAnExpr,
                               "node=" + shared::py_repr(node) + " must be a Expr! Not type(node)=" + kind_repr(node));
  render_at(out, e, call, depth);
}

Renderer::Settled Renderer::settled(const JexprCall &call) const {
  const RendererSettings &s = settings_;
  std::optional<LanguageEnum> language = s.language ? s.language : s.local_features->get_language();
  if (!language)
    throw ApplicationException(codes::kJexprLanguageRequired, "language must be set on jexpr_factory or on local_features");
  const bool own_wrapper = !call.identifier_wrapper.is_null() && call.identifier_wrapper.truthy();
  return {own_wrapper ? call.identifier_wrapper : s.identifier_wrapper_factory,
          call.field_identifier.value_or(false) || s.field_identifier_factory, *language};
}

void Renderer::render_at(std::string &out, const datamodel::ExprPtr &node, const JexprCall &call, int depth) const {
  const Expr *e = node.get();
  const RendererSettings &s = settings_;
  const auto [identifier_wrapper, field_identifier, language] = settled(call);
  if (e->is_array()) {
    if (depth > shared::kMaxValueDepth)
      throw ApplicationException(shared::codes::VALUE_TOO_DEEP,
                                 "array nested deeper than " + std::to_string(shared::kMaxValueDepth));
    // Elements render with the settled wrapper and field flag, joined by a
    // comma without a blank, "ARRAY[" in every language.
    JexprCall inner = call;
    inner.identifier_wrapper = identifier_wrapper;
    inner.field_identifier = field_identifier;
    out += "ARRAY[";
    bool first = true;
    for (const auto &item : registry::get_inner_exprs_universal(node, s.local_features.get())) {
      if (!first) out += ",";
      first = false;
      if (item) render_at(out, item, inner, depth + 1);
      else render_at(out, Value(item), inner, depth + 1);
    }
    out += ']';
    return;
  }
  if (e->is_row())
    throw ApplicationException(codes::kJexprShouldNotBeRow, "node=" + shared::py_repr(Value(node)) + " should not be a row!");
  if (e->is_empty()) return;
  if (e->is_literal()) return render_literal(out, node, language);
  if (!e->is_identifier())
    throw shared::UserException(codes::kNodeNotLiteralOrIdentifier,
                                "node=" + shared::py_repr(Value(node)) +
                                    " should be either a LITERAL or IDENTIFIER, not type(node)=" + kind_repr(Value(node)));
  render_identifier(out, e->get_value_identifier(), call, identifier_wrapper, field_identifier, language);
}

void Renderer::render_literal(std::string &out, const datamodel::ExprPtr &node, LanguageEnum language) {
  const Expr *e = node.get();
  // A BIGINT number is written as the literal display writes it, without
  // making a value of the node.
  if (typeid(*e) == typeid(datamodel::LiteralExpr) && e->type && e->type->is_bigint()) {
    const Value &value = static_cast<const datamodel::LiteralExpr &>(*e).value;
    if (value.is_int()) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, value.as_int()).ptr;
      out.append(digits, static_cast<size_t>(end - digits));
      return;
    }
  }
  out += display_literal_token(Value(node), language);
}

void Renderer::render_operand_into(std::string &out, const datamodel::ExprPtr &node) const {
  const JexprCall &call = operand_call();
  // With the call's defaults, the settled values are the settings' own
  // (the nested renderers of expansions always carry a language).
  if (!node || !settings_.language) return render_expr_into(out, node, call);
  if (node->is_identifier())
    return render_identifier(out, node->get_value_identifier(), call, settings_.identifier_wrapper_factory,
                             settings_.field_identifier_factory, *settings_.language);
  if (node->is_literal()) return render_literal(out, node, *settings_.language);
  render_at(out, node, call, 0);
}

void Renderer::render_name_into(std::string &out, const std::string &identifier, const JexprCall &call) const {
  const Settled settled_call = settled(call);
  render_identifier(out, identifier, call, settled_call.identifier_wrapper, settled_call.field_identifier,
                    settled_call.language);
}

void Renderer::render_name_into(std::string &out, const std::string &identifier, const PlanNames *index,
                                const PlanNames::Entry *entry, const JexprCall &call) const {
  const Settled settled_call = settled(call);
  render_identifier(out, identifier, call, settled_call.identifier_wrapper, settled_call.field_identifier,
                    settled_call.language, index && index == settings_.plan_names.get() ? &entry : nullptr);
}

void Renderer::render_identifier(std::string &out, const std::string &identifier, const JexprCall &call,
                                 const Value &identifier_wrapper, bool field_identifier, LanguageEnum language,
                                 const PlanNames::Entry *const *known) const {
  const RendererSettings &s = settings_;
  datamodel::FeaturePtr feature;
  if (!call.force_display_recursively) {
    // The plan's index answers for the layer map and the explicit nodes it
    // was made with: one look-up of the name instead of three.
    const PlanNames *names = s.plan_names.get();
    if (names && names->layer_map != s.layer_for_feature_min.get()) names = nullptr;
    const PlanNames::Entry *entry = names ? (known ? *known : names->find(identifier)) : nullptr;
    // All four conditions are asked, in this order.
    bool column = contains(&call.forced_explicit_nodes, identifier);
    if (call.check_explicit_node)
      column = (names && explicit_nodes_->are(names->explicit_list) ? entry && entry->explicit_node
                                                                    : explicit_nodes_->contains(identifier)) ||
               column;
    // A feature the set holds is found once, for the expansion too.
    feature = entry ? names->feature(*entry, *s.local_features) : s.local_features->get(identifier);
    column = !(feature || registry::is_feature(identifier, *s.local_features)) || column;
    if (entry && entry->has_layer) {
      column = entry->layer != call.layer || column;
    } else if (s.layer_for_feature_min && !names) {
      // (A name the index lacks is not in the map it stands for.)
      if (const Value *layer = s.layer_for_feature_min->find(identifier)) {
        if (!layer->is_int()) throw shared::TypeError("layer of " + identifier + " must be int, not " + shared::py_repr(*layer));
        column = layer->as_int() != call.layer || column;
      }
    }
    if (column) {
      if (!is_plain_identifier_wrapper(identifier_wrapper) && is_callable_value(identifier_wrapper))
        out += call_wrapper(identifier_wrapper, datamodel::quote_identifier(identifier, language));
      else
        append_quoted_name(out, identifier, language);
      return;
    }
  }
  expand(out, identifier, std::move(feature), language, call, identifier_wrapper, field_identifier);
}

bool Renderer::has_text_elsewhere(const std::string &function) {
  const datamodel::FunctionConfigPtr config = datamodel::get_function_registry().get_function(function);
  if (!config) return false;
  return std::any_of(config->templates.begin(), config->templates.end(),
                     [](const auto &entry) { return entry.second.kind == datamodel::TemplateEntry::Kind::Text; });
}

void Renderer::refuse_in_dialect(const std::string &identifier, const std::string &message) const {
  throw shared::UserException(
      datamodel::codes::kFunctionNotSupportedInDialect, message,
      datamodel::locations_value(datamodel::feature_name_to_location(identifier, *settings_.local_features)),
      Value(ValueMap{{"feature_name", Value(identifier)}}));
}

void Renderer::expand(std::string &out, const std::string &identifier, datamodel::FeaturePtr feature,
                      LanguageEnum language, const JexprCall &call, const Value &identifier_wrapper,
                      bool field_identifier) const {
  const RendererSettings &s = settings_;
  DepthGuard depth;
  if (!feature) feature = s.local_features->get(identifier);
  if (!feature) feature = registry::get_feature(identifier, *s.local_features);
  const std::string &function = feature->function;
  if (!s.get_function_template_func)
    throw ApplicationException(codes::kJexprTemplateFactoryRequired, "get_function_template_func is required");
  const FunctionTemplate *found = memo_->find_template(function);
  if (!found) {
    // The template found goes straight to the memo.
    found = memo_->keep_template(function, [&] {
      try {
        return s.get_function_template_func(function);
      } catch (const shared::UserException &e) {
        // A dialect the declaration refuses: the refusal points at the feature.
        if (e.code() != datamodel::codes::kFunctionNotSupportedInDialect || !e.location().is_null()) throw;
        refuse_in_dialect(identifier, e.message());
      }
    }());
  }
  const FunctionTemplate &tpl = *found;
  if (tpl.kind == FunctionTemplate::Kind::None) {
    // A function with a text for another dialect but none for this one is
    // the user's choice of dialect; one with no text at all reaching the
    // writer is the engine's fault.
    if (has_text_elsewhere(function))
      refuse_in_dialect(identifier, "Function " + function + " is not supported in " + std::string(shared::enum_name(language)));
    throw ApplicationException(codes::kJexprCannotFindTemplate,
                               "Can't find template for identifier=" + shared::py_repr_str(identifier));
  }

  // The set the template reads: this renderer's own unless the function
  // brings its fields (held by `fields_lf` then).
  datamodel::LocalFeaturesPtr fields_lf;
  if (function.size() == 11 && function == "TRANSFORM_L") {
    datamodel::LocalFeaturesPtr fields =
        orchestrator::services().compute_local_fields_with_inferred_attributes_transform_l(identifier, s.local_features);
    if (!fields) throw shared::TypeError("the local fields of " + identifier + " must be a LocalFeatures");
    fields_lf = fields->union_with(*s.local_features);
  }
  const datamodel::LocalFeaturesPtr &template_lf = fields_lf ? fields_lf : s.local_features;
  const bool own_set = template_lf == s.local_features;

  RendererPtr nested_renderer;
  const Renderer *nested = nullptr;
  if (own_set && call.forced_explicit_nodes.empty()) {
    // A nested renderer of this one's own language, wrapper and field flag
    // would be made of this one's settings alone and write what it writes:
    // the fixed-shape texts are written through this one. The cached
    // renderer is read in place otherwise; a template render takes a handle
    // of it below.
    if (s.language == language && field_identifier == s.field_identifier_factory &&
        same_wrapper(identifier_wrapper, s.identifier_wrapper_factory))
      nested = this;
    else
      nested = cached_nested_renderer(language, identifier_wrapper, field_identifier);
    if (!nested) {
      nested_renderer = this->nested_renderer(language, identifier_wrapper, field_identifier);
      nested = nested_renderer.get();
    }
  } else {
    RendererSettings settings = nested_settings(s, template_lf, language, identifier_wrapper, field_identifier);
    // The nested renderer reads this one's explicit nodes and the forced
    // ones; its settings hold the forced nodes alone.
    std::shared_ptr<const ExplicitNodes> nested_explicit = explicit_nodes_;
    if (!call.forced_explicit_nodes.empty()) {
      settings.explicit_nodes = std::make_shared<const std::vector<std::string>>(call.forced_explicit_nodes);
      nested_explicit = std::make_shared<const ExplicitNodes>(settings.explicit_nodes, explicit_nodes_);
    }
    nested_renderer = std::make_shared<Renderer>(std::move(settings), std::move(nested_explicit), memo_);
    nested = nested_renderer.get();
  }

  const shared::TemplateCompiled *compiled = nullptr;
  std::optional<shared::TemplateCompiled> from_text;
  switch (tpl.kind) {
    case FunctionTemplate::Kind::Compiled:
      if (tpl.compiled->source().starts_with("[***"))
        throw ApplicationException(codes::kEarlySqlEvaluationFailure,
                                   "SQL output for identifier=" + shared::py_repr_str(identifier) +
                                       " will fail during SQL evaluation. Template: " + tpl.compiled->source() + ".");
      compiled = &*tpl.compiled;
      break;
    case FunctionTemplate::Kind::Text:
      from_text.emplace(tpl.text);
      compiled = &*from_text;
      break;
    case FunctionTemplate::Kind::Engine: break;
    default:
      throw shared::UserException(codes::kUnsupportedTemplateType,
                                  "Unsupported template type: type(template)=" + tpl.other_kind);
  }

  if (tpl.direct && own_set && direct_forms_enabled() &&
      write_direct_form(out, *tpl.direct, compiled->source(), identifier, *feature, language, *nested, *template_lf))
    return;
  if (!nested_renderer) nested_renderer = this->nested_renderer(language, identifier_wrapper, field_identifier);

  ExpansionContext context{identifier, function, feature, language, s.local_features, template_lf,
                           std::move(nested_renderer), call.layer, call.check_explicit_node};
  if (compiled) out += compiled->render(context);
  else out += tmpl::render(*tpl.engine, context);
}

}  // namespace tarnwick::translator::query
