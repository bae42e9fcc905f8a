// Syntactic grammar of Corvex.
//
// What the rest of the engine sees of this file, and what therefore must not
// change without changing every consumer:
//   - the order of the rules: a rule's position is its rule index, carried by
//     every parse-tree node record;
//   - the order of the alternatives: where input fits several alternatives
//     the first wins, and in the left-recursive rules the position of an
//     operator alternative is its precedence;
//   - the alternative labels (#Label): each names a context class and the
//     node class name that the listener dispatches on;
//   - the element labels (name= and name+=): each names a member of its
//     context class and a node attribute;
//   - the order in which the tokens of a set (A | B | C) are written: it
//     fixes the order in which the tool declares the token accessors, which
//     is the order of the method names of the node schema.
//
// The grammar holds no actions, members or semantic predicates of its own;
// the only predicates are the precedence checks that the tool generates for
// the left-recursive rules booleanExpression, valueExpression,
// chainableExpression, primaryExpression and type.
//
// The C++ tool release in use refuses labels that are C++ keywords, so the
// operator label is written operator_ (the member name the rest of the engine
// uses), and the keyword NULL is the token NULL_ (see the lexer grammar).

parser grammar CorvexParser;

options { tokenVocab = CorvexLexer; }

// Declared for the vocabulary only: no lexer rule produces it and no parser
// rule names it. Statements are separated by SEMICOLON.
tokens { DELIMITER }

// ---------------------------------------------------------------- statements

multiStatement
    : statement (SEMICOLON statement)* SEMICOLON? EOF
    ;

singleStatement
    : statement EOF
    ;

statement
    : query                                                                   #Select
    | USE namespace_used+=namespaceIdentifier (AS alias+=identifier)?
      (COMMA namespace_used+=namespaceIdentifier (AS alias+=identifier)?)*    #UseNamespaceAsAlias
    | createMultiFeaturesStatement                                            #CreateFeatures
    | createSingleFeatureStatement                                            #CreateFeature
    | dropFeaturesStatement                                                   #DropFeatures
    | dropFeatureStatement                                                    #DropFeature
    | alterFeaturesStatement                                                  #AlterFeatures
    | alterFeatureStatement                                                   #AlterFeature
    | EXPLAIN explainOptionBlock? statement                                   #ExplainStatement
    | EXPLAIN explainOptionBlock?                                             #ExplainMultiStatements
    | FORMAT formatOptionBlock? statement                                     #FormatStatement
    | FORMAT formatOptionBlock?                                               #FormatMultiStatements
    | SHOW CREATE feature_or_features explainOptionBlock?
      features+=featureIdentifier (COMMA features+=featureIdentifier)*       #ShowCreateFeatures
    | (DESCRIBE | DESC) explainOptionBlock? featureIdentifier
      (COMMA featureIdentifier)*                                              #DescribeFeatures
    | SHOW queryShowSpecification                                             #ShowEntities
    | START TRANSACTION                                                       #StartTransaction
    | COMMIT                                                                  #CommitTransaction
    ;

createMultiFeaturesStatement
    : CREATE OR_REPLACE? TEMPORARY? FEATURES IF_NOT_EXISTS?
      (IN namespace_in=namespaceIdentifier IF_EMPTY?)?
      AS (query | LEFT_PAREN query RIGHT_PAREN)
    ;

createSingleFeatureStatement
    : CREATE OR_REPLACE? TEMPORARY? FEATURE IF_NOT_EXISTS? featureName=featureIdentifier
      (IN namespace_in=namespaceIdentifier IF_EMPTY?)?
      AS expressionFeature=expression
      (FROM from+=relation (COMMA from+=relation)*)?
    ;

dropFeatureStatement
    : DROP FEATURE if_options? featureName=featureIdentifier
    ;

alterFeatureStatement
    : ALTER FEATURE if_options? featureName=featureIdentifier
      action=(SET | ADD | REMOVE) propertyAssignments
    ;

dropFeaturesStatement
    : DROP queryShowSpecification
    ;

alterFeaturesStatement
    : ALTER queryShowSpecification action=(SET | ADD | REMOVE) propertyAssignments
    ;

refreshFeaturesStatement
    : REFRESH queryShowSpecification
    ;

queryShowSpecification
    : ALL? MY? RECENT? entity=allEntities if_options? explainOptionBlock?
      (names+=featureIdentifier (COMMA names+=featureIdentifier)*)?
      (LIKE pattern=string)?
      (IN in=namespaceIdentifier (UP_TO_LEVEL level=INTEGER_VALUE)?)?
      (WHERE where=booleanExpression)?
      (ORDER BY sortItem (COMMA sortItem)*)?
      offsetLimit?
    ;

allEntities
    : FEATURE | FEATURES | FUNCTION | FUNCTIONS | FUNCTIONX_SIGNATUREX | FUNCTIONX_TESTX
    | DOC | DOCS | JOB | JOBS | JDBC_CATALOGS | JDBC_SCHEMAS | JDBC_TABLES | JDBC_COLUMNS
    ;

if_exists_token
    : IF EXISTS
    ;

if_possible_token
    : IF POSSIBLE
    ;

if_options
    : if_exists_token
    | if_possible_token
    ;

// Foreign text (SQL, CSV, JSON, view definitions) passes through untouched;
// only the parentheses must balance.
unparsedBlock
    : LEFT_PAREN (unparsedBlock | ~(LEFT_PAREN | RIGHT_PAREN))* RIGHT_PAREN
    ;

externalTableSource
    : TABLE LEFT_PAREN table=namespaceIdentifier RIGHT_PAREN  #TableSource
    | VIEW unparsedBlock                                      #ViewSource
    | CSV unparsedBlock                                       #CsvSource
    | JSON unparsedBlock                                      #JsonSource
    | SQL unparsedBlock                                       #SqlSource
    ;

sqlOrQueryBlock
    : QUERY sqlQuery=unparsedBlock (FOR TABLE tables+=namespaceIdentifier)?
    | QUERY sqlQuery=unparsedBlock FOR TABLES
      LEFT_PAREN tables+=namespaceIdentifier (COMMA tables+=namespaceIdentifier)* RIGHT_PAREN
    ;

// ------------------------------------------------------------------ queries

constBlock
    : CONST constDefinition (COMMA constDefinition)* COMMA?
    ;

constDefinition
    : name=identifier ASSIGNMENT value=expression
    ;

query
    : constBlock? with? queryNoWith                    #SelectQuery
    | constBlock? withFeatureDefinition? queryNoWith   #SelectQueryFeatureDefinition
    ;

with
    : (WITH | DEFINE) namedQuery (COMMA namedQuery)*
    ;

withFeatureDefinition
    : (WITH | DEFINE) selectItem (COMMA selectItem)* COMMA?
    ;

namedParameters
    : namedParameter (COMMA namedParameter)*
    ;

namedParameter
    : name=identifier EQ value=expression
    ;

properties
    : LEFT_PAREN propertyAssignments RIGHT_PAREN
    ;

propertyAssignments
    : property_ (COMMA property_)*
    ;

property_
    : identifier EQ propertyValue
    | POSITION (HIDE | FIRST | LAST | BEFORE featureIdentifier | AFTER featureIdentifier
               | position=INTEGER_VALUE)
    ;

propertyValue
    : DEFAULT      #DefaultPropertyValue
    | expression   #NonDefaultPropertyValue
    ;

offsetLimit
    : (OFFSET offset=INTEGER_VALUE (ROW | ROWS)?)? LIMIT limit=INTEGER_VALUE
    | LIMIT (offset=INTEGER_VALUE COMMA)? limit=INTEGER_VALUE
    | LIMIT limit=INTEGER_VALUE (OFFSET offset=INTEGER_VALUE)?
    ;

queryNoWith
    : queryTerm (ORDER BY sortItem (COMMA sortItem)*)? offsetLimit?
    ;

queryTerm
    : queryPrimary   #QueryTermDefault
    ;

queryPrimary
    : querySpecification                 #QueryPrimaryDefault
    | tableEquivalent                    #TableEquivalentQuery
    | LEFT_PAREN queryNoWith RIGHT_PAREN #Subquery
    ;

queryFeatureDefinition
    : queryFeatureDefinitionSpecification           #QueryPrimaryDefault1
    | tableEquivalent                               #TableEquivalentQuery1
    | LEFT_PAREN queryFeatureDefinition RIGHT_PAREN #Subquery1
    ;

queryFeatureDefinitionSpecification
    : (SELECT | RETURN) TRACE? selectItem (COMMA selectItem)* COMMA?
      (FROM from+=relation (COMMA from+=relation)*)?
      forClause?
    ;

forClause
    : FOR CROSS? selectItem (COMMA selectItem)* COMMA?
    ;

sortItem
    : expression ordering=(ASC | DESC)? (NULLS nullOrdering=(FIRST | LAST))?
    ;

querySpecification
    : (SELECT | RETURN) TRACE? selectItem (COMMA selectItem)* COMMA?
      (FROM from+=relation (COMMA from+=relation)*)?
      forClause?
      (WHERE where=booleanExpression)?
    ;

over
    : OVER LEFT_PAREN
      (PARTITION BY partition+=expression (COMMA partition+=expression)*)?
      (ORDER BY sortItem (COMMA sortItem)*)?
      windowFrame?
      RIGHT_PAREN
    ;

windowFrame
    : frameType=RANGE begin=frameBound
    | frameType=ROWS begin=frameBound
    | frameType=GROUPS begin=frameBound
    | frameType=RANGE BETWEEN begin=frameBound AND end=frameBound
    | frameType=ROWS BETWEEN begin=frameBound AND end=frameBound
    | frameType=GROUPS BETWEEN begin=frameBound AND end=frameBound
    ;

frameBound
    : UNBOUNDED boundType=PRECEDING                 #UnboundedFrame
    | UNBOUNDED boundType=FOLLOWING                 #UnboundedFrame
    | CURRENT ROW                                   #CurrentRowBound
    | expression boundType=(PRECEDING | FOLLOWING)  #BoundedFrame
    ;

namedQuery
    : name=namespaceIdentifier? columnAliases? (AS | ASSIGNMENT | IS)?
      LEFT_PAREN queryFeatureDefinition RIGHT_PAREN
    ;

selectItem
    : ( tableEquivalent AS
          ( asnames+=featureIdentifier
          | LEFT_PAREN asnames+=featureIdentifier (COMMA asnames+=featureIdentifier)* RIGHT_PAREN )
      | ( asnames+=featureIdentifier
        | LEFT_PAREN asnames+=featureIdentifier (COMMA asnames+=featureIdentifier)* RIGHT_PAREN )
        (ASSIGNMENT | IS) tableEquivalent
      )                                                                #SelectSingleTable
    | ( expression (AS asname=featureIdentifier)? (COMMENT comment=string)?
      | asname=featureIdentifier (ASSIGNMENT | IS) expression (COMMENT comment=string)?
      )                                                                #SelectSingle
    | namespaceIdentifier (DOT | COLON) ASTERISK                       #SelectAll
    | ASTERISK LEFT_PAREN queryShowSpecification RIGHT_PAREN           #SelectSome
    | ASTERISK                                                         #SelectAll
    ;

relation
    : aliasedRelation   #RelationDefault
    ;

aliasedRelation
    : table=relationPrimary (AS alias=identifier)?
    ;

columnAliases
    : LEFT_PAREN features+=featureIdentifier (COMMA features+=featureIdentifier)* RIGHT_PAREN
    ;

tableEquivalent
    : BIND_VALUES LEFT_PAREN expr=expression RIGHT_PAREN WITH_ORDINALITY?      #UnnestTable
    | BIND_VALUE LEFT_PAREN expr=expression RIGHT_PAREN                        #SingleValueTable
    | BIND_COLUMNS LEFT_PAREN columns+=identifier (COMMA columns+=identifier)* COMMA?
      FROM tableSource=externalTableSource RIGHT_PAREN                         #BindTable
    | BIND_SQL unparsedBlock                                                   #SqlTable
    | BIND_SQL_OR LEFT_PAREN queryBlocks+=sqlOrQueryBlock
      (COMMA queryBlocks+=sqlOrQueryBlock)* COMMA? RIGHT_PAREN                 #SqlOrTable
    | BIND_KEYSET LEFT_PAREN name=identifier COMMA entity=featureIdentifier
      (COMMA extraArgs+=expression)* RIGHT_PAREN                               #BindKeysetMetaprog
    ;

relationPrimary
    : namespaceIdentifier              #TableName
    | tableEquivalent                  #TableEquivalentRelation
    | LEFT_PAREN relation RIGHT_PAREN  #ParenthesizedRelation
    ;

// -------------------------------------------------------------- expressions

expression
    : booleanExpression
    ;

booleanExpression
    : leftExpr=valueExpression predicateExpr?     #Predicated
    | NOT booleanExpression                       #LogicalNot
    | booleanExpression AND booleanExpression     #And
    | booleanExpression OR booleanExpression      #Or
    ;

// Position is precedence: earlier alternatives bind tighter. The right shift
// is two GT tokens (the lexer has no ">>" token), and it sits one level below
// the left shift.
valueExpression
    : chainableExpression                                                         #ValueExpressionDefault
    | valueExpression AT timeZoneSpecifier                                        #AtTimeZone
    | operator_=(MINUS | PLUS) valueExpression                                    #ArithmeticUnary
    | TILDE valueExpression                                                       #BitwiseNot
    | left=valueExpression operator_=(CARET | DOUBLE_ASTERISK) right=valueExpression                   #ArithmeticBinary
    | left=valueExpression operator_=(ASTERISK | SLASH | DOUBLE_SLASH | PERCENT) right=valueExpression #ArithmeticBinary
    | left=valueExpression operator_=(PLUS | MINUS) right=valueExpression                              #ArithmeticBinary
    | left=valueExpression operator_=DOUBLE_LT right=valueExpression              #BitwiseBinary
    | left=valueExpression GT GT right=valueExpression                            #BitwiseShiftRight
    | left=valueExpression operator_=AMPERSAND right=valueExpression              #BitwiseBinary
    | left=valueExpression operator_=PIPE right=valueExpression                   #BitwiseBinary
    | left=valueExpression DOUBLE_PIPE right=valueExpression                      #Concatenation
    ;

chainableExpression
    : chainableExpression DOUBLE_COLON standaloneType                             #CastPg
    | chainableExpression (ARROW | PIPE_ARROW | DOT) function=functionIdentifier
      LEFT_PAREN (expression (COMMA expression)*)? RIGHT_PAREN                    #ChainableFunction
    | chainableExpression (ARROW | PIPE_ARROW | DOT) chainedFeatureExpression     #ChainableFeatureExpression
    | primaryExpression                                                           #ChainablePrimaryExpr
    ;

chainedFeatureExpression
    : function=TRANSFORM LEFT_PAREN query RIGHT_PAREN   #ChainedTransformCUAFunction
    ;

predicateExpr
    : operator_=comparisonOperator right=valueExpression                                       #Comparison
    | NOT? operator_=(BETWEEN | BETWEEN_DIGITS) lower=valueExpression AND upper=valueExpression #Between
    | NOT? IN LEFT_PAREN expression (COMMA expression)* RIGHT_PAREN                            #InList
    | NOT? LIKE pattern=valueExpression (ESCAPE escape=valueExpression)?                       #Like
    | IS NOT? NULL_ (DOUBLE_COLON standaloneType)?                                             #NullPredicate
    | IS NOT? DISTINCT FROM right=valueExpression                                              #DistinctFrom
    | NOT? DISPLAYS AS right=valueExpression                                                   #DisplaysAs
    ;

rowValueField
    : expr=expression (AS as_fieldname=fieldIdentifier)?
    ;

extractRange
    : begin=number COLON (end=number)? (COLON (step=number)?)?
    ;

extractIndexes
    : elements+=number (COMMA elements+=number)*
    ;

extractField
    : fieldname=fieldIdentifier (AS as_fieldname=fieldIdentifier)?
    ;

extractFields
    : elements+=extractField (COMMA elements+=extractField)*
    ;

featureIdentifierOrTupleOf
    : name+=featureIdentifier
    | LEFT_PAREN name+=featureIdentifier (COMMA name+=featureIdentifier)+ RIGHT_PAREN
    ;

// Every built-in construct that is written like a call but has a syntax of
// its own. It stands before the generic call of primaryExpression, so a call
// that fits both is parsed here.
featureExpression
    : CASE base=expression whenThenClause+ (ELSE elseExpression=expression)? END   #CaseWhenValue
    | CASE whenThenClause+ (ELSE elseExpression=expression)? END                   #CaseWhen
    | function=(SOURCE_REDIS | SOURCE_JDBC | SOURCE_HTTP)
      LEFT_PAREN dsn=expression (WITH attributes=properties)? RIGHT_PAREN          #SourceFunction
    | function=(EXTERNAL_SQL_UNIFIED | EXTERNAL_SQL)
      LEFT_PAREN query_txt=expression (ON on_condition=expression)?
      AS standaloneType (WITH attributes=properties)? RIGHT_PAREN                  #ExternalFunction
    | function=EXTERNAL_SQL_QUERY
      LEFT_PAREN query_txt=expression (ON on_condition=expression)? RIGHT_PAREN    #ExternalFunction
    | function=EXTERNAL_SQL_EXTRACT
      LEFT_PAREN column=identifier FROM source=expression AS standaloneType RIGHT_PAREN #ExternalFunction
    | function=(EXTERNAL_COLUMNS | INLINE_COLUMNS)
      LEFT_PAREN columns+=externalTableColumn (COMMA columns+=externalTableColumn)* COMMA?
      FROM tableSource=externalTableSource RIGHT_PAREN                             #ExternalFunction
    // The group around KEY is redundant for parsing; it declares the KEY
    // accessor after the function keyword's.
    | function=EXTERNAL_REDIS
      LEFT_PAREN (KEY key=expression) (FIELD field=expression)? FROM source=expression
      (WITH attributes=properties)? RIGHT_PAREN                                    #ExternalFunction
    | function=EXTERNAL_HTTP
      LEFT_PAREN FROM source=expression (WITH attributes=properties)? RIGHT_PAREN  #ExternalFunction
    | function=(EXTERNAL_VIEW_UNIFIED | EXTERNAL_VIEW)
      LEFT_PAREN query_txt=expression (ON on_condition=expression)?
      AS standaloneType (WITH attributes=properties)? RIGHT_PAREN                  #ExternalFunction
    | function=EXTERNAL_VIEW_QUERY
      LEFT_PAREN query_txt=expression (ON on_condition=expression)? RIGHT_PAREN    #ExternalFunction
    | function=EXTERNAL_VIEW_EXTRACT
      LEFT_PAREN column=identifier FROM source=expression AS standaloneType RIGHT_PAREN #ExternalFunction
    | VARIANT LEFT_PAREN base=expression
      REPLACING feature_or_features origin+=featureIdentifier (COMMA origin+=featureIdentifier)*
      WITH replacement+=expression (COMMA replacement+=expression)* RIGHT_PAREN  #VariantFunction
    | MACRO LEFT_PAREN base=expression
      USING input_or_inputs input+=featureIdentifier (COMMA input+=featureIdentifier)*
      RIGHT_PAREN                                                                  #MacroFunction
    | PREPARED_STATEMENT LEFT_PAREN base=featureIdentifier
      USING input_or_inputs input+=featureIdentifierOrTupleOf
      (COMMA input+=featureIdentifierOrTupleOf)*
      (WITH attributes=properties)? RIGHT_PAREN                                    #PreparedStatementFunction
    | function=TRANSFORM LEFT_PAREN expr=expression USING LEFT_PAREN query RIGHT_PAREN
      ( KEY by+=featureIdentifier
      | METHOD method+=transformMethod
      | IMPORT imports+=featureIdentifier (COMMA imports+=featureIdentifier)*
      )* RIGHT_PAREN                                                               #TransformCUAFunction
    | RELATED LEFT_PAREN add+=expression VIA base=expression RIGHT_PAREN          #RelatedFunction
    | EXTEND LEFT_PAREN base=expression
      WITH add+=rowValueField (COMMA add+=rowValueField)*
      ( VIA binding_fields+=fieldIdentifier (COMMA binding_fields+=fieldIdentifier)*
        (BIND_TO binding_features+=expression (COMMA binding_features+=expression)*)?
      )? RIGHT_PAREN                                                               #ExtendFunction
    | CARRY LEFT_PAREN add+=rowValueField (COMMA add+=rowValueField)*
      INTO base=expression RIGHT_PAREN                                             #CarryFunction
    | function=aggregationFunctions
      LEFT_PAREN expr+=expression (COMMA expr+=expression)*
      (ORDER BY orderby+=sortItem (COMMA orderby+=sortItem)*)? offsetLimit? RIGHT_PAREN
      (FILTER LEFT_PAREN WHERE where=booleanExpression RIGHT_PAREN)?
      (GROUP BY groupby+=expression (COMMA groupby+=expression)*)?                #AggregateFunction
    | function=windowFunctions
      LEFT_PAREN (expression (COMMA expression)*)? RIGHT_PAREN over                #WindowFunction
    | function=(CAST | TRY_CAST | UNSAFE_CAST | CAST_JSON | TRY_CAST_JSON)
      LEFT_PAREN expression AS standaloneType RIGHT_PAREN                          #Cast
    | function=(INDEX_UNIQUE | INDEX_MULTI)
      LEFT_PAREN base=expression BY col=fieldIdentifier RIGHT_PAREN                #IndexFunction
    | EXTRACT LEFT_PAREN unit=date_units FROM base=expression RIGHT_PAREN         #ExtractDateFunction
    | POSITION LEFT_PAREN search=expression IN expr=expression RIGHT_PAREN        #PositionIn
    | function=INPUT LEFT_PAREN standaloneType RIGHT_PAREN                        #InputFunction
    | function=NULL_ LEFT_PAREN standaloneType RIGHT_PAREN                        #NullFunction
    | ARRAY_CONCAT LEFT_PAREN (expr+=expression (COMMA expr+=expression)*)?
      (DEDUPLICATE ON dedups+=fieldIdentifier (COMMA dedups+=fieldIdentifier)*)?
      RIGHT_PAREN                                                                  #ArrayConcatFunction
    | ZIP LEFT_PAREN array+=rowValueField (COMMA array+=rowValueField)* RIGHT_PAREN #ZipFunction
    | function=(ALL | ANY | NONE)
      LEFT_PAREN expr+=expression (COMMA expr+=expression)* RIGHT_PAREN            #MultiBooleanFunction
    | COALESCE LEFT_PAREN expr+=expression (COMMA expr+=expression)* RIGHT_PAREN  #CoalesceFunction
    | FLATTEN LEFT_PAREN expr+=expression (COMMA expr+=expression)* RIGHT_PAREN   #FlattenFunction
    | MERGE LEFT_PAREN expr+=expression (COMMA expr+=expression)* RIGHT_PAREN     #MergeFunction
    | ARRAY_MERGE LEFT_PAREN expr+=expression (COMMA expr+=expression)*
      (JOIN ON joined+=fieldIdentifier (COMMA joined+=fieldIdentifier)*)?
      RIGHT_PAREN                                                                  #ArrayMergeFunction
    | function=(LEAST | GREATEST)
      LEFT_PAREN expr+=expression (COMMA expr+=expression)* RIGHT_PAREN            #LeastGreatestFunction
    | function=(CONCAT | CONCAT_WS)
      LEFT_PAREN (expression (COMMA expression)*)? RIGHT_PAREN                     #ConcatsFunction
    ;

whenThenClause
    : WHEN when=expression THEN then=expression
    ;

externalTableColumn
    : sourceColumn=identifier (AS alias=fieldIdentifier)? standaloneType
      (BIND_TO feature=expression)?
    ;

aggregationFunctions
    : ANY_VALUE | APPROX_DISTINCT | ARBITRARY | ARRAY_AGG | AVG | BOOL_AND | BOOL_OR
    | COUNT | COUNT_DISTINCT | COUNT_IF | MAX | MAX_BY | MIN | MIN_BY | SUM
    | STDDEV_POP | STDDEV_SAMP | VAR_POP | VAR_SAMP | CORR | COVAR_POP | COVAR_SAMP
    | REGR_SLOPE | REGR_INTERCEPT | REGR_R2 | APPROX_PERCENTILE
    ;

// RANK stands twice: the decision is a true ambiguity that full-context
// prediction resolves to the first, and the parse reports it.
windowFunctions
    : aggregationFunctions
    | LEAD
    | LAG
    | RANK
    | RANK_DENSE
    | DENSE_RANK
    | RANK
    | ROW_NUMBER
    | FIRST_VALUE
    | LAST_VALUE
    | NTILE
    | PERCENT_RANK
    | CUME_DIST
    | NTH_VALUE
    ;

// The primary alternatives come first in the order of the table of
// precedences; the three subscripts sit between ParenthesizedExpression and
// GenericFunction, which gives them the precedences 6, 5 and 4.
primaryExpression
    : featureExpression                                                        #FeatureExpressionDefault
    | number                                                                   #NumericLiteral
    | booleanValue                                                             #BooleanLiteral
    | string                                                                   #StringLiteral
    | datatype=(TINYINT | SMALLINT | INT | BIGINT | HUGEINT | FLOAT | DOUBLE | DECIMAL
               | VARCHAR | BOOLEAN | DATE | TIMESTAMP | INTERVAL | JSON | BITSTRING
               | TYPE | FEATURE | FIELD | INT8 | INT16 | INT32 | INT64 | INT128
               | INTEGER | FLOAT32 | FLOAT64)
      sign=(PLUS | MINUS)? value=string                                        #TypeConstructor
    | BINARY_LITERAL                                                           #BinaryLiteral
    | (QUESTION_MARK | DOLLAR position=INTEGER_VALUE)                           #Parameter
    | (ARRAY | LIST) (LEFT_PAREN | LEFT_BRACKET)
      (expression (COMMA expression)*)? COMMA? (RIGHT_PAREN | RIGHT_BRACKET)    #ArrayConstructor
    | (ROW | STRUCT) (LEFT_PAREN | LEFT_BRACKET)
      rowValueField (COMMA rowValueField)* COMMA? (RIGHT_PAREN | RIGHT_BRACKET) #RowConstructor
    | LEFT_PAREN query RIGHT_PAREN                                             #SubqueryExpression
    | LEFT_PAREN expression RIGHT_PAREN                                        #ParenthesizedExpression
    | base=primaryExpression LEFT_BRACKET extractSpec=extractRange RIGHT_BRACKET   #AccessOperatorRange
    | base=primaryExpression LEFT_BRACKET extractSpec=extractIndexes RIGHT_BRACKET #AccessOperatorIndexes
    | base=primaryExpression LEFT_BRACKET extractSpec=extractFields RIGHT_BRACKET  #AccessOperatorFields
    | function=functionIdentifier LEFT_PAREN (expression (COMMA expression)*)? RIGHT_PAREN #GenericFunction
    | AT_LITERAL LEFT_PAREN expression RIGHT_PAREN                             #AtLiteralExpression
    | featureIdentifier                                                        #ColumnReference
    ;

// ------------------------------------------------- literals, names and types

string
    : STRING                           #BasicStringLiteral
    | BACKTICK_STRING                  #BacktickStringLiteral
    | UNICODE_STRING (UESCAPE STRING)? #UnicodeStringLiteral
    ;

timeZoneSpecifier
    : TIME ZONE interval   #TimeZoneInterval
    | TIME ZONE string     #TimeZoneString
    ;

comparisonOperator
    : EQ | NEQ | LT | LTE | GT | GTE
    | EQ_DIGITS | NEQ_DIGITS | LT_DIGITS | LTE_DIGITS | GT_DIGITS | GTE_DIGITS
    ;

booleanValue
    : TRUE | FALSE
    ;

interval
    : INTERVAL sign=(PLUS | MINUS)? string
    ;

standaloneType
    : type
    | LEFT_PAREN type RIGHT_PAREN
    ;

// The array suffix is the fifth of nine alternatives, which gives it the
// precedence 5.
type
    : (ROW | STRUCT) LT rowField (COMMA rowField)* GT                      #RowType
    | (ROW | STRUCT) LEFT_PAREN rowField (COMMA rowField)* RIGHT_PAREN     #RowType
    | (ARRAY | LIST) LT type GT                                            #ArrayType
    | (ARRAY | LIST) LEFT_PAREN type RIGHT_PAREN                           #ArrayType
    | type LEFT_BRACKET RIGHT_BRACKET                                      #ArrayType
    | base=TIMESTAMP (LEFT_PAREN precision=INTEGER_VALUE RIGHT_PAREN)?
      (tz=WITH_TIME_ZONE | WITHOUT_TIME_ZONE)? (HASH entity=featureIdentifier)?  #TimestampType
    | base=DECIMAL (LEFT_PAREN width=INTEGER_VALUE COMMA scale=INTEGER_VALUE RIGHT_PAREN)?
      (HASH entity=featureIdentifier)?                                     #DecimalType
    | base=typeIdentifierScalar (HASH entity=featureIdentifier)?           #ScalarType
    | base=typeIdentifierAlias (HASH entity=featureIdentifier)?            #ScalarTypeAlias
    ;

typeIdentifierScalar
    : TINYINT | SMALLINT | INT | BIGINT | HUGEINT | FLOAT | DOUBLE | VARCHAR | BOOLEAN
    | DATE | INTERVAL | JSON | BITSTRING | DECIMAL | TIMESTAMP
    ;

typeIdentifierComplex
    : ROW | STRUCT | ARRAY | LIST
    ;

typeIdentifierAlias
    : INT8 | INT16 | INT32 | INT64 | INT128 | INTEGER | FLOAT32 | FLOAT64 | STRING_TYPE | BOOL
    ;

rowField
    : fieldIdentifier type
    | type
    ;

transformMethod
    : UNNEST | LAMBDA | CORRELATED | ARRAY
    ;

formatOption
    : FIX
    | ESCAPED
    | WIDTH LEFT_PAREN value=INTEGER_VALUE RIGHT_PAREN
    ;

formatOptionBlock
    : LEFT_PAREN option+=formatOption (COMMA option+=formatOption)* RIGHT_PAREN
    ;

explainOption
    : FORMAT value=(TEXT | GRAPHVIZ | JSON | HTML)                  #ExplainFormat
    | LANGUAGE value=identifier                                     #ExplainLanguage
    | VERBOSE                                                       #ExplainVerbose
    // The inner group is redundant for parsing; it places the includes one
    // level deeper, after the option keywords, in the accessor order.
    | function=(INCLUDE | EXCLUDE | COLUMNS)
      LEFT_PAREN (incl+=explainOptionInclude (COMMA incl+=explainOptionInclude)*) RIGHT_PAREN #ExplainInclude
    ;

explainOptionBlock
    : LEFT_PAREN option+=explainOption (COMMA option+=explainOption)* RIGHT_PAREN
    ;

explainOptionInclude
    : expr=expression (AS asname=featureIdentifier)?
    | asname=featureIdentifier (ASSIGNMENT | IS) expr=expression
    ;

functionIdentifier
    : IDENTIFIER
    | QUOTED_IDENTIFIER
    | nonReservedFunctionKeywords
    ;

featureIdentifier
    : qualifiedNameNoLog   #FeatureIdentifierDefault
    ;

fieldIdentifier
    : identifierNoLog      #FieldIdentifierDefault
    ;

namespaceIdentifier
    : qualifiedNameNoLog   #NamespaceIdentifierDefault
    ;

qualifiedNameNoLog
    : identifierNoLog ((DOT | COLON) identifierNoLog)+
    | identifierNoLog
    ;

identifier
    : identifierNoLog      #IdentifierDefault
    ;

identifierNoLog
    : IDENTIFIER                    #UnquotedIdentifier
    | QUOTED_IDENTIFIER             #QuotedIdentifier
    | nonReservedIdentifierKeywords #UnquotedIdentifier
    | DIGIT_IDENTIFIER              #DigitIdentifier
    ;

number
    : MINUS? DECIMAL_VALUE   #DecimalLiteral
    | MINUS? DOUBLE_VALUE    #DoubleLiteral
    | MINUS? INTEGER_VALUE   #IntegerLiteral
    ;

// --------------------------------------------------------- keyword choices

feature_or_features
    : FEATURE | FEATURES
    ;

field_or_fields
    : FIELD | FIELDS
    ;

input_or_inputs
    : INPUT | INPUTS | PARAM | PARAMS
    ;

year_or_years
    : YEAR | YEARS
    ;

month_or_months
    : MONTH | MONTHS
    ;

day_or_days
    : DAY | DAYS
    ;

hour_or_hours
    : HOUR | HOURS
    ;

minute_or_minutes
    : MINUTE | MINUTES
    ;

second_or_seconds
    : SECOND | SECONDS
    ;

millisecond_or_milliseconds
    : MILLISECOND | MILLISECONDS
    ;

microsecond_or_microseconds
    : MICROSECOND | MICROSECONDS
    ;

nanosecond_or_nanoseconds
    : NANOSECOND | NANOSECONDS
    ;

date_units
    : YEAR | MONTH | DAY | HOUR | MINUTE | SECOND | MILLISECOND | MICROSECOND | NANOSECOND
    | YEARS | MONTHS | DAYS | HOURS | MINUTES | SECONDS | MILLISECONDS | MICROSECONDS | NANOSECONDS
    | QUARTER | WEEK | DAYOFWEEK | DAY_OF_WEEK | DOW | DAYOFYEAR | DAY_OF_YEAR | DOY
    | YEAROFWEEK | YEAR_OF_WEEK | YOW
    | TIMEZONE_HOUR | TIMEZONE_MINUTE | TIMEZONE_HOURS | TIMEZONE_MINUTES
    ;

// The empty first alternative lets a parenthesised list with no name before
// it parse as a call (only LEFT_PAREN ever follows this rule). BIND_VALUES
// stands twice, as alternatives 47 and 48.
nonReservedFunctionKeywords
    :
    | INPUT | VARIANT | MACRO | PREPARED_STATEMENT | AND | OR | NOT | BETWEEN
    | GREATEST | LEAST | LIKE | ADD | CONCAT | CONCAT_WS | POSITION | REPLACE
    | ARRAY_CONCAT | ZIP | ALL | ANY | INDEX_UNIQUE | INDEX_MULTI
    | ANY_VALUE | ARBITRARY | ARRAY_AGG | AVG | BOOL_AND | BOOL_OR | COUNT | COUNT_IF
    | COUNT_DISTINCT | MAX | MIN | MAX_BY | MIN_BY | SUM | APPROX_DISTINCT
    | CAST | EXTRACT | NULL_ | UNSAFE_CAST | TRY_CAST | IF | COALESCE
    | BIND_VALUE | BIND_VALUES | BIND_VALUES | BIND_SQL | BIND_SQL_OR
    | TRANSFORM | EXTEND | RELATED | UNNEST | LAMBDA | CORRELATED
    | EXTERNAL_SQL | EXTERNAL_SQL_UNIFIED | EXTERNAL_SQL_EXTRACT | EXTERNAL_SQL_QUERY
    | EXTERNAL_VIEW | EXTERNAL_VIEW_UNIFIED | EXTERNAL_VIEW_EXTRACT | EXTERNAL_VIEW_QUERY
    | EXTERNAL_COLUMNS | SOURCE_JDBC | SOURCE_REDIS | SOURCE_HTTP | EXTERNAL_REDIS | EXTERNAL_HTTP
    | TABLE | TABLES | USER | ROLE
    ;

// TABLE stands twice, as alternatives 21 and 39.
nonReservedIdentifierKeywords
    : TYPE | YEAR | MONTH | DAY | HOUR | MINUTE | SECOND | TIME | ZONE
    | typeIdentifierScalar | typeIdentifierComplex | typeIdentifierAlias
    | TEXT | MAP | FIRST | LAST | START | END | COUNT | VIEW | TABLE | POSITION
    | INPUT | INPUTS | PARAM | PARAMS | KEY | KEYS | VALUES
    | FEATURE | FEATURES | FUNCTION | FUNCTIONS | DOC | DOCS | JOB | JOBS
    | NULL_ | TABLE | TABLES | ESCAPED | WIDTH
    ;
