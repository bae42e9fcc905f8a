// Table names of TABLE(...) sources (see sql_names.h).
#include "components/parser/antlr/lorvask/sql_names.h"

#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

// Takes the name as written, has split_sql_name check it, and only then logs the token, so a
// refused name gets no BatchTableLiteral entry here.
std::string sql_table_key(Lorvask &l, const shared::Value &table_node) {
  const WalkNode *node = walk_node(table_node);
  const std::string spelling = node ? node->node_text().value_or("") : "";
  try {
    // Called only for its exception; the parts are dropped and the whole spelling is stored.
    datamodel::split_sql_name(spelling);
  } catch (const shared::UserException &e) {
    raise_user_exception(table_node, e.code(), e.message());
  }
  return l.state().get_hash_and_log(table_node, "BatchTableLiteral", false, shared::Value(spelling));
}

}  // namespace tarnwick::parser
