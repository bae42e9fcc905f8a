// Statement nodes over the flat node records of the native parse entry (the
// form a host receives), so that the same handlers run over either front
// end and give the same action list.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "components/parser/antlr/lorvask/statements/statement_node.h"
#include "components/parser/antlr/models.h"
#include "native/ast/records.h"

namespace tarnwick::parser::lorvask {

class RecordStatementTree {
 public:
  // The records of one successful parse (rule multiStatement).
  static std::shared_ptr<RecordStatementTree> make(native::ParseResult result);

  Value root();
  Value node(const std::string &id);

 private:
  explicit RecordStatementTree(native::ParseResult result);
  native::ParseResult result_;
  std::unordered_map<std::string, size_t> index_;
  std::unordered_map<std::string, Value> cache_;
};

// The action list of a Corvex text through the native parse entry and its
// node records. Errors as parse_statement_actions.
AntlrActions parse_statement_actions_from_records(std::string_view query);

}  // namespace tarnwick::parser::lorvask
