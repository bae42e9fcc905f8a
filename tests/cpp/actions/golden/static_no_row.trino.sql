
            SELECT
            
            '' AS "NAME",
            
            '' AS "N",
            
            '' AS "DOC"
            
            FROM (VALUES (NULL)) AS t(KEY) WHERE FALSE
        