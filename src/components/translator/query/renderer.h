// The expression renderer: one expression node of a feature definition to
// text of the target language. Literals go to the literal display, arrays
// become ARRAY[...] of their elements, and each identifier is either written
// as a column reference or expanded: replaced by its defining function's
// template, rendered in the render context below. Inside a template the
// renderer is reachable again as `jexpr`, so expansion nests.
//
// Render context (what every function template may use besides the
// environment's globals): jexpr, try_jexpr, ne, p, gt, gtf, gto, gta, gie,
// ks, wi, qtwh, identifier, function, signature, local_features, is_list,
// zip, language, LanguageEnum.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/translator/query/plan_names.h"
#include "datamodel/expr_and_features/local_features.h"
#include "shared/enums.h"
#include "shared/value.h"
#include "template/template.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query {

using shared::LanguageEnum;
using shared::Value;

// `name` is `literal`, given that their lengths are equal (the caller's
// switch on the length has matched them): a compare of a constant length,
// which the compiler writes inline where the view's operator== may be left
// out of line. Context look-ups by name use it.
template <size_t N>
inline bool is_sized_name(std::string_view name, const char (&literal)[N]) {
  return std::memcmp(name.data(), literal, N - 1) == 0;
}

// A compiled function text of a fixed shape that the renderer writes itself,
// from the same parts the text reads (see renderer.cpp).
struct DirectForm;

// What a template getter hands back for a function: nothing, a wrapper of
// the shared environment, a template text (compiled on use), a compiled
// template of the engine itself, or a value of another kind (refused with
// "UNSUPPORTED-TEMPLATE-TYPE" naming `other_kind`).
struct FunctionTemplate {
  enum class Kind { None, Compiled, Text, Engine, Other };
  Kind kind = Kind::None;
  std::shared_ptr<const shared::TemplateCompiled> compiled;
  std::string text;
  std::shared_ptr<const tmpl::Template> engine;
  std::string other_kind;
  // Set by from_compiled when the text has one of the fixed shapes.
  std::shared_ptr<const DirectForm> direct;

  static FunctionTemplate none() { return {}; }
  static FunctionTemplate from_compiled(shared::TemplateCompiled t);
  static FunctionTemplate from_text(std::string text);
  static FunctionTemplate from_engine(std::shared_ptr<const tmpl::Template> t);
  static FunctionTemplate from_other(std::string kind_repr);
};
using TemplateGetter = std::function<FunctionTemplate(const std::string &function_name)>;

// The getter of the function registry for `language` (QUERYPLAN reads the
// TRINO templates); nullptr for a language without one. Each getter keeps
// the templates it found, so that a query looks a function up once.
TemplateGetter matching_function_templates(LanguageEnum language);

// Settings of a renderer, bound once per query.
struct RendererSettings {
  datamodel::LocalFeaturesPtr local_features;  // required
  std::optional<LanguageEnum> language;        // null: the set's language
  std::shared_ptr<const std::vector<std::string>> explicit_nodes;
  std::shared_ptr<const shared::ValueMap> layer_for_feature_min;  // name -> integer layer
  TemplateGetter get_function_template_func;
  Value identifier_wrapper_factory;  // callable text -> text, or null
  bool field_identifier_factory = false;
  std::shared_ptr<const std::vector<std::string>> features_non_affected;
  // The plan's names as one index, made from the same plan as
  // `layer_for_feature_min` and `explicit_nodes` (which it stands for, see
  // PlanNames), or null.
  std::shared_ptr<const PlanNames> plan_names;
};

// Arguments of one rendering call.
struct JexprCall {
  int64_t layer = 0;
  bool check_explicit_node = true;
  bool force_display_recursively = false;
  std::vector<std::string> forced_explicit_nodes;
  std::optional<bool> field_identifier;
  Value identifier_wrapper;  // callable or null
};

// Expansion nests one template render per nested feature; past this many
// levels the renderer raises ApplicationException "VALUE-TOO-DEEP".
inline constexpr int kMaxExpansionDepth = 400;

// The bound renderer. As a host value it is the template callable
// jexpr(node, layer=0, check_explicit_node=True, force_display_recursively=False,
//       forced_explicit_nodes=None, field_identifier=None, identifier_wrapper=None).
class Renderer : public shared::HostObject {
 public:
  explicit Renderer(RendererSettings settings);
  ~Renderer() override;
  std::string render(const Value &node, const JexprCall &call = {}) const;
  // The same for an expression held as one.
  std::string render_expr(const datamodel::ExprPtr &node, const JexprCall &call = {}) const;
  // The same texts, appended to `out`.
  void render_into(std::string &out, const Value &node, const JexprCall &call = {}) const;
  void render_expr_into(std::string &out, const datamodel::ExprPtr &node, const JexprCall &call = {}) const;
  // render_expr_into with every argument of the call left out, as the
  // fixed-shape texts write their operands.
  void render_operand_into(std::string &out, const datamodel::ExprPtr &node) const;
  // The text of an identifier node of that name, appended to `out`.
  void render_name_into(std::string &out, const std::string &identifier, const JexprCall &call = {}) const;
  // The same, for a caller that has looked the name up in `index` already:
  // `entry` is what index->find(identifier) gave (null: not there). Used
  // only when `index` is this renderer's plan index.
  void render_name_into(std::string &out, const std::string &identifier, const PlanNames *index,
                        const PlanNames::Entry *entry, const JexprCall &call) const;
  const RendererSettings &settings() const { return settings_; }
  // The render-context callables bound to a feature set alone, in this
  // order: gt, gtf, gto, gta, gie. Those of this renderer's own features and
  // language are made once and shared by every expansion it renders.
  Value features_callable(int which, LanguageEnum language, const datamodel::LocalFeaturesPtr &local_features) const;

  std::string type_name() const override { return "function"; }
  std::string str() const override { return "<function _jexpr_wrapped>"; }
  bool is_callable() const override { return true; }
  Value call(const shared::CallArgs &args) const override;

 private:
  void render_at(std::string &out, const Value &node, const JexprCall &call, int depth) const;
  // `node` is not null.
  void render_at(std::string &out, const datamodel::ExprPtr &node, const JexprCall &call, int depth) const;
  // A literal node (not null), as render_at writes it.
  static void render_literal(std::string &out, const datamodel::ExprPtr &node, LanguageEnum language);
  // `known`: the name's entry in the plan index when the caller has it.
  void render_identifier(std::string &out, const std::string &identifier, const JexprCall &call,
                         const Value &identifier_wrapper, bool field_identifier, LanguageEnum language,
                         const PlanNames::Entry *const *known = nullptr) const;
  // What a call renders with once the renderer's settings fill what it leaves
  // open: the identifier wrapper, the field flag and the language (required).
  struct Settled {
    const Value &identifier_wrapper;
    bool field_identifier;
    LanguageEnum language;
  };
  Settled settled(const JexprCall &call) const;
  // Whether the declaration of `function` has a text for some dialect.
  static bool has_text_elsewhere(const std::string &function);
  // Raises FUNCTION-NOT-SUPPORTED-IN-DIALECT located at the feature.
  [[noreturn]] void refuse_in_dialect(const std::string &identifier, const std::string &message) const;
  // `feature`: the definition of `identifier` when the caller found it, else null.
  void expand(std::string &out, const std::string &identifier, datamodel::FeaturePtr feature, LanguageEnum language,
              const JexprCall &call, const Value &identifier_wrapper, bool field_identifier) const;
  // The renderer nested expansions use when they change nothing but the
  // wrapper and the field flag (the common case), made once per pair.
  std::shared_ptr<const Renderer> nested_renderer(LanguageEnum language, const Value &identifier_wrapper,
                                                  bool field_identifier) const;
  // The same renderer when the cache already holds it (kept as long as
  // this one), else null.
  const Renderer *cached_nested_renderer(LanguageEnum language, const Value &identifier_wrapper,
                                         bool field_identifier) const;
  RendererSettings settings_;

 public:
  // The explicit nodes as rendering asks about them: a list (indexed once
  // it is long) and the nodes of the enclosing renderer. A nested renderer
  // shares its parent's and adds only the nodes its call forced, so neither
  // a lookup nor a nested expansion costs time in the number of nodes.
  class ExplicitNodes;
  // What a renderer and those nested in it look up once per query: the
  // function texts, the quoted column names and the types' texts.
  struct Memo;
  Renderer(RendererSettings settings, std::shared_ptr<const ExplicitNodes> explicit_nodes,
           std::shared_ptr<Memo> memo = nullptr);

 private:
  std::shared_ptr<const ExplicitNodes> explicit_nodes_;
  std::shared_ptr<Memo> memo_;

 public:
  Memo &memo() const { return *memo_; }
  // Appends `name` quoted as a column of `language`, as wi(name) writes it.
  static void append_quoted(std::string &out, const std::string &name, LanguageEnum language);

 private:
  struct NestedCache;
  // Made when first used: a statement that nests no renderer never makes it.
  mutable std::unique_ptr<NestedCache> nested_cache_;
  mutable std::once_flag nested_cache_made_;
  NestedCache &nested_cache() const;
};
using RendererPtr = std::shared_ptr<const Renderer>;

// Whether the fixed-shape texts (function texts and layer texts) are written
// directly rather than rendered; on unless a test compares the two.
bool direct_forms_enabled();
void set_direct_forms_enabled(bool enabled);

// Binds the settings; features_non_affected null becomes empty. No other work.
RendererPtr jexpr_factory(RendererSettings settings);

// "None" when `param` is not given (ne), else "Some(" + its text + ")".
std::string try_jexpr(const Value &param, const Renderer &jexpr, int64_t layer, bool check_explicit_node);

// The language enumeration as a template value (LanguageEnum.DUCKDB, ...).
Value language_enum_object();
// is_list(x) and zip(a, b, ...) of the render context.
Value is_list_callable();
Value zip_callable();

}  // namespace tarnwick::translator::query
