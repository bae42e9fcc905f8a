// Rewrite summaries: expression and feature rendering, snapshot selection
// and ordering, the text report and the JSON summary.
#include "shared/rewrite_summary.h"

#include <gtest/gtest.h>

#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::shared {
namespace {

// Feeds hand-built expressions, features and snapshots through the summary code and compares the
// resulting text, lists and JSON. Outputs and a name-to-number index go into
// process_local_features_for_summary, and the steps it returns are what both the text and the JSON
// report are then built from. The fixture supplies the hooks that recognise, unwrap and compare
// snapshots, while the plain tests work on values that need none.
Value lit(Value v, const char *type = "BIGINT") { return Value::map({{"kind", "LITERAL"}, {"value", v}, {"type", type}}); }

TEST(RewriteSummary, ExpressionRendering) {
  struct Case {
    Value expr;
    int indent;
    std::string expected;
  };
  std::string long81(81, 'x');
  // One line holds up to 80 characters: 80 x's stay inline, while 81 are cut into 80 and 1. This
  // text is longer still but has a newline, so it is split there and its first line keeps all 90
  // characters.
  std::string hundred = std::string(90, 'a') + "\n" + std::string(9, 'b');
  // The indent counts steps of two spaces, so 1 puts two before "txt". A map without a kind prints
  // "?", and a missing value prints as None, or as empty brackets for ARRAY and ROW.
  for (const Case &c : std::vector<Case>{
           {Value(), 0, "None"},
           {Value("txt"), 1, "  txt"},
           {Value::list(), 0, "[]"},
           {Value::list({"a", Value()}), 0, "[\n    a,\n    None,\n]"},
           {Value::map({{"kind", "EMPTY"}}), 0, "EMPTY"},
           {Value::map({{"kind", "IDENTIFIER"}, {"value", "f"}, {"type", "INT"}}), 0, "IDENTIFIER[f, INT]"},
           {lit(std::string(80, 'x')), 0, "LITERAL[" + std::string(80, 'x') + ", BIGINT]"},
           {lit(long81), 0, "LITERAL[\n    " + std::string(80, 'x') + "\n    x\n, BIGINT]"},
           {lit("a\nb"), 0, "LITERAL[\n    a\n    b\n, BIGINT]"},
           {lit(hundred), 0, "LITERAL[\n    " + std::string(90, 'a') + "\n    " + std::string(9, 'b') + "\n, BIGINT]"},
           {Value::map({{"kind", "ARRAY"}, {"type", "INT"}}), 0, "ARRAY<INT>[]"},
           {Value::map({{"kind", "ARRAY"}, {"value", Value::list()}}), 0, "ARRAY<>[]"},
           {Value::map({{"kind", "ROW"}, {"type", "T"}}), 0, "ROW<T>()"},
           {Value::map(), 0, "?[None]"},
           {Value::map({{"kind", "ARRAY"}, {"value", Value::list({Value::map({{"kind", "ARRAY"}, {"value", Value::list({lit(1)})}})})}}),
            0, "ARRAY[\n    ARRAY[\n      LITERAL[1, BIGINT],\n  ],\n]"},
           {Value::map({{"kind", "ROW"}, {"value", Value::list({lit(1)})}}), 1, "  ROW(\n      LITERAL[1, BIGINT],\n  )"},
           {Value::map({{"kind", "CUSTOM"}, {"value", 3}}), 0, "CUSTOM[3]"},
       })
    EXPECT_EQ(format_expr_for_txt(c.expr, c.indent), c.expected);
  // A bare integer inside a list is refused, though the same kind of value prints when a map
  // carries it, as CUSTOM[3] above does.
  EXPECT_THROW(format_expr_for_txt(Value::list({1})), TypeError);
  Value deep = lit(1);
  // 300 lists around one literal go past the nesting the renderer accepts, so it must refuse with
  // an exception. The exact limit is not pinned here.
  for (int i = 0; i < 300; ++i) deep = Value::list({deep});
  EXPECT_THROW(format_expr_for_txt(deep), ApplicationException);
}

// Installs the hooks before each test and clears them afterwards. They are set through a free
// function and not on an object, so hooks left in place would carry over into later tests in the
// same process.
class WithHooks : public ::testing::Test {
 protected:
  struct Snapshot : HostObject {
    explicit Snapshot(Value r) : readable(std::move(r)) {}
    std::string type_name() const override { return "LocalFeatures"; }
    Value readable;
  };
  void SetUp() override {
    LocalFeaturesHooks h;
    h.is_local_features = [](const Value &v) { return static_cast<bool>(v.object_as<Snapshot>()); };
    h.to_readable = [](const Value &v) { return v.object_as<Snapshot>()->readable; };
    // Works on the readable maps and looks at key names only: from {x} to {y} it gives added [y]
    // and removed [x]. A feature whose parameters differ under the same name counts as unchanged,
    // and "modified" is always empty.
    h.compare = [](const Value &prev, const Value &cur) {
      ValueList added, removed;
      for (const auto &[k, v] : cur.as_map())
        if (!prev.as_map().contains(k)) added.push_back(k);
      for (const auto &[k, v] : prev.as_map())
        if (!cur.as_map().contains(k)) removed.push_back(k);
      bool changes = !added.empty() || !removed.empty();
      return Value::map({{"has_changes", changes}, {"added", Value(added)}, {"removed", Value(removed)},
                         {"modified", Value::list()}});
    };
    h.function_positions = [](std::string_view fn) -> Value {
      if (fn == "ADD") return Value::list({"right", "left"});
      // Lets the tests reach the case where positions can't be found; the caller must absorb this
      // and fall back to sorted names.
      throw std::runtime_error("unknown function");
    };
    set_local_features_hooks(h);
  }
  void TearDown() override { set_local_features_hooks({}); }
  static Value feature(const char *fn, Value params = Value::map()) {
    return Value::map({{"function", fn}, {"feature_type", "BIGINT"}, {"params", params}});
  }
  static Value snap(Value readable) { return Value(std::make_shared<Snapshot>(std::move(readable))); }
};

TEST_F(WithHooks, ParameterOrder) {
  // Known positions come first in the hook's order, right before left, and the remaining names
  // follow alphabetically: a, z.
  EXPECT_EQ(get_param_order_for_function("ADD", {"z", "left", "right", "a"}),
            (std::vector<std::string>{"right", "left", "a", "z"}));
  EXPECT_EQ(get_param_order_for_function("NOPE", {"b", "a"}), (std::vector<std::string>{"a", "b"}));
  // The hook's order wins over the map's, so right prints first. Its literal takes several lines
  // and moves below "right =", while the one-line literal stays beside its name.
  EXPECT_EQ(format_feature_for_txt("f", feature("ADD", Value::map({{"left", lit(1)}, {"right", lit("a\nb")}})), "  "),
            (std::vector<std::string>{"  f : BIGINT := ADD(", "      right =", "          LITERAL[", "              a",
                                      "              b", "          , BIGINT]", "      left = LITERAL[1, BIGINT]",
                                      "  )"}));
  EXPECT_EQ(format_feature_for_txt("g", Value::map()), (std::vector<std::string>{"g : UNKNOWN := ?(", ")"}));
}

TEST_F(WithHooks, SnapshotSelectionAndOrder) {
  ValueMap outputs;
  outputs.set("local_features_a", snap(Value::map({{"x", feature("F")}})));
  outputs.set("LOCAL_FEATURES_c", snap(Value::map({{"x", feature("F")}, {"y", feature("G")}})));
  outputs.set("local_features_text", "not a snapshot");
  outputs.set("LocalFeatures_b", snap(Value::map()));  // no underscore between the words: not a snapshot
  outputs.set("local_features_b", snap(Value::map({{"y", feature("G")}})));
  // The numbers are strings keyed by namespace and name, and they set the order: 3, 7, 10 puts b
  // between a and c although it was added last. LOCAL_FEATURES_c shows that the name match ignores
  // case.
  ValueMap index{{"ns.local_features_a", "003"}, {"ns.LOCAL_FEATURES_c", "010"}, {"ns.local_features_b", "007"}};
  SummarySteps s = process_local_features_for_summary(outputs, index, "ns");
  ASSERT_EQ(s.steps.size(), 3u);
  EXPECT_EQ(s.last_number, 10);
  EXPECT_EQ(s.steps[1].as_map().at("step_name"), Value("local_features_b"));
  // The first step has no predecessor, so all its features count as added. The next goes from {x}
  // to {y}, which removes x.
  EXPECT_EQ(s.steps[0].as_map().at("added"), Value::list({"x"}));
  EXPECT_EQ(s.steps[1].as_map().at("removed"), Value::list({"x"}));

  ValueMap one;
  one.set("local_features_a", snap(Value::map()));
  EXPECT_TRUE(process_local_features_for_summary(one, {}, "ns").steps.empty());
  EXPECT_EQ(process_local_features_for_summary(one, {}, "ns").last_number, std::nullopt);
  ValueMap unmapped;
  unmapped.set("local_features_z", snap(Value::map()));
  unmapped.set("local_features_y", snap(Value::map()));
  unmapped.set("local_features_x", snap(Value::map()));
  SummarySteps u = process_local_features_for_summary(unmapped, {{"ns.local_features_x", "1"}}, "ns");
  // z and y tie at 0, so the sort has to keep insertion order for equal numbers; breaking ties by
  // name would put y first.
  EXPECT_EQ(u.steps[0].as_map().at("step_name"), Value("local_features_z"));  // unmapped (0) first, in order
  EXPECT_EQ(u.last_number, 1);
  // A number that can't be parsed is an error, unlike a missing one, which counts as 0.
  EXPECT_THROW(process_local_features_for_summary(unmapped, {{"ns.local_features_x", "x1"}}, "ns"), ValueError);

  std::string txt = generate_rewrite_summary_txt(s.steps);
  EXPECT_NE(txt.find("### STARTING POINT: local_features_a\n    Features (1):\n\n    x : BIGINT := F(\n    )\n"),
            std::string::npos);
  EXPECT_NE(txt.find("### local_features_b\n    Added (1):\n\n      y : BIGINT := G(\n      )\n\n"
                     "    Removed (1):\n      - x\n\n\n"),
            std::string::npos);
  // The final state is that of the highest numbered snapshot, c with x and y, not that of the last
  // one inserted.
  EXPECT_NE(txt.find("Total features: 2\n\nx : BIGINT := F(\n)\n\ny : BIGINT := G(\n)\n"), std::string::npos);
  Value json = generate_rewrite_summary_json(s.steps);
  // In the JSON, added names become a map from name to full feature, and modified becomes a map
  // too, while removed stays a plain list of names.
  EXPECT_EQ(to_json(json.as_map().at("steps").as_list()[0], JsonStyle::Compact),
            "{\"step_name\": \"local_features_a\", \"has_changes\": true, \"added\": {\"x\": {\"function\": \"F\", "
            "\"feature_type\": \"BIGINT\", \"params\": {}}}, \"removed\": [], \"modified\": {}, "
            "\"is_starting_point\": true}");
  EXPECT_EQ(json.as_map().at("final_state").as_map().at("feature_count"), Value(2));
}

TEST(RewriteSummary, EmptyAndUnchangedSteps) {
  std::string empty = generate_rewrite_summary_txt({});
  EXPECT_EQ(empty, std::string(80, '=') + "\nLOCAL FEATURES REWRITE SUMMARY\n" + std::string(80, '=') + "\n\n" +
                       std::string(80, '-') + "\nFINAL STATE AFTER ALL REWRITES\n" + std::string(80, '-'));
  // With no steps the final state is null, not a record with a count of 0.
  EXPECT_EQ(to_json(generate_rewrite_summary_json({}), JsonStyle::Compact), "{\"steps\": [], \"final_state\": null}");
  Value first = Value::map({{"step_name", "a"}, {"has_changes", true}, {"added", Value::list()}, {"removed", Value::list()}});
  // The flag decides: with has_changes false the step prints "No changes", even though all three
  // of its lists hold names.
  Value same = Value::map({{"step_name", "b"}, {"has_changes", false}, {"added", Value::list({"q"})},
                           {"removed", Value::list({"r"})}, {"modified", Value::list({"m"})}});
  // No features are supplied for "m", so BEFORE and AFTER print as headings with nothing below
  // them instead of failing.
  Value missing_before = Value::map({{"step_name", "c"}, {"has_changes", true}, {"added", Value::list()},
                                     {"removed", Value::list()}, {"modified", Value::list({"m"})}});
  std::string txt = generate_rewrite_summary_txt({first, same, missing_before});
  EXPECT_NE(txt.find("### b\n    No changes\n\n"), std::string::npos);
  EXPECT_NE(txt.find("      m:\n        BEFORE:\n        AFTER:\n\n"), std::string::npos);
  // A missing feature is tolerated, but a step that lacks its required keys raises KeyError.
  EXPECT_THROW(generate_rewrite_summary_txt({Value::map({{"step_name", "a"}})}), KeyError);
}

}  // namespace
}  // namespace tarnwick::shared
