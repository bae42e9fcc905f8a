refused: ('FUNCTION-NOT-SUPPORTED-IN-DIALECT', 'Function SCD_AT_TIME is not supported in DATAFUSION')
