// The grammar tests' parse helpers, built into this program too, so that
// printed expressions are checked against the grammar itself. Their data
// files stay in the grammar test folder.
#include <string>

static const std::string kGrammarTestDir = std::string(TW_TEST_DATA_DIR) + "/../grammar";
#undef TW_TEST_DATA_DIR
#define TW_TEST_DATA_DIR kGrammarTestDir.c_str()

#include "../grammar/grammar_test_support.cpp"
