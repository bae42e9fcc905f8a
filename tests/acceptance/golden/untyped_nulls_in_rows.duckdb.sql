/* START_OF_QUERY reference: default */

WITH
CTE_2R888Z5N_0 AS (
SELECT
	CAST(ARRAY[CAST(STRUCT_PACK("a" := 1, "b" := CAST(NULL AS VARCHAR) /* NULL::UNSPECIFIED is by convention VARCHAR */) AS ROW("a" BIGINT, "b" VARCHAR)), CAST(STRUCT_PACK("a" := CAST(NULL AS VARCHAR) /* NULL::UNSPECIFIED is by convention VARCHAR */, "b" := 'q') AS ROW("a" BIGINT, "b" VARCHAR))] AS ROW("a" BIGINT, "b" VARCHAR)[]) AS "X", 
	STRUCT_PACK("a" := 2, "b" := CAST(NULL AS VARCHAR) /* NULL::UNSPECIFIED is by convention VARCHAR */) AS "Y"


)

/*
reference = default [final layer=1]
CteTypeEnum.FINAL
*/

SELECT
"X", "Y"
FROM CTE_2R888Z5N_0

/* END_OF_QUERY reference: default */
