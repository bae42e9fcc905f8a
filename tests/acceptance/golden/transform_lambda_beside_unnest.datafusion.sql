refused: ('TRANSFORM-NOT-IMPLEMENTED', "TRANSFORM_L is not implemented for ctx.language=<LanguageEnum.DATAFUSION: 'DATAFUSION'>")
