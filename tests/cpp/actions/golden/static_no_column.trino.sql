
            SELECT NULL
        