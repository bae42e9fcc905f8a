// Array and row constructors and positional parameters. The constructors
// keep the written keyword and brackets for the formatter and report the
// non-preferred forms (LIST, STRUCT, square brackets) as strict-syntax
// infringements.
#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/compact_lists.h"

namespace tarnwick::parser {

// Adds the names held in a compact run to the elements, if one is recorded at this item's
// position. In every other case the elements stay unchanged.
void append_compact_items(ValueList &elements, const Value &item) {
  CompactLists *lists = active_compact_lists();
  if (!lists) return;
  const WalkNode *node = walk_node(item);
  const auto start = node ? node->start_position() : std::nullopt;
  const auto stop = node ? node->stop_position() : std::nullopt;
  // Only an item that is a single token can stand for a run, which shows in equal start and stop
  // positions. An item such as 1 + 2 starts and stops at different columns and is passed over.
  if (!start || !stop || start->line != stop->line || start->column != stop->column) return;
  CompactRun *run = lists->run_at(start->line, start->column);
  // The run must have been met as a literal already and not yet been used by a list; its names are
  // moved out below, so a second use would find none.
  if (!run || !run->literal_met || run->list_met) return;
  elements.reserve(elements.size() + run->names.size());
  for (Value &name : run->names) elements.push_back(std::move(name));
  // Swapping with a temporary frees the storage at once, whereas clear() would keep the capacity
  // allocated.
  ValueList().swap(run->names);  // its room too
  run->list_met = true;
}

namespace {

// Shared by arrays and rows. The keyword and bracket style go into the stylistic details and not
// the parameters, so ARRAY(1) and LIST[1] pass the same function name and parameters.
void register_constructor(Lorvask &l, const Value &ctx, const char *function, ValueList params, const char *keyword,
                          bool brackets) {
  Lorvask::FeatureOptions options;
  options.stylistic_form = StylisticFormEnum::OPERATOR;
  options.stylistic_details = Value(shared::ValueMap{{"constructor_keyword", Value(keyword)},
                                                     {"constructor_brackets", Value(brackets ? "BRACKETS" : "PARENS")}});
  l._register_feature(ctx, function, std::move(params), std::move(options));
}

// The two infringement checks are independent, and neither stops the registration that follows.
void exitArrayConstructor(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  const bool used_list = node.hasattr("LIST()"), used_brackets = node.hasattr("LEFT_BRACKET()");
  if (used_list) raise_syntax_infringement(ctx, lorvask_codes::kUseArray, "Use ARRAY() instead of LIST()");
  if (used_brackets)
    raise_syntax_infringement(ctx, lorvask_codes::kUseParensArray,
                              "Use ARRAY(...) instead of ARRAY[...] for array constructor syntax");
  // Remains empty for ARRAY(), which is still registered with one parameter, an empty list.
  ValueList elements;
  if (node.hasattr("expression()")) {
    const Value list = node.accessor("expression");
    if (list.is_list())
      for (const Value &e : list.as_list()) {
        // The item itself goes first and the names of its run follow directly, which keeps the
        // written order: an item e with run names n1, n2 gives e, n1, n2 before the next item.
        elements.push_back(l.display(e));
        append_compact_items(elements, e);
      }
  }
  // A bracketed array without LIST is recorded as ARRAY with BRACKETS.
  register_constructor(l, ctx, "ARRAY_CONSTRUCTOR", {Value(std::move(elements))}, used_list ? "LIST" : "ARRAY",
                       used_brackets);
}

// Registers two parallel lists, values and names, in which entry i of each belongs to field i.
void exitRowConstructor(Lorvask &l, const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  const bool used_struct = node.hasattr("STRUCT()"), used_brackets = node.hasattr("LEFT_BRACKET()");
  if (used_struct) raise_syntax_infringement(ctx, lorvask_codes::kUseRow, "Use ROW() instead of STRUCT()");
  if (used_brackets)
    raise_syntax_infringement(ctx, lorvask_codes::kUseParensRow,
                              "Use ROW(...) instead of ROW[...] for row constructor syntax");
  const Value fields = node.accessor("rowValueField");
  ValueList values, names;
  if (fields.is_list()) {
    for (const Value &f : fields.as_list()) values.push_back(l.display(walk_node(f)->label("expr")));
    // A field without AS still adds an entry, so ROW(1 AS a, 2) gives two values and two names.
    // Skipping it would shift later names onto the wrong values.
    for (const Value &f : fields.as_list())
      names.push_back(Value(l.global_state->get_hash_and_log(walk_node(f)->label("as_fieldname"), "FieldLiteral", true)));
  }
  register_constructor(l, ctx, "ROW_CONSTRUCTOR", {Value(std::move(values)), Value(std::move(names))},
                       used_struct ? "STRUCT" : "ROW", used_brackets);
}

// `$n` refers to input n; `?` carries no position and is refused.
void exitParameter(Lorvask &l, const Value &ctx) {
  // Only `$n` has a position label, so null identifies `?`.
  const Value position = walk_node(ctx)->label("position");
  if (position.is_null())
    raise_user_exception(ctx, lorvask_codes::kPositionalParameterNotSupported,
                         "Positional parameter ? is not supported: write $n with the position n of the input.");
  Lorvask::FeatureOptions options;
  options.stylistic_form = StylisticFormEnum::OPERATOR;
  // The position is logged as an integer literal and its key is the single parameter, so $2 is
  // registered through the literal 2.
  l._register_feature(ctx, "INPUT_PARAMETER",
                      Value::list({Value(l.global_state->get_hash_and_log(position, "IntegerLiteral"))}),
                      std::move(options));
}

}  // namespace

// Exit hooks again: the elements and fields have been walked before the constructor refers to
// them.
void register_constructor_handlers(HandlerTable &table) {
  table.on_exit("ArrayConstructor", exitArrayConstructor);
  table.on_exit("RowConstructor", exitRowConstructor);
  table.on_exit("Parameter", exitParameter);
}

}  // namespace tarnwick::parser
