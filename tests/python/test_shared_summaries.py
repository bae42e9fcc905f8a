"""Rewrite summaries reach the data model by its module path."""
import sys
import types

from tarnwick._engine.shared import context_vars as cv

MODEL = "tarnwick._engine.datamodel.expr_and_features.classes"


def test_summaries_use_the_data_model_by_module_path(monkeypatch):
    model = types.ModuleType(MODEL)

    class LocalFeatures:
        def __init__(self, features):
            self.features = features

    def to_readable(lf):
        return {name: {"function": "F", "feature_type": "BIGINT", "params": {}} for name in lf.features}

    def compare(prev, cur):
        added = [n for n in cur if n not in prev]
        removed = [n for n in prev if n not in cur]
        return {"has_changes": bool(added or removed), "added": added, "removed": removed, "modified": []}

    model.LocalFeatures = LocalFeatures
    model.local_features_to_readable_format = to_readable
    model.compare_local_features_readable = compare
    monkeypatch.setitem(sys.modules, MODEL, model)

    outputs = {"local_features_base": LocalFeatures(["a"]), "LOCAL_FEATURES_after": LocalFeatures(["a", "b"]),
               "local_features_note": "text", "other": LocalFeatures(["z"])}
    steps, number = cv._process_local_features_for_summary(
        outputs, {"r.local_features_base": "002", "r.LOCAL_FEATURES_after": "005"}, "r")
    assert number == 5
    assert [s["step_name"] for s in steps] == ["local_features_base", "LOCAL_FEATURES_after"]
    assert steps[1]["added"] == ["b"]
    text = cv._generate_rewrite_summary_txt(steps)
    assert "### LOCAL_FEATURES_after\n    Added (1):\n\n      b : BIGINT := F(\n      )\n" in text
    summary = cv._generate_rewrite_summary_json(steps)
    assert list(summary) == ["steps", "final_state"] and summary["final_state"]["feature_count"] == 2


def test_without_a_data_model_nothing_is_a_snapshot():
    assert cv._process_local_features_for_summary({"local_features_x": object(), "local_features_y": 1}, {}, "r") \
        == ([], None)
