// Error codes of type inference, in one place so that a test can check that
// each is raised somewhere and the host can rely on the texts. The rules
// that fill the rule chain add their own codes here.
#pragma once

namespace tarnwick::translator::inference::codes {

// The inference context (context.cpp).
inline constexpr const char *kFunctionInferenceModeConflict = "FUNCTION-INFERENCE-MODE-CONFLICT";
// The texts end in NOT-TYPE in four places (OUTPUT-TYPE, FEATURE-TYPE, EXTERNAL-TYPE and
// COMPARISON-TYPE), so a match on the ending alone cannot tell them apart; compare the whole text.
inline constexpr const char *kOutputTypeNotType = "OUTPUT-TYPE-NOT-TYPE";
// Not to be confused with kUnknownType, whose text UNKNOWN-TYPE has the words the other way round
// and belongs to the EXTRACT group.
inline constexpr const char *kOutputTypeUnknown = "OUTPUT-TYPE-UNKNOWN";
inline constexpr const char *kTypeSerializationError = "TYPE-SERIALIZATION-ERROR";
// Shared with the transform rules and the SQL writer's transform refusals.
inline constexpr const char *kTransformNotImplemented = "TRANSFORM-NOT-IMPLEMENTED";

// The rule chain (rules.cpp): a rule bound under a row name the chain lacks.
inline constexpr const char *kInferenceRuleUnknown = "INFERENCE-RULE-UNKNOWN";

// Typing of one feature (typing.cpp).
inline constexpr const char *kFeatureNotFoundInfer = "FEATURE-NOT-FOUND-INFER";
inline constexpr const char *kFeatureTypeNotType = "FEATURE-TYPE-NOT-TYPE";
// Shares the prefix FUNCTION-INFERENCE-MODE- with the conflict code of the context group, so a
// host that tests by prefix would take one for the other.
inline constexpr const char *kFunctionInferenceModeDynamicFallthrough = "FUNCTION-INFERENCE-MODE-DYNAMIC-FALLTHROUGH";
// The function counterpart of kOperatorSignatureUnknown. The two texts differ in their first word
// only and stay separate entries in the list at the end.
inline constexpr const char *kFunctionSignatureUnknown = "FUNCTION-SIGNATURE-UNKNOWN";
// The text of the next code is a proper prefix of this one: a starts-with test for
// OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS also accepts the -ARRAY form. Test for the longer text
// first, or for equality.
inline constexpr const char *kOutputTypeAutoInferredAmbiguousArray = "OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS-ARRAY";
inline constexpr const char *kOutputTypeAutoInferredAmbiguous = "OUTPUT-TYPE-AUTO-INFERRED-AMBIGUOUS";
// The walk needs a language on the set. The hub operation compute_local_features_base sets it
// before anything else, whereas infer_attributes takes no language argument and sets none, so
// there the set must already carry one.
inline constexpr const char *kLanguageNotSet = "LANGUAGE-NOT-SET";
// An EVAL_CONST left to typing: its formula names something that is no
// constant (or does not parse), so it was never evaluated.
inline constexpr const char *kEvalConstNotConstant = "EVAL-CONST-NOT-CONSTANT";

// Validations run before typing (validations.cpp). The dialect argument
// refusals (STRPOS-INSTANCE-NOT-SUPPORTED, SPLIT-LIMIT-NOT-SUPPORTED, ...)
// are the function library's codes, raised here from its table.
inline constexpr const char *kEvaluationModeNotDynamicArray = "EVALUATION-MODE-NOT-DYNAMIC-ARRAY";
// Pairs with the code above; the texts part only after EVALUATION-MODE-NOT-, so the last words
// tell which form was expected.
inline constexpr const char *kEvaluationModeNotLiteral = "EVALUATION-MODE-NOT-LITERAL";
inline constexpr const char *kOperatorSignatureUnknown = "OPERATOR-SIGNATURE-UNKNOWN";
inline constexpr const char *kAnnotationsNotSupported = "ANNOTATIONS-NOT-SUPPORTED";
// Three similar texts exist side by side: FUNCTION-NOT-SUPPORTED here, FUNCTION-NOT-IMPLEMENTED
// among the scalar rules and TRANSFORM-NOT-IMPLEMENTED near the top. Choose by text, since a host
// matching one does not see the others.
inline constexpr const char *kFunctionNotSupported = "FUNCTION-NOT-SUPPORTED";

// The driver (driver.cpp).
inline constexpr const char *kParameterFieldsNotFound = "PARAMETER-FIELDS-NOT-FOUND";

// The scalar rule families (rules_scalar_*.cpp).
inline constexpr const char *kExternalTypeRow = "EXTERNAL-TYPE-ROW";
// The text spells CONNEXION with an X, as the constant does. Hosts rely on the texts, so changing
// the spelling would break their matching even though this code would still compile.
inline constexpr const char *kConnexionJdbcDsnWrongType = "CONNEXION-JDBC-DSN-WRONG-TYPE";
inline constexpr const char *kConnexionJdbcDsnWrongProtocol = "CONNEXION-JDBC-DSN-WRONG-PROTOCOL";
inline constexpr const char *kExternalTypeNotType = "EXTERNAL-TYPE-NOT-TYPE";
inline constexpr const char *kExternalHttpWrongType = "EXTERNAL-HTTP-WRONG-TYPE";
inline constexpr const char *kNullTypeEmpty = "NULL-TYPE-EMPTY";
inline constexpr const char *kSequenceStopEmpty = "SEQUENCE-STOP-EMPTY";
// CASE_WHEN is one token written with an underscore, and hyphens separate the parts. Split at
// hyphens, the text gives CASE_WHEN, WHEN, THEN, LENGTH, MISMATCH, so the second WHEN is a part of
// its own and no repetition.
inline constexpr const char *kCaseWhenWhenThenLengthMismatch = "CASE_WHEN-WHEN-THEN-LENGTH-MISMATCH";
// Split at hyphens this reads CASE_WHEN_VALUE, WHEN_BASE, VALUES_TO_MATCH, TYPE, MISMATCH. The
// underscores hold the names together, and turning them into hyphens would yield a different code.
inline constexpr const char *kCaseWhenValueWhenBaseValuesToMatchTypeMismatch =
    "CASE_WHEN_VALUE-WHEN_BASE-VALUES_TO_MATCH-TYPE-MISMATCH";
inline constexpr const char *kCaseWhenValueValuesToMatchNotArray = "CASE_WHEN_VALUE-VALUES_TO_MATCH-NOT-ARRAY";
inline constexpr const char *kCaseWhenValueThenNotArray = "CASE_WHEN_VALUE-THEN-NOT-ARRAY";
inline constexpr const char *kCaseWhenValueValuesToMatchThenLengthMismatch =
    "CASE_WHEN_VALUE-VALUES_TO_MATCH-THEN-LENGTH-MISMATCH";
inline constexpr const char *kCaseWhenValueValuesToMatchEmpty = "CASE_WHEN_VALUE-VALUES_TO_MATCH-EMPTY";
// From here the prefix is CASE_WHEN again, not CASE_WHEN_VALUE. A search for CASE_WHEN- with its
// hyphen leaves out the CASE_WHEN_VALUE codes, while one for CASE_WHEN finds both families.
inline constexpr const char *kCaseWhenNoBranch = "CASE_WHEN-NO-BRANCH";
inline constexpr const char *kCaseWhenMixedTypes = "CASE_WHEN-MIXED-TYPES";
inline constexpr const char *kIfConditionNotBoolean = "IF-CONDITION-NOT-BOOLEAN";
inline constexpr const char *kIfMixedTypes = "IF-MIXED-TYPES";
// This text is a prefix of the next one, CAST-INVALID-PAIR-ARRAY-OF-ROWS, so only an equality test
// separates the two.
inline constexpr const char *kCastInvalidPairArray = "CAST-INVALID-PAIR-ARRAY";
inline constexpr const char *kCastInvalidPairArrayOfRows = "CAST-INVALID-PAIR-ARRAY-OF-ROWS";
inline constexpr const char *kCastInvalidPairRow = "CAST-INVALID-PAIR-ROW";
// These two are written with an underscore after CAST; hosts match the texts.
inline constexpr const char *kCastInvalidSourceType = "CAST_INVALID-SOURCE-TYPE";
inline constexpr const char *kCastInvalidTargetType = "CAST_INVALID-TARGET-TYPE";
inline constexpr const char *kChangeEntityTypeNeedsUnsafe = "CHANGE-ENTITY-TYPE-NEEDS-UNSAFE";
// Back to a hyphen after CAST, unlike the two source and target codes above. A filter on CAST-
// therefore catches the PAIR codes but misses CAST_INVALID-SOURCE-TYPE and
// CAST_INVALID-TARGET-TYPE.
inline constexpr const char *kCastInvalidPairOther = "CAST-INVALID-PAIR-OTHER";
// Plural TYPES here, singular TYPE in COMPARISON-TYPE-MISMATCH below: they are two codes, and a
// prefix test on COMPARISON-TYPE accepts both, along with the TYPE-EMPTY and TYPE-NOT-TYPE ones.
inline constexpr const char *kComparisonTypesNotSame = "COMPARISON-TYPES-NOT-SAME";
inline constexpr const char *kComparisonDigitsEmpty = "COMPARISON-DIGITS-EMPTY";
inline constexpr const char *kComparisonDigitsOutOfRange = "COMPARISON-DIGITS-OUT-OF-RANGE";
// The opposite of COMPARISON-DIGITS-EMPTY, with NOT as the only difference in the text. Swapping
// the two constants compiles and would report the reverse of what happened.
inline constexpr const char *kComparisonDigitsNotEmpty = "COMPARISON-DIGITS-NOT-EMPTY";
inline constexpr const char *kComparisonDigitsNotInteger = "COMPARISON-DIGITS-NOT-INTEGER";
inline constexpr const char *kComparisonTypeEmpty = "COMPARISON-TYPE-EMPTY";
inline constexpr const char *kComparisonTypeNotType = "COMPARISON-TYPE-NOT-TYPE";
inline constexpr const char *kComparisonTypeMismatch = "COMPARISON-TYPE-MISMATCH";
inline constexpr const char *kComparisonTooFewExprs = "COMPARISON-TOO-FEW-EXPRS";
inline constexpr const char *kAggregateShouldHaveAtLeastTwoFeatures = "AGGREGATE-SHOULD-HAVE-AT-LEAST-TWO-FEATURES";
// Also raised, with its own message, for a literal WHERE by dependency analysis.
inline constexpr const char *kAggregateWhereNotBoolean = "AGGREGATE-WHERE-NOT-BOOLEAN";
// The grouping and window-partition forms keep separate codes, so the text itself names the clause
// concerned.
inline constexpr const char *kAggregateGroupByDouble = "AGGREGATE-GROUP-BY-DOUBLE";
inline constexpr const char *kWindowPartitionByDouble = "WINDOW-PARTITION-BY-DOUBLE";
inline constexpr const char *kFunctionNotNumeric = "FUNCTION-NOT-NUMERIC";
inline constexpr const char *kWindowExpressionsRequired = "WINDOW-EXPRESSIONS-REQUIRED";
inline constexpr const char *kFunctionNotImplemented = "FUNCTION-NOT-IMPLEMENTED";
// The composite-value rules. The arity of a macro call is refused with the
// shared INVALID-ARGUMENT-COUNT.
// Index functions and positional access (rules_composite_index.cpp).
inline constexpr const char *kFieldNotFound = "FIELD-NOT-FOUND";
// Worded without the name of a function, unlike CARRY-BASE-NOT-ARRAY-OF-ROWS and
// ACCUMULATION-NOT-ARRAY-OF-ROWS further down, so the text alone does not say which function was
// called.
inline constexpr const char *kExpectedArrayOfRows = "EXPECTED-ARRAY-OF-ROWS";
inline constexpr const char *kIndexWrongType = "INDEX-WRONG-TYPE";
inline constexpr const char *kIndexWrongIndexType = "INDEX-WRONG-INDEX-TYPE";
inline constexpr const char *kIndexWrongKeyType = "INDEX-WRONG-KEY-TYPE";
inline constexpr const char *kSliceStartZero = "SLICE-START-ZERO";
inline constexpr const char *kSliceLengthZero = "SLICE-LENGTH-ZERO";
// SLICE-LENGTH-ZERO is not contained in this text, because END stands between SLICE and LENGTH; a
// substring search for the shorter code does not find this one.
inline constexpr const char *kSliceEndLengthZero = "SLICE-END-LENGTH-ZERO";
inline constexpr const char *kSliceStepZero = "SLICE-STEP-ZERO";
inline constexpr const char *kElementBaseNotArray = "ELEMENT-BASE-NOT-ARRAY";
// Unwrap, flatten and unnest (rules_composite_unwrap.cpp).
inline constexpr const char *kUnwrapOneTooManyFields = "UNWRAP-ONE-TOO-MANY-FIELDS";
// The ONE codes and the plain UNWRAP codes run in parallel: UNWRAP-ONE-WRONG-TYPE beside
// UNWRAP-WRONG-TYPE, and likewise for NO-FIELDS and TOO-MANY-FIELDS. A prefix test on UNWRAP-
// takes in both sets.
inline constexpr const char *kUnwrapOneWrongType = "UNWRAP-ONE-WRONG-TYPE";
inline constexpr const char *kUnwrapOneNoFields = "UNWRAP-ONE-NO-FIELDS";
inline constexpr const char *kUnwrapTooManyFields = "UNWRAP-TOO-MANY-FIELDS";
inline constexpr const char *kUnwrapWrongType = "UNWRAP-WRONG-TYPE";
inline constexpr const char *kUnwrapNoFields = "UNWRAP-NO-FIELDS";
inline constexpr const char *kFlattenWrongType = "FLATTEN-WRONG-TYPE";
// The next text, UNNEST-WRONG-TYPE, is a prefix of this one, so a starts-with test would merge
// them.
inline constexpr const char *kUnnestWrongTypeArray = "UNNEST-WRONG-TYPE-ARRAY";
inline constexpr const char *kUnnestWrongType = "UNNEST-WRONG-TYPE";
// Merges (rules_composite_merge.cpp).
inline constexpr const char *kMergeTooFewArrays = "MERGE-TOO-FEW-ARRAYS";
inline constexpr const char *kMergeWrongType = "MERGE-WRONG-TYPE";
inline constexpr const char *kMergeEmptyArray = "MERGE-EMPTY-ARRAY";
inline constexpr const char *kMergeDuplicateFields = "MERGE-DUPLICATE-FIELDS";
// The ARRAY-MERGE texts contain the MERGE ones whole: ARRAY-MERGE-WRONG-TYPE ends in
// MERGE-WRONG-TYPE. A substring or ends-with test for a MERGE code therefore also accepts its
// ARRAY-MERGE namesake.
inline constexpr const char *kArrayMergeTooFewArrays = "ARRAY-MERGE-TOO-FEW-ARRAYS";
inline constexpr const char *kArrayMergeWrongType = "ARRAY-MERGE-WRONG-TYPE";
inline constexpr const char *kArrayMergeEmptyArray = "ARRAY-MERGE-EMPTY-ARRAY";
inline constexpr const char *kArrayMergeDuplicateFields = "ARRAY-MERGE-DUPLICATE-FIELDS";
inline constexpr const char *kArrayMergeJoinTooFewArrays = "ARRAY-MERGE-JOIN-TOO-FEW-ARRAYS";
inline constexpr const char *kArrayMergeJoinWrongType = "ARRAY-MERGE-JOIN-WRONG-TYPE";
// Breaks the parallel with the two other merge families: the text says DUPLICATE-NON-JOIN-FIELDS,
// so it cannot be built by adding a prefix to DUPLICATE-FIELDS.
inline constexpr const char *kArrayMergeJoinDuplicateNonJoinFields = "ARRAY-MERGE-JOIN-DUPLICATE-NON-JOIN-FIELDS";
inline constexpr const char *kArrayMergeJoinEmptyArray = "ARRAY-MERGE-JOIN-EMPTY-ARRAY";
inline constexpr const char *kArrayMergeJoinFieldNotInArray = "ARRAY-MERGE-JOIN-FIELD-NOT-IN-ARRAY";
// CARRY and SCD values (rules_composite_carry_scd.cpp).
inline constexpr const char *kCarryBaseNotArrayOfRows = "CARRY-BASE-NOT-ARRAY-OF-ROWS";
// Repeated names have several wordings in this set: DUPLICATE-FIELD here, DUPLICATE-FIELDS for
// merges and FIELD-NAME-DUPLICATED for constructors. No single substring longer than DUPLICATE
// covers them.
inline constexpr const char *kCarryDuplicateField = "CARRY-DUPLICATE-FIELD";
inline constexpr const char *kScdTypeExpected = "SCD-TYPE-EXPECTED";
inline constexpr const char *kScdNoFields = "SCD-NO-FIELDS";
inline constexpr const char *kScdTooManyFields = "SCD-TOO-MANY-FIELDS";
inline constexpr const char *kAccumulationNotArrayOfRows = "ACCUMULATION-NOT-ARRAY-OF-ROWS";
// EXTRACT (rules_composite_extract.cpp).
inline constexpr const char *kExtractDifferentLengths = "EXTRACT-DIFFERENT-LENGTHS";
inline constexpr const char *kExtractOneFieldNotNamed = "EXTRACT-ONE-FIELD-NOT-NAMED";
inline constexpr const char *kInvalidPositionsAndFields = "INVALID-POSITIONS-AND-FIELDS";
// The text ends in EXPECTED2, while the constant's name ends in Array. Searching for the name's
// words does not lead to the text, and hosts see the text.
inline constexpr const char *kExtractBaseTypeExpectedArray = "EXTRACT-BASE-TYPE-EXPECTED2";
inline constexpr const char *kUnknownType = "UNKNOWN-TYPE";
// FIELD-NOT-FOUND, the code of the index functions, is a prefix of this text and of the
// EXTRACT-MULTIPLE one. The FIELD-INDEX-NOT-FOUND forms do not begin that way.
inline constexpr const char *kFieldNotFoundForExtractOne = "FIELD-NOT-FOUND-FOR-EXTRACT-ONE";
inline constexpr const char *kFieldIndexNotFoundForExtractOne = "FIELD-INDEX-NOT-FOUND-FOR-EXTRACT-ONE";
// As worded, one code stands for two situations: positions and fields both given, and both left
// out. The text cannot tell which occurred.
inline constexpr const char *kOneAndOnlyOneOfPositionsOrFieldsShouldBeNone = "ONE-AND-ONLY-ONE-OF-POSITIONS-OR-FIELDS-SHOULD-BE-NONE";
inline constexpr const char *kFieldNotFoundForExtractMultiple = "FIELD-NOT-FOUND-FOR-EXTRACT-MULTIPLE";
inline constexpr const char *kFieldIndexNotFoundForExtractMultiple = "FIELD-INDEX-NOT-FOUND-FOR-EXTRACT-MULTIPLE";
inline constexpr const char *kFieldNamesSourceNotRightType = "FIELD-NAMES-SOURCE-NOT-RIGHT-TYPE";
// Macro calls (rules_composite_macro.cpp).
inline constexpr const char *kMacroInputTypeMismatch = "MACRO-INPUT-TYPE-MISMATCH";
// ZIP, constructors and TO_BASE (rules_composite_constructors.cpp).
inline constexpr const char *kUnexpectedType = "UNEXPECTED-TYPE";
inline constexpr const char *kFieldNameDuplicated = "FIELD-NAME-DUPLICATED";
inline constexpr const char *kArrayConstructorMixedTypes = "ARRAY-CONSTRUCTOR-MIXED-TYPES";
// TO_BASE keeps its underscore as a function name, in the same way as CASE_WHEN above.
inline constexpr const char *kToBaseInvalidBase = "TO_BASE-INVALID-BASE";
// Bindings (rules_composite_bind.cpp).
inline constexpr const char *kBindValuesNonLiteralArray = "BIND-VALUES-NON-LITERAL-ARRAY";
inline constexpr const char *kBindValuesNotAnArray = "BIND-VALUES-NOT-AN-ARRAY";
// Concerns a bound feature's type. The undefined case has its own code, declared next, which the
// hub raises when loading dependencies fails with FEATURE-NOT-FOUND and a binding of the set holds
// the missing name.
inline constexpr const char *kBoundFeatureWrongType = "BOUND-FEATURE-WRONG-TYPE";
// A binding, in FOR or in WITH, of a name that neither the request nor the
// registry defines, read by a feature of the request.
inline constexpr const char *kBoundFeatureNotDefined = "BOUND-FEATURE-NOT-DEFINED";
// A DECIMAL whose scale exceeds its width, or wider than 38 digits: no
// engine takes it.
inline constexpr const char *kDecimalOutOfRange = "DECIMAL-OUT-OF-RANGE";

// Kept by hand: a constant declared above but left out here still compiles, and a check that walks
// this list would then pass over it. Add each new code in both places. The order is not quite that
// of the declarations, since kDecimalOutOfRange is declared last and listed first, so do not rely
// on positions. The entries are plain pointers with no null at the end: take the length from the
// array type, and compare texts, not addresses, because an equal literal elsewhere may have
// another address.
inline constexpr const char *kAllInferenceCodes[] = {
    kDecimalOutOfRange,
    kFunctionInferenceModeConflict,
    kOutputTypeNotType,
    kOutputTypeUnknown,
    kTypeSerializationError,
    kTransformNotImplemented,
    kInferenceRuleUnknown,
    kFeatureNotFoundInfer,
    kFeatureTypeNotType,
    kFunctionInferenceModeDynamicFallthrough,
    kFunctionSignatureUnknown,
    kOutputTypeAutoInferredAmbiguousArray,
    kOutputTypeAutoInferredAmbiguous,
    kLanguageNotSet,
    kEvalConstNotConstant,
    kEvaluationModeNotDynamicArray,
    kEvaluationModeNotLiteral,
    kOperatorSignatureUnknown,
    kAnnotationsNotSupported,
    kFunctionNotSupported,
    kParameterFieldsNotFound,
    kExternalTypeRow,
    kConnexionJdbcDsnWrongType,
    kConnexionJdbcDsnWrongProtocol,
    kExternalTypeNotType,
    kExternalHttpWrongType,
    kNullTypeEmpty,
    kSequenceStopEmpty,
    kCaseWhenWhenThenLengthMismatch,
    kCaseWhenValueWhenBaseValuesToMatchTypeMismatch,
    kCaseWhenValueValuesToMatchNotArray,
    kCaseWhenValueThenNotArray,
    kCaseWhenValueValuesToMatchThenLengthMismatch,
    kCaseWhenValueValuesToMatchEmpty,
    kCaseWhenNoBranch,
    kCaseWhenMixedTypes,
    kIfConditionNotBoolean,
    kIfMixedTypes,
    kCastInvalidPairArray,
    kCastInvalidPairArrayOfRows,
    kCastInvalidPairRow,
    kCastInvalidSourceType,
    kCastInvalidTargetType,
    kChangeEntityTypeNeedsUnsafe,
    kCastInvalidPairOther,
    kComparisonTypesNotSame,
    kComparisonDigitsEmpty,
    kComparisonDigitsOutOfRange,
    kComparisonDigitsNotEmpty,
    kComparisonDigitsNotInteger,
    kComparisonTypeEmpty,
    kComparisonTypeNotType,
    kComparisonTypeMismatch,
    kComparisonTooFewExprs,
    kAggregateShouldHaveAtLeastTwoFeatures,
    kAggregateWhereNotBoolean,
    kAggregateGroupByDouble,
    kWindowPartitionByDouble,
    kFunctionNotNumeric,
    kWindowExpressionsRequired,
    kFunctionNotImplemented,
    kFieldNotFound,
    kExpectedArrayOfRows,
    kIndexWrongType,
    kIndexWrongIndexType,
    kIndexWrongKeyType,
    kSliceStartZero,
    kSliceLengthZero,
    kSliceEndLengthZero,
    kSliceStepZero,
    kElementBaseNotArray,
    kUnwrapOneTooManyFields,
    kUnwrapOneWrongType,
    kUnwrapOneNoFields,
    kUnwrapTooManyFields,
    kUnwrapWrongType,
    kUnwrapNoFields,
    kFlattenWrongType,
    kUnnestWrongTypeArray,
    kUnnestWrongType,
    kMergeTooFewArrays,
    kMergeWrongType,
    kMergeEmptyArray,
    kMergeDuplicateFields,
    kArrayMergeTooFewArrays,
    kArrayMergeWrongType,
    kArrayMergeEmptyArray,
    kArrayMergeDuplicateFields,
    kArrayMergeJoinTooFewArrays,
    kArrayMergeJoinWrongType,
    kArrayMergeJoinDuplicateNonJoinFields,
    kArrayMergeJoinEmptyArray,
    kArrayMergeJoinFieldNotInArray,
    kCarryBaseNotArrayOfRows,
    kCarryDuplicateField,
    kScdTypeExpected,
    kScdNoFields,
    kScdTooManyFields,
    kAccumulationNotArrayOfRows,
    kExtractDifferentLengths,
    kExtractOneFieldNotNamed,
    kInvalidPositionsAndFields,
    kExtractBaseTypeExpectedArray,
    kUnknownType,
    kFieldNotFoundForExtractOne,
    kFieldIndexNotFoundForExtractOne,
    kOneAndOnlyOneOfPositionsOrFieldsShouldBeNone,
    kFieldNotFoundForExtractMultiple,
    kFieldIndexNotFoundForExtractMultiple,
    kFieldNamesSourceNotRightType,
    kMacroInputTypeMismatch,
    kUnexpectedType,
    kFieldNameDuplicated,
    kArrayConstructorMixedTypes,
    kToBaseInvalidBase,
    kBindValuesNonLiteralArray,
    kBindValuesNotAnArray,
    kBoundFeatureWrongType,
    kBoundFeatureNotDefined,
};

}  // namespace tarnwick::translator::inference::codes
