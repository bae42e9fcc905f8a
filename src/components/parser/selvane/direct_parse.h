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

struct DirectParse {
  std::shared_ptr<HostTree> tree;  // null when the parse reported an error
  // Everything but node records. Of a text that parses, the hidden tokens
  // are only those that open a comment (all the walk takes of them); of a
  // text that does not, all of them, as the native parse entry gives them.
  native::ParseResult result;
};

DirectParse parse_direct(const std::string &cleaned_query);

}  // namespace tarnwick::parser::selvane
