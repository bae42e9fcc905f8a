/* START_OF_QUERY reference: default */

WITH
CTE_2R888Z5N_0 AS (
SELECT
	make_array(NAMED_STRUCT('a', 1, 'b', CAST(NULL AS VARCHAR) /* NULL::UNSPECIFIED is by convention VARCHAR */), NAMED_STRUCT('a', CAST(NULL AS VARCHAR) /* NULL::UNSPECIFIED is by convention VARCHAR */, 'b', 'q')) AS "X", 
	NAMED_STRUCT('a', 2, 'b', CAST(NULL AS VARCHAR) /* NULL::UNSPECIFIED is by convention VARCHAR */) AS "Y"


)

/*
reference = default [final layer=1]
CteTypeEnum.FINAL
*/

SELECT
"X", "Y"
FROM CTE_2R888Z5N_0

/* END_OF_QUERY reference: default */
