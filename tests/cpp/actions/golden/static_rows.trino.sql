
            SELECT
                "NAME",
                "N",
                "DOC"
                
            FROM
            (
                VALUES
                (
                    CAST('a''b' AS VARCHAR),
                    CAST('1' AS BIGINT),
                    CAST('{}' AS JSON)
                    
                ),
                (
                    CAST('' AS VARCHAR),
                    CAST(NULL AS BIGINT),
                    CAST(NULL AS JSON)
                    
                )
                
            ) AS t (
                "NAME",
                "N",
                "DOC"
                
            )
        