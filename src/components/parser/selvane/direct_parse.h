// The direct front end: one parse of a cleaned Corvex text that keeps the
// recognizer's own tree (walked in place, without the copy into node
// records). Its syntax-error records, hidden tokens and bounds on input size
// and nesting come from the same listeners and checks as the native parse
// entry's.
//
// It parses in two stages: first with SLL prediction, which stops at the
// first error; only a text that fails there is parsed again with error
// recovery, SLL up to the statement that failed and full LL from it on,
// which gives the same error records as the native parse entry. SLL is
// about thirty times faster, and a text it accepts gets the tree LL would
// build. The full-context prediction warnings only LL reports are therefore
// absent from a text that parses at the first stage. Prediction work is
// bounded (native/ast/prediction.h); the parse takes no lock.
#pragma once

#include <memory>
#include <string>

#include "components/parser/parser_host_tree.h"
#include "native/ast/records.h"

namespace tarnwick::parser::selvane {

// A reader of a long text's tree a top-level statement at a time, as the
// parser finishes each one: the statement is read while its nodes are
// fresh, then let go of, and its room serves the statements after it.
class StatementReader {
 public:
  virtual ~StatementReader() = default;
  // Whether the reader takes `tree` statement by statement, its root
  // numbered (else the tree is read whole once parsed).
  virtual bool begin(HostTree &tree) = 0;
  // Reads the statement numbered `number`. It does not throw: a failure is
  // held, and the statements after it are not read.
  virtual void read_statement(uint32_t number) = 0;
  virtual bool failed() const = 0;
  // Forgets every statement read, and what reading them left: the parse
  // ends in an error, or its tree is read whole after all.
  virtual void abandon() = 0;
};

struct DirectParse {
  std::shared_ptr<HostTree> tree;  // null when the parse reported an error
  // Whether the statement reader read the whole tree (else it read none).
  bool statements_read = false;
  // Everything but node records. Of a text that parses, the hidden tokens
  // are only those that open a comment (all the walk takes of them); of a
  // text that does not, all of them, as the native parse entry gives them.
  native::ParseResult result;
};

// With `statements`, a text of more tokens than a long text's (see
// direct_parse.cpp) is read by it as the parser goes, where it takes the
// tree so; a syntax error anywhere in the text still wins over a failure
// it held.
DirectParse parse_direct(const std::string &cleaned_query, StatementReader *statements = nullptr);

}  // namespace tarnwick::parser::selvane
