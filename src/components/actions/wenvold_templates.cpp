// The texts of the definition changes: the result statement over the
// per-feature statuses, and the Corvex queries that prove a variant or a
// macro translates and that bind a prepared statement's inputs.
#include "components/actions/wenvold.h"

namespace tarnwick::actions {

// Holds Jinja-style texts that are each rendered into one query, so the names in braces must match
// the keys set by the rendering code. The result template puts its texts between single quotes and
// passes each through sanitize first, while the other templates paste names and types as Corvex
// syntax. Commas inside lists depend on loop.last, so that none trails the final item. In the
// binding template a single macro writes the bindings, which go into WITH for one input table and
// after FOR CROSS for several; a group of several inputs is bound as a tuple from one SELECT.
const char *const kWenvoldResultTemplate =
    "\n"
    "                    SELECT feature_name, status, message\n"
    "                    {% if language in [LanguageEnum.DUCKDB, LanguageEnum.TRINO, LanguageEnum.DATAFUSION] %}\n"
    "                    FROM (VALUES {% for feature_name, details in features_result.items() %}('{{ sanitize(feature_name, language) }}', '{{ sanitize(details[0], language) }}', '{{ sanitize(details[1], language) }}'){{ ', ' if not loop.last }}{% endfor %}) AS t(feature_name, status, message)\n"
    "                    {% elif language == LanguageEnum.BIGQUERY %}\n"
    "                    FROM UNNEST([\n"
    "                        {% for feature_name, details in features_result.items() %}\n"
    "                        STRUCT('{{ sanitize(feature_name, language) }}' as feature_name, '{{ sanitize(details[0], language) }}' as status, '{{ sanitize(details[1], language) }}' as message){{ ', ' if not loop.last }}\n"
    "                        {% endfor %}\n"
    "                    ]){% endif %}\n"
    "                ";

// Binding each replacement to a typed null gives the query a type to work with and needs no data.
// With base M, origin A and replacement B of type T, it reads: WITH B := BIND_VALUE(NULL(T)), V :=
// VARIANT(M REPLACING FEATURES A WITH B) SELECT V. The comma after each binding is unconditional
// because the variant's own definition follows. Origins are only named, so their types do not show
// in the text.
const char *const kVariantCheckTemplate =
    "\n"
    "        WITH\n"
    "            {% for replacement_name, replacement_type in list_replacement.items() %}\n"
    "            {{ replacement_name }} := BIND_VALUE(NULL({{ replacement_type }})),\n"
    "            {% endfor %}\n"
    "            {{ feature.name }} := VARIANT(\n"
    "                {{ base }}\n"
    "                REPLACING FEATURES\n"
    "                    {% for origin_name, origin_type in list_origin.items() %}\n"
    "                    {{ origin_name }}{{ ', ' if not loop.last }}\n"
    "                    {% endfor %}\n"
    "                WITH\n"
    "                    {% for replacement_name, replacement_type in list_replacement.items() %}\n"
    "                    {{ replacement_name }}{{ ', ' if not loop.last }}\n"
    "                    {% endfor %}\n"
    "            )\n"
    "        SELECT\n"
    "            {{ feature.name }}\n"
    "    ";

// The macro is defined and then called with its own inputs as arguments, since selecting it
// without a call would not exercise them. For inputs X and Y of a macro F the last line is "F"(X,
// Y), in the same order as after USING INPUT because both loops walk the same map. As in the
// variant check, the inputs are typed nulls and each binding ends in a comma because the macro's
// definition comes next.
const char *const kMacroCheckTemplate =
    "\n"
    "        WITH\n"
    "            {% for input_name, input_type in list_inputs.items() %}\n"
    "            {{ input_name }} := BIND_VALUE(NULL({{ input_type }})),\n"
    "            {% endfor %}\n"
    "            {{ feature.name }} := MACRO(\n"
    "                {{ base }}\n"
    "                USING INPUT\n"
    "                    {% for input_name, input_type in list_inputs.items() %}\n"
    "                    {{ input_name }}{{ ', ' if not loop.last }}\n"
    "                    {% endfor %}\n"
    "            )\n"
    "        SELECT\n"
    "            \"{{ feature.name }}\"({% for input_name, input_type in list_inputs.items() %}{{ input_name }}{{ ', ' if not loop.last }}{% endfor %})\n"
    "    ";

// Each input table is bound on its own; with more than one the query
// crosses them, which a plain FOR would refuse, so they go in FOR CROSS.
const char *const kPreparedStatementBindingTemplate =
    "\n"
    "        {% macro bindings() %}\n"
    "            {% for position, feature_input_names_in_group in feature_input_names_grouped.items() %}\n"
    "                {% if feature_input_names_in_group|length > 1 %}\n"
    "                ({% for feature in feature_input_names_in_group %}{{ feature }}{{ ', ' if not loop.last }}{% endfor %}) :=\n"
    "                BIND_SQL(SELECT {% for feature in feature_input_names_in_group %}\"{{ generate_new_feature_name(feature) }}\" AS {{ corvex_identifier_to_flexible_sql(feature, language) }}{{ ', ' if not loop.last }}{% endfor %} FROM INPUT_TABLE_{{ position }})\n"
    "                {% else %}\n"
    "                {{ feature_input_names_in_group[0] }} :=\n"
    "                BIND_SQL(SELECT \"{{ generate_new_feature_name(feature_input_names_in_group[0]) }}\" AS {{ corvex_identifier_to_flexible_sql(feature_input_names_in_group[0], language) }} FROM INPUT_TABLE_{{ position }})\n"
    "                {% endif %}\n"
    "                {{ ', ' if not loop.last }}\n"
    "            {% endfor %}\n"
    "        {% endmacro %}\n"
    "        {% set crossed = feature_input_names_grouped|length > 1 %}\n"
    "        {% if not crossed %}\n"
    "        WITH\n"
    "        {{ bindings() }}\n"
    "        {% endif %}\n"
    "        SELECT\n"
    "            {% for feature_input_name in feature_input_names %}\n"
    "            {{ feature_input_name }},\n"
    "            {% endfor %}\n"
    "            {{ base }} AS {{ feature_name }}\n"
    "        {% if crossed %}\n"
    "        FOR CROSS\n"
    "        {{ bindings() }}\n"
    "        {% endif %}\n"
    "    ";

}  // namespace tarnwick::actions
