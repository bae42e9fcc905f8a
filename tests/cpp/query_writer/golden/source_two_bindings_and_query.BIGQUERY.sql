/* START_OF_QUERY reference: source_two_bindings_and_query */

WITH
CTE_YVFPFRRU_0 AS (
SELECT
	`keys`.`country.code` AS `country.code`,
	`days`.`day/1` AS `day/1`,
	`COUNTRIES_QUERY`.final_row AS `countries`,
	CAST(NULL AS BOOLEAN) AS `EXTERNAL_WITH_BINDINGS_T`
FROM (SELECT * FROM (VALUES ('FR'), ('DE'), ('XX')) AS t("country.code")) AS `keys`
CROSS JOIN ((
                SELECT t2.`day/1`
                FROM (SELECT * FROM (VALUES (1), (2)) AS t("day/1"))
                AS t2
            )) AS `days`
LEFT JOIN (SELECT *, ROW(name) AS final_row FROM (SELECT * FROM (VALUES ('FR', 'France'), ('DE', 'Germany'), ('%x', 'SELF.code')) AS c(code, name))) AS `COUNTRIES_QUERY` ON (`COUNTRIES_QUERY`.`code` = `keys`.`country.code`)
), 
CTE_YVFPFRRU_1 AS (
SELECT
	CAST(`countries` AS STRUCT<name STRING>) AS `countries`, 
	CAST(`country.code` AS STRING) AS `country.code`, 
	CAST(`day/1` AS INT64) AS `day/1`
FROM CTE_YVFPFRRU_0

)

/*
reference = source_two_bindings_and_query [final layer=2]
CteTypeEnum.FINAL
*/

SELECT
`country.code`, `day/1`, `countries`
FROM CTE_YVFPFRRU_1

/* END_OF_QUERY reference: source_two_bindings_and_query */
