// Writes the prediction table source (native/ast/prediction_table.h): cleans
// and parses every text file named on the command line as a request does
// (SLL first), with the table itself turned off so that every path is
// simulated into the thread's DFAs, then writes those DFAs' SLL paths
// and the lexer's DFA.
//
//   corvex_prediction_table OUTPUT.cpp TEXT...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "components/parser/utils.h"
#include "native/ast/ast_builder.h"
#include "native/ast/parse_driver.h"
#include "native/ast/prediction.h"
#include "native/ast/prediction_table.h"

int main(int argc, char **argv) {
  using namespace tarnwick::native;
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " OUTPUT.cpp TEXT...\n";
    return 2;
  }
  set_thread_prediction_table(false);
  set_thread_cache_limit(static_cast<size_t>(-1));
  size_t parsed = 0, refused = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << argv[i] << "\n";
      return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASTBuilder builder;
    const ParseResult result = builder.parse_sll_first(tarnwick::parser::clean_query(text), "multiStatement");
    ++parsed;
    if (!result.errors.empty()) {
      ++refused;
      if (std::getenv("TW_TABLE_DEBUG")) std::cerr << argv[i] << ": " << result.errors[0].code << " " << result.errors[0].message << "\n";
    }
  }
  WorkMeter meter;
  Recognition recognition("", meter);
  const auto *parser_dfas = thread_parser_dfas();
  const auto *lexer_dfas = thread_lexer_dfas();
  if (parser_dfas == nullptr || lexer_dfas == nullptr) {
    std::cerr << "no DFAs\n";
    return 1;
  }
  const std::string source =
      prediction_table_source(recognition.parser.getATN(), *parser_dfas, recognition.lexer, *lexer_dfas);
  std::ofstream out(argv[1], std::ios::binary);
  out << source;
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cerr << "prediction table: " << parsed << " texts (" << refused << " with errors) -> " << argv[1] << "\n";
  return 0;
}
