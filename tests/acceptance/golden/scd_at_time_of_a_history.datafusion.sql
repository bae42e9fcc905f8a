refused: ('EARLY-SQL-EVALUATION-FAILURE', "SQL output for identifier='X' will fail during SQL evaluation. Template: [*** NOT IMPLEMENTED YET ***].")
