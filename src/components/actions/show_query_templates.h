// The Corvex queries SHOW writes for each entity family (Jinja texts). Each
// begins with a line break and ends with a line break and four spaces; the
// indentation is part of the text.
#pragma once

namespace tarnwick::actions::show_templates {

// Features: the registry tables of the request's connection. Positions are fractional, so POSITION is read as DOUBLE.
inline constexpr const char *kShowFeaturesTemplate = R"j(
        WITH
            ID := INPUT(VARCHAR),

            SOURCE_FEATURES := EXTERNAL_SQL_QUERY('
                SELECT
                    f.project_id,
                    f.name,
                    f.function,
                    f.params,
                    f.status,
                    f.position,
                    f.description,
                    f.meta,
                    f.created_at,
                    f.created_by,
                    f.updated_at,
                    f.updated_by,
                    f.unnamed_dependencies,
                    fc.datatype,
                    fc.signature,
                    fc.dependencies,
                    fc.restrictions,
                    fc.properties,
                    fc.inputs,
                    fc.formula
                FROM {{ registry_db }}.features f
                JOIN {{ registry_db }}.features_computed fc ON f.id = fc.id
                WHERE f.id=%ID
            '),

            PROJECT_ID := EXTERNAL_SQL_EXTRACT(project_id FROM SOURCE_FEATURES AS VARCHAR),
            NAME := EXTERNAL_SQL_EXTRACT(name FROM SOURCE_FEATURES AS VARCHAR),
            FUNCTION := EXTERNAL_SQL_EXTRACT(function FROM SOURCE_FEATURES AS VARCHAR),

            PARAMS := EXTERNAL_SQL_EXTRACT(params FROM SOURCE_FEATURES AS JSON),
            STATUS := EXTERNAL_SQL_EXTRACT(status FROM SOURCE_FEATURES AS VARCHAR),
            POSITION := EXTERNAL_SQL_EXTRACT(position FROM SOURCE_FEATURES AS DOUBLE),
            DESCRIPTION := EXTERNAL_SQL_EXTRACT(description FROM SOURCE_FEATURES AS VARCHAR),
            META := EXTERNAL_SQL_EXTRACT(meta FROM SOURCE_FEATURES AS JSON),

            CREATED_AT := EXTERNAL_SQL_EXTRACT(created_at FROM SOURCE_FEATURES AS TIMESTAMP),
            CREATED_BY := EXTERNAL_SQL_EXTRACT(created_by FROM SOURCE_FEATURES AS VARCHAR),
            UPDATED_AT := EXTERNAL_SQL_EXTRACT(updated_at FROM SOURCE_FEATURES AS TIMESTAMP),
            UPDATED_BY := EXTERNAL_SQL_EXTRACT(updated_by FROM SOURCE_FEATURES AS VARCHAR),

            UNNAMED_DEPENDENCIES := EXTERNAL_SQL_EXTRACT(unnamed_dependencies FROM SOURCE_FEATURES AS JSON),

            DATATYPE := EXTERNAL_SQL_EXTRACT(datatype FROM SOURCE_FEATURES AS VARCHAR),
            SIGNATURE := EXTERNAL_SQL_EXTRACT(signature FROM SOURCE_FEATURES AS VARCHAR),
            DEPENDENCIES := EXTERNAL_SQL_EXTRACT(dependencies FROM SOURCE_FEATURES AS JSON),
            RESTRICTIONS := EXTERNAL_SQL_EXTRACT(restrictions FROM SOURCE_FEATURES AS JSON),
            PROPERTIES := EXTERNAL_SQL_EXTRACT(properties FROM SOURCE_FEATURES AS JSON),
            INPUTS := EXTERNAL_SQL_EXTRACT(inputs FROM SOURCE_FEATURES AS JSON),
            FORMULA := EXTERNAL_SQL_EXTRACT(formula FROM SOURCE_FEATURES AS VARCHAR),

            ID := BIND_SQL(SELECT id FROM {{ registry_db }}.features)
        SELECT
            {% for col, alias in final_columns_displayed -%}
            {{ col }}{% if alias is not none %} AS {{ alias }}{% endif %},
            {% endfor %}
        WHERE ({{ where }}) -- "CRITERIA"
        {% if order_by is not none %}ORDER BY {% for item in order_by %}{{item.column}}{{ ' DESC' if item.order=='DESC' }}{{ ', ' if not loop.last }}{% endfor %}{% endif %}
        LIMIT {{limit}}
    )j";

// Functions: the SHOW FUNCTIONS rows loaded as data_table.
inline constexpr const char *kShowFunctionsTemplate = R"j(
        WITH
            NAME := INPUT(VARCHAR),
            SOURCE_FUNCTIONS := EXTERNAL_SQL_QUERY(`
                SELECT
                    NAME,
                    CATEGORY,
                    SUBCATEGORY,
                    DISPLAY_ORDER,
                    DESCRIPTION,
                    ALIASES,
                    OPERATOR,
                    HAS_OPERATOR_FORM,
                    PARAMETERS::JSON as PARAMETERS,
                    RESTRICTIONS::JSON as RESTRICTIONS,
                    INFERENCE_MODE,
                    EVALUATION_MODE,
                    TAGS,
                    SIGNATURES_COUNT,
                    EXAMPLES_COUNT,
                    LINKED_FUNCTIONS,
                    NOTES,
                    SEE_ALSO
                FROM data_table
                WHERE name=%NAME
            `),
            CATEGORY := EXTERNAL_SQL_EXTRACT(CATEGORY FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            SUBCATEGORY := EXTERNAL_SQL_EXTRACT(SUBCATEGORY FROM SOURCE_FUNCTIONS AS VARCHAR),
            DISPLAY_ORDER := EXTERNAL_SQL_EXTRACT(DISPLAY_ORDER FROM SOURCE_FUNCTIONS AS ARRAY(BIGINT)),
            DESCRIPTION := EXTERNAL_SQL_EXTRACT(DESCRIPTION FROM SOURCE_FUNCTIONS AS VARCHAR),
            ALIASES := EXTERNAL_SQL_EXTRACT(ALIASES FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            OPERATOR := EXTERNAL_SQL_EXTRACT(OPERATOR FROM SOURCE_FUNCTIONS AS VARCHAR),
            HAS_OPERATOR_FORM := EXTERNAL_SQL_EXTRACT(HAS_OPERATOR_FORM FROM SOURCE_FUNCTIONS AS BOOLEAN),
            PARAMETERS := EXTERNAL_SQL_EXTRACT(PARAMETERS FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            RESTRICTIONS := EXTERNAL_SQL_EXTRACT(RESTRICTIONS FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            INFERENCE_MODE := EXTERNAL_SQL_EXTRACT(INFERENCE_MODE FROM SOURCE_FUNCTIONS AS VARCHAR),
            EVALUATION_MODE := EXTERNAL_SQL_EXTRACT(EVALUATION_MODE FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            TAGS := EXTERNAL_SQL_EXTRACT(TAGS FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            SIGNATURES_COUNT := EXTERNAL_SQL_EXTRACT(SIGNATURES_COUNT FROM SOURCE_FUNCTIONS AS BIGINT),
            EXAMPLES_COUNT := EXTERNAL_SQL_EXTRACT(EXAMPLES_COUNT FROM SOURCE_FUNCTIONS AS BIGINT),
            LINKED_FUNCTIONS := EXTERNAL_SQL_EXTRACT(LINKED_FUNCTIONS FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            NOTES := EXTERNAL_SQL_EXTRACT(NOTES FROM SOURCE_FUNCTIONS AS VARCHAR),
            SEE_ALSO := EXTERNAL_SQL_EXTRACT(SEE_ALSO FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            NAME := BIND_SQL(SELECT NAME FROM data_table GROUP BY NAME)
        SELECT
            {% for col, alias in final_columns_computed -%}
            {{ col }}{% if alias is not none %} AS {{ alias }}{% endif %},
            {% endfor %}
        WHERE ({{ where }}) -- "CRITERIA"
        {% if order_by is not none %}ORDER BY {% for item in order_by %}{{item.column}}{{ ' DESC' if item.order=='DESC' }}{{ ', ' if not loop.last }}{% endfor %}{% endif %}
        LIMIT {{limit}}
    )j";

// Signatures: the SHOW FUNCTION SIGNATURES rows, addressed by UNIQID.
inline constexpr const char *kShowFunctionSignaturesTemplate = R"j(
        WITH
            UNIQID := INPUT(VARCHAR),
            SOURCE_FUNCTIONS := EXTERNAL_SQL_QUERY(`
                SELECT
                    UNIQID,
                    NAME,
                    CATEGORY,
                    DISPLAY_ORDER,
                    LABEL,
                    DESCRIPTION,
                    SIGNATURE,
                    PARAMETER_NAMES,
                    PARAMETER_TYPES,
                    RETURN_TYPE,
                    RETURN_DESCRIPTION,
                    GENERICS,
                    NOTES,
                    OPERATOR
                FROM data_table
                WHERE UNIQID=%UNIQID
            `),
            NAME := EXTERNAL_SQL_EXTRACT(NAME FROM SOURCE_FUNCTIONS AS VARCHAR),
            CATEGORY := EXTERNAL_SQL_EXTRACT(CATEGORY FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            DISPLAY_ORDER := EXTERNAL_SQL_EXTRACT(DISPLAY_ORDER FROM SOURCE_FUNCTIONS AS ARRAY(BIGINT)),
            LABEL := EXTERNAL_SQL_EXTRACT(LABEL FROM SOURCE_FUNCTIONS AS VARCHAR),
            DESCRIPTION := EXTERNAL_SQL_EXTRACT(DESCRIPTION FROM SOURCE_FUNCTIONS AS VARCHAR),
            SIGNATURE := EXTERNAL_SQL_EXTRACT(SIGNATURE FROM SOURCE_FUNCTIONS AS VARCHAR),
            PARAMETER_NAMES := EXTERNAL_SQL_EXTRACT(PARAMETER_NAMES FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            PARAMETER_TYPES := EXTERNAL_SQL_EXTRACT(PARAMETER_TYPES FROM SOURCE_FUNCTIONS AS ARRAY(VARCHAR)),
            RETURN_TYPE := EXTERNAL_SQL_EXTRACT(RETURN_TYPE FROM SOURCE_FUNCTIONS AS VARCHAR),
            RETURN_DESCRIPTION := EXTERNAL_SQL_EXTRACT(RETURN_DESCRIPTION FROM SOURCE_FUNCTIONS AS VARCHAR),
            GENERICS := EXTERNAL_SQL_EXTRACT(GENERICS FROM SOURCE_FUNCTIONS AS JSON),
            NOTES := EXTERNAL_SQL_EXTRACT(NOTES FROM SOURCE_FUNCTIONS AS VARCHAR),
            OPERATOR := EXTERNAL_SQL_EXTRACT(OPERATOR FROM SOURCE_FUNCTIONS AS VARCHAR),
            UNIQID := BIND_SQL(SELECT UNIQID FROM data_table GROUP BY UNIQID)
        SELECT
            {% for col, alias in final_columns_computed -%}
            {{ col }}{% if alias is not none %} AS {{ alias }}{% endif %},
            {% endfor %}
        WHERE ({{ where }}) -- "CRITERIA"
        {% if order_by is not none %}ORDER BY {% for item in order_by %}{{item.column}}{{ ' DESC' if item.order=='DESC' }}{{ ', ' if not loop.last }}{% endfor %}{% endif %}
        LIMIT {{limit}}
    )j";

// Tests: the SHOW FUNCTION TESTS rows.
inline constexpr const char *kShowFunctionTestsTemplate = R"j(
        WITH
            NAME := INPUT(VARCHAR),
            SOURCE_TESTS := EXTERNAL_SQL_QUERY(`
                SELECT
                    NAME,
                    CATEGORY,
                    DISPLAY_ORDER,
                    CALL AS COMMAND_CALL,
                    EXPECTED_CORVEX,
                    EXPECTED_OUTPUT,
                    EXPECTED_TYPE,
                    NOTE,
                    RESTRICTIONS
                FROM data_table
                WHERE NAME=%NAME
            `),
            CATEGORY := EXTERNAL_SQL_EXTRACT(CATEGORY FROM SOURCE_TESTS AS ARRAY(VARCHAR)),
            DISPLAY_ORDER := EXTERNAL_SQL_EXTRACT(DISPLAY_ORDER FROM SOURCE_TESTS AS ARRAY(BIGINT)),
            COMMAND_CALL := EXTERNAL_SQL_EXTRACT(COMMAND_CALL FROM SOURCE_TESTS AS VARCHAR),
            EXPECTED_CORVEX := EXTERNAL_SQL_EXTRACT(EXPECTED_CORVEX FROM SOURCE_TESTS AS VARCHAR),
            EXPECTED_OUTPUT := EXTERNAL_SQL_EXTRACT(EXPECTED_OUTPUT FROM SOURCE_TESTS AS VARCHAR),
            EXPECTED_TYPE := EXTERNAL_SQL_EXTRACT(EXPECTED_TYPE FROM SOURCE_TESTS AS VARCHAR),
            NOTE := EXTERNAL_SQL_EXTRACT(NOTE FROM SOURCE_TESTS AS VARCHAR),
            RESTRICTIONS := EXTERNAL_SQL_EXTRACT(RESTRICTIONS FROM SOURCE_TESTS AS ARRAY(VARCHAR)),
            NAME := BIND_SQL(SELECT NAME FROM data_table GROUP BY NAME)
        SELECT
            {% for col, alias in final_columns_computed -%}
            {{ col }}{% if alias is not none %} AS {{ alias }}{% endif %},
            {% endfor %}
        WHERE ({{ where }}) -- "CRITERIA"
        {% if order_by is not none %}ORDER BY {% for item in order_by %}{{item.column}}{{ ' DESC' if item.order=='DESC' }}{{ ', ' if not loop.last }}{% endfor %}{% endif %}
        LIMIT {{limit}}
    )j";

// Documentation pages: the SHOW DOCS rows; metadata pages and unreferenced pages never show.
inline constexpr const char *kShowDocsTemplate = R"j(
        WITH
            NAME := INPUT(VARCHAR),
            SOURCE_DOCS := EXTERNAL_COLUMNS(
                name VARCHAR BIND TO NAME,
                category VARCHAR,
                display_order BIGINT[],
                content VARCHAR
                FROM TABLE(data_table)
            ),
            CATEGORY := IF(NAME LIKE '%syntax_reference%page.md', 'SYNTAX_REFERENCE', SOURCE_DOCS[category]),
            DISPLAY_ORDER := SOURCE_DOCS[display_order],
            TITLE := REGEX_EXTRACT_FIRST(CONTENT, 'title(?:_page)?:\s*(.+)', 1),
            CONTENT := SOURCE_DOCS[content],
            {% for col, alias in final_columns_computed_not_displayed -%}
            {{ col }}{% if alias is not none %} AS {{ alias }}{% endif %},
            {% endfor %}
        SELECT
            {% for col, alias in final_columns_displayed -%}
            {{ col }}{% if alias is not none %} AS {{ alias }}{% endif %},
            {% endfor %}
        FOR
            NAME := BIND_SQL(SELECT name FROM data_table)
        WHERE ({{ where }}) AND NAME NOT LIKE '%metadata.md' AND NAME NOT LIKE '%-unref%' -- "CRITERIA"
        {% if order_by is not none %}ORDER BY {% for item in order_by %}{{item.column}}{{ ' DESC' if item.order=='DESC' }}{{ ', ' if not loop.last }}{% endfor %}{% endif %}
        LIMIT {{limit}}
    )j";

}  // namespace tarnwick::actions::show_templates
