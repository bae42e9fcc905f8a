
            SELECT
                `NAME`,
                `N`,
                `DOC`
                
            FROM
            UNNEST(
                CAST([
                    STRUCT(
                        'a\'b'
                            , '1'
                            , '{}'
                            
                    ), STRUCT(
                        ''
                            , 
                            NULL
                            , 
                            NULL
                            
                    )
                ] AS ARRAY<STRUCT<`NAME` STRING, `N` STRING, `DOC` STRING>>)
            ) as t
            
        