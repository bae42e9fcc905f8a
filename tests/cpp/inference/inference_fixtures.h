// Builders for the type inference tests: declarations that live for one
// scope, features with a place in the query text, a set with a language,
// and readers of the error a call raises.
#pragma once

#include "components/orchestrator/services.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../common/feature_fixtures.h"
#include "components/translator/format/doc.h"
#include "components/translator/format/formatter.h"
#include "components/translator/inference/context.h"
#include "components/translator/inference/rules.h"
#include "datamodel/functions/function.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tw_inference {

namespace dm = tarnwick::datamodel;
namespace sh = tarnwick::shared;
namespace inf = tarnwick::translator::inference;
namespace fmt = tarnwick::format;
using tw_test::arr;
using tw_test::empty;
using tw_test::feat_lit;
using tw_test::id;
using tw_test::lit;
using tw_test::text;
using D = sh::DataTypeEnum;
using sh::InferenceModeEnum;
using sh::LanguageEnum;

// Declarations registered for the scope's life.
class Decls {
 public:
  Decls() = default;
  Decls(std::initializer_list<dm::FunctionDeclaration> decls) {
    for (const auto &d : decls) add(d);
  }
  Decls &add(dm::FunctionDeclaration d) {
    names_.push_back(d.name);
    dm::register_function(std::move(d));
    return *this;
  }
  ~Decls() {
    for (const auto &n : names_) dm::get_global_function_registry().remove(n);
  }
  Decls(const Decls &) = delete;
  Decls &operator=(const Decls &) = delete;

 private:
  std::vector<std::string> names_;
};

// A plain declaration: positions and signatures, the mode left unnamed
// unless given.
inline dm::FunctionDeclaration decl(const std::string &name, std::vector<std::string> positions = {},
                                    std::vector<dm::Signature> signatures = {},
                                    std::optional<InferenceModeEnum> mode = std::nullopt) {
  dm::FunctionDeclaration d;
  d.name = name;
  d.positions = std::move(positions);
  d.signatures = std::move(signatures);
  d.inference_mode = mode;
  return d;
}

// A feature whose definition starts at `line` (column 0) and, when given,
// whose parameter `param` starts at `param_line`.
inline dm::FeaturePtr placed(dm::FeaturePtr f, int64_t line,
                             std::vector<std::pair<std::string, int64_t>> param_lines = {}) {
  sh::ValueMap meta;
  meta.set("position_info", sh::Value(sh::ValueList{sh::Value(line), sh::Value(int64_t{0}), sh::Value(line),
                                                    sh::Value(int64_t{5})}));
  sh::ValueMap params;
  for (const auto &[p, l] : param_lines)
    params.set(p, sh::Value(sh::ValueList{sh::Value(l), sh::Value(int64_t{2}), sh::Value(l), sh::Value(int64_t{4})}));
  meta.set("params_position_info", sh::Value(std::move(params)));
  f->meta = sh::Value(std::move(meta));
  return f;
}

inline dm::TypePtr ty(const std::string &name) { return dm::scalar(name); }

inline std::shared_ptr<dm::LocalFeatures> typed_set(const std::vector<dm::FeaturePtr> &features,
                                                   LanguageEnum language = LanguageEnum::DUCKDB) {
  auto lf = tw_test::local_set(features);
  lf->set_language(language);
  return lf;
}

// A typed BIGINT input.
inline dm::FeaturePtr input(const std::string &name, const std::string &type = "BIGINT") {
  return tw_test::feature(name, "INPUT", {}, ty(type));
}

// The coded error a call raises: code, message, first location line,
// extensions' feature name; empty code when nothing is raised.
struct Raised {
  std::string kind;  // "UserException" or "ApplicationException"
  std::string code;
  std::string message;
  std::optional<int64_t> line;
  std::string feature_name;
};

inline Raised raised(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const sh::CodedException &e) {
    Raised r{e.type_name(), e.code(), e.message(), std::nullopt, ""};
    if (e.location().is_list() && !e.location().as_list().empty()) {
      auto loc = e.location().as_list()[0].object_as<dm::Location>();
      if (loc) r.line = loc->line;
    }
    if (e.extensions().is_map())
      if (const sh::Value *n = e.extensions().as_map().find("feature_name")) r.feature_name = sh::py_str(*n);
    return r;
  }
  return {};
}

// A context for `feature_name` of `set`, as typing builds it.
// The context reads the name in place: it is kept here for the whole run.
inline inf::InferenceContext context_for(const std::string &feature_name, dm::LocalFeatures &set) {
  static std::deque<std::string> names;
  const std::string &name = names.emplace_back(feature_name);
  dm::FeaturePtr f = set.get(name);
  return inf::InferenceContext{name, f->function, f, &set, *set.get_language()};
}

// A test formatter writing "<a> + <b>" (or the symbol the call was typed
// with, read from the stylistic details).
inline void register_test_plus_formatter() {
  fmt::register_formatter_factory("test_plus", [](const fmt::BoundArgs &) {
    fmt::Formatter f;
    f.name = "test_plus";
    f.takes_stylistic_details = true;
    f.fn = [](const fmt::FormatCall &c) {
      std::string sym = "+";
      if (c.stylistic_details.is_map())
        if (const sh::Value *s = c.stylistic_details.as_map().find("original_operator")) sym = sh::py_str(*s);
      return fmt::concat(c.rec(c.p("a")), fmt::text(" " + sym + " "), c.rec(c.p("b")));
    };
    return f;
  });
}

// Empties every row of the rule chain for the scope's life: a test of the
// chain's frame sees only the rules it binds itself, whatever the engine's
// registration bound before.
class NoInferenceRules {
 public:
  NoInferenceRules() {
    // The engine's rules are bound first, so that a registration run later,
    // inside the scope, cannot outlive it.
    tarnwick::orchestrator::register_engine_components();
    for (std::string_view row : inf::inference_handler_names())
      rows_.push_back(std::make_unique<inf::ScopedInferenceRule>(row, nullptr));
  }

 private:
  std::vector<std::unique_ptr<inf::ScopedInferenceRule>> rows_;
};

// Each test starts and ends with a clean request state and an empty chain.
class InferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sh::reset_context_vars();
    no_rules_ = std::make_unique<NoInferenceRules>();
  }
  void TearDown() override {
    no_rules_.reset();
    sh::reset_context_vars();
  }
  std::unique_ptr<NoInferenceRules> no_rules_;
};

}  // namespace tw_inference
