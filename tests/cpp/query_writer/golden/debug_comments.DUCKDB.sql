/* START_OF_QUERY reference: debug_comments */

WITH


/*
    reference = debug_comments [stage.layer = 0]
    stage.layer_functions = ['BIND_SQL'] => CteTypeEnum.KEYS_AND_INPUTS
    stage.fields_or_features_to_compute = ['bind']
    stage.fields_or_features_to_report = []
    
    
    */
CTE_279WV1Y9_0 AS (


(
                SELECT t2."k.a/b", t2."v:@#"
                FROM (SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t("k.a/b", "v:@#"))
                AS t2
            )



), 


/*
    reference = debug_comments [stage.layer = 1]
    stage.layer_functions = ['EXTRACT_FROM_TABLE'] => CteTypeEnum.STANDARD
    stage.fields_or_features_to_compute = ['k.a/b', 'v:@#']
    stage.fields_or_features_to_report = []
    
    
    */
CTE_279WV1Y9_1 AS (
SELECT
	CAST("k.a/b" AS BIGINT) AS "k.a/b", 
	CAST("v:@#" AS BIGINT) AS "v:@#"
FROM CTE_279WV1Y9_0

), 


/*
    reference = debug_comments [stage.layer = 2]
    stage.layer_functions = ['ADD', 'GREATER_THAN'] => CteTypeEnum.STANDARD
    stage.fields_or_features_to_compute = ['s', 'w']
    stage.fields_or_features_to_report = ['k.a/b']
    
    where_for_this_layer = "w"
    */
CTE_279WV1Y9_2 AS (
SELECT
	CAST("v:@#" + 1 AS BIGINT) AS "s", 
	"k.a/b"
FROM CTE_279WV1Y9_1
WHERE 
    
            
                ("v:@#" > 10)
            
        
)

/*
reference = debug_comments [final layer=3]
CteTypeEnum.FINAL
*/

SELECT
"k.a/b", "s"
FROM CTE_279WV1Y9_2

/* END_OF_QUERY reference: debug_comments */
