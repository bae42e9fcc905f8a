// The query writer: the layer plan of one SELECT turned into one SQL
// statement (a chain of table expressions, one per layer, then the final
// SELECT), framed by two comment markers naming the request reference; for
// QUERYPLAN, a readable display of the plan instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/misc/models.h"
#include "shared/enums.h"

namespace tarnwick::translator::query {

// Writes the query. `query_attributes` null raises
// "QUERY-ATTRIBUTES-NOT-SET"; the feature set is planned (prepare_query)
// and must already be typed. Intermediate results are reported into the
// request's output record ("nodes", "local_features create_query before
// prepare", "compute features per layer (create)", "local_features
// create_query", "query_plan_to_display", "query_plan").
std::string create_query(const datamodel::QueryAttributes *query_attributes,
                         const datamodel::LocalFeaturesPtr &local_features_specific,
                         const std::vector<std::string> &features_non_affected = {},
                         shared::LanguageEnum language = shared::LanguageEnum::CORVEX,
                         const std::vector<std::string> &options = {}, bool debug_mode = false,
                         const std::optional<std::string> &reference = std::nullopt);

// The text of a debug layer comment and of the plan display, as the driver
// writes them (exposed for the writers' tests).
inline constexpr const char *kQueryPlanDisplayTemplate = R"j(

        -- PARAMETERS
        query_attributes = {{ pprint(query_attributes) }}

        -- NODES TO COMPUTE
        final_nodes = {{ local_features_specific.final_nodes }}
        intermediary_nodes = {{ local_features_specific.intermediary_nodes }}
        isolated_features = {{ local_features_specific.isolated_features }}

        -- QUERY PLAN
        {% for stage in query_plan %}
        {{ stage }}
        {% for feature in stage.fields_or_features_to_compute %}
        {{ feature }} -> {{ local_features.get(feature).function }}{{ pprint(local_features.get(feature).params) }}
        {% endfor %}
        {% endfor %}

        -- LOCAL FEATURES
        {{ pprint(local_features) }}

        )j";

// Every value placed inside the comment goes through sql_comment_text, so
// that neither a reference nor a WHERE literal can end the comment.
inline constexpr const char *kLayerCommentTemplate = R"j(

/*
    reference = {{ sql_comment_text(reference|string) }} [stage.layer = {{ stage.layer }}]
    stage.layer_functions = {{ sql_comment_text(stage.layer_functions|string) }} => {{ stage.cte_type }}
    stage.fields_or_features_to_compute = {{ sql_comment_text(stage.fields_or_features_to_compute|string) }}
    stage.fields_or_features_to_report = {{ sql_comment_text(stage.fields_or_features_to_report|string) }}
    {% if features_non_affected and features_non_affected|length > 0 %}features_non_affected = {{ sql_comment_text(features_non_affected|string) }}{% endif %}
    {% if ne(where_for_this_layer) %}where_for_this_layer = {% for where in where_for_this_layer.get_inner_exprs(local_features=local_features) %}{{ sql_comment_text(jexpr(where)) }}{{ ', ' if not loop.last }}{% endfor %}{% endif %}
    */

)j";

// Binds create_query into the service table's create_query slot.
void bind_create_query_slot();

}  // namespace tarnwick::translator::query
