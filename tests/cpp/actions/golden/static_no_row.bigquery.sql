
                SELECT
                
                '' AS `NAME`,
                
                '' AS `N`,
                
                '' AS `DOC`
                
                FROM (SELECT 1) WHERE FALSE
            