

        -- PARAMETERS
        query_attributes = {
    "group_by": "{\"kind\":\"ARRAY\",\"value\":[]}",
    "having": "{\"kind\":\"EMPTY\"}",
    "limit": "{\"kind\":\"EMPTY\"}",
    "offset": "{\"kind\":\"EMPTY\"}",
    "options": {},
    "order_by": "{\"kind\":\"ARRAY\",\"value\":[]}",
    "order_by_asc_desc": "{\"kind\":\"ARRAY\",\"value\":[]}",
    "order_by_nulls": "{\"kind\":\"ARRAY\",\"value\":[]}",
    "select": "{\"kind\":\"ARRAY\",\"value\":[{\"kind\":\"IDENTIFIER\",\"value\":\"k.a/b\"},{\"kind\":\"IDENTIFIER\",\"value\":\"s\"}]}",
    "select_alias": "{\"kind\":\"ARRAY\",\"value\":[]}",
    "select_hidden": "{\"kind\":\"ARRAY\",\"value\":[]}",
    "where": "{\"kind\":\"IDENTIFIER\",\"value\":\"w\"}"
}

        -- NODES TO COMPUTE
        final_nodes = ['k.a/b', 's', 'w']
        intermediary_nodes = ['bind', 'k.a/b', 'v:@#']
        isolated_features = ['bind']

        -- QUERY PLAN
        
        layer=0 layer_functions=['BIND_SQL'] cte_type=CteTypeEnum.KEYS_AND_INPUTS fields_or_features_to_compute=['bind'] fields_or_features_to_report=[]
        
        bind -> BIND_SQL{
    "features": "{\"kind\":\"ARRAY\",\"value\":[{\"kind\":\"IDENTIFIER\",\"value\":\"k.a/b\"},{\"kind\":\"IDENTIFIER\",\"value\":\"v:@#\"}]}",
    "query": "{\"kind\":\"LITERAL\",\"type\":\"QUERY\",\"value\":\"SELECT * FROM (VALUES (1, 10), (2, 20), (3, NULL), (4, 40)) AS t(\\\"k.a/b\\\", \\\"v:@#\\\")\"}"
}
        
        
        layer=1 layer_functions=['EXTRACT_FROM_TABLE'] cte_type=CteTypeEnum.STANDARD fields_or_features_to_compute=['k.a/b', 'v:@#'] fields_or_features_to_report=[]
        
        k.a/b -> EXTRACT_FROM_TABLE{
    "feature": "{\"kind\":\"LITERAL\",\"type\":\"FEATURE\",\"value\":\"k.a/b\"}",
    "source": "{\"kind\":\"EMPTY\"}",
    "table": "{\"kind\":\"IDENTIFIER\",\"value\":\"bind\"}",
    "type": "{\"kind\":\"LITERAL\",\"type\":\"TYPE\",\"value\":\"BIGINT\"}"
}
        
        v:@# -> EXTRACT_FROM_TABLE{
    "feature": "{\"kind\":\"LITERAL\",\"type\":\"FEATURE\",\"value\":\"v:@#\"}",
    "source": "{\"kind\":\"EMPTY\"}",
    "table": "{\"kind\":\"IDENTIFIER\",\"value\":\"bind\"}",
    "type": "{\"kind\":\"LITERAL\",\"type\":\"TYPE\",\"value\":\"BIGINT\"}"
}
        
        
        layer=2 layer_functions=['ADD', 'GREATER_THAN'] cte_type=CteTypeEnum.STANDARD fields_or_features_to_compute=['s', 'w'] fields_or_features_to_report=['k.a/b']
        
        s -> ADD{
    "expr1": "{\"kind\":\"IDENTIFIER\",\"value\":\"v:@#\"}",
    "expr2": "{\"kind\":\"LITERAL\",\"type\":\"BIGINT\",\"value\":1}"
}
        
        w -> GREATER_THAN{
    "digits": "{\"kind\":\"EMPTY\"}",
    "expr1": "{\"kind\":\"IDENTIFIER\",\"value\":\"v:@#\"}",
    "expr2": "{\"kind\":\"LITERAL\",\"type\":\"BIGINT\",\"value\":10}"
}
        
        

        -- LOCAL FEATURES
        "LocalFeatures"

        