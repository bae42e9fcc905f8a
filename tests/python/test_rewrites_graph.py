"""The per-query graph rewrites at their module paths."""

from tarnwick._engine.components.translator.rewrites import rewrite_external_ml
from tarnwick._engine.components.translator.rewrites import rewrite_features_agg_full_table as full
from tarnwick._engine.components.translator.rewrites import rewrite_features_agg_transform as in_transform
from tarnwick._engine.components.translator.rewrites import rewrite_features_array_merge_join as merge
from tarnwick._engine.components.translator.rewrites import rewrite_features_extend as extend
from tarnwick._engine.components.translator.rewrites import rewrite_features_tables as tables
from tarnwick._engine.components.translator.rewrites import rewrite_features_transform_u as keys
from tarnwick._engine.components.translator.rewrites import rewrite_related as related
from tarnwick._engine.datamodel.expr_and_features.classes import Feature, LocalFeatures


def test_every_part_is_at_its_module_path():
    assert callable(related.rewrite_related) and callable(related.get_input_features)
    assert callable(related.find_group_by_in_dependencies)
    assert callable(full.rewrite_features_agg_full_table) and callable(full._group_by_to_group_by_ref)
    assert callable(in_transform.rewrite_features_agg_transform)
    assert callable(merge.rewrite_features_array_merge_join) and callable(keys.rewrite_features_transform_u)
    assert callable(keys.get_input_features_from_dependencies) and callable(keys.is_constant_context)
    assert callable(extend.rewrite_features_extend) and callable(extend._get_row_field_details)
    assert callable(tables.rewrite_features_tables) and callable(tables.get_local_input_features_from_feature_names)
    assert callable(rewrite_external_ml.rewrite_external_ml)


def test_helpers_answer_as_the_engine_does():
    assert full.feature_to_feature_ref("S") == "FEATURE_OR_FIELD_24G1QG38"
    assert extend.feature_to_feature_ref("C") == in_transform.feature_to_feature_ref("C") == "FEATURE_OR_FIELD_UT4S4BZ7"
    assert in_transform._sanitize_nodes(["A", None, "B", "A"]) == ["A", "B"]
    assert tables._jexpr_for_bind_columns_template(7) == "7"


def test_a_set_without_work_is_left_alone():
    a = Feature(name="A", function="ADD")
    lf = LocalFeatures({"A": a})
    related.rewrite_related(lf)
    extend.rewrite_features_extend(lf)
    rewrite_external_ml.rewrite_external_ml(lf)
    assert list(lf.keys()) == ["A"]
