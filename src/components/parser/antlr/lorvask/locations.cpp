// Node positions, located user errors and strict-syntax infringements.
#include "components/parser/antlr/lorvask/locations.h"

#include <charconv>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/strict_syntax.h"
#include "datamodel/misc/models.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace {

// Reads where a tree node starts and stops and hands the numbers out in the forms the listener
// needs: value maps, record entries, packed slots and Location lists. Rule nodes go through one
// reader that keeps nothing between calls, while errors at a token use the token's own position.
// The two reporting functions join a location list with a feature name found by climbing the
// node's parents; one throws, the other records and returns. The last two functions read a
// property's position keyword and convert digits, sending overflow down the same throwing path.
struct Positions {
  std::optional<int64_t> start_line, start_column, stop_line, stop_column;
};

// Each end is filled on its own, so a start can be present without a stop. A token, or a value
// that is no node, leaves all four empty, which the map forms show as nulls.
Positions positions_of(const Value &ctx) {
  Positions p;
  const WalkNode *n = walk_node(ctx);
  if (!n || n->node_kind() != TreeNodeView::Kind::Rule) return p;
  if (auto s = n->start_position()) {
    p.start_line = s->line;
    p.start_column = s->column;
  }
  if (auto s = n->stop_position()) {
    p.stop_line = s->line;
    p.stop_column = s->column;
  }
  return p;
}

Value opt(const std::optional<int64_t> &v) { return v ? Value(*v) : Value(); }

Value location(int64_t line, int64_t column) {
  return Value(std::make_shared<datamodel::Location>(line, column));
}

}  // namespace

Value get_position_info(const Value &ctx) {
  shared::ValueMap positions;
  set_position_info(positions, ctx);
  return Value(std::move(positions));
}

void set_position_info(shared::ValueMap &target, const Value &ctx) {
  const Positions p = positions_of(ctx);
  target.reserve(target.size() + 4);
  target.set("start_line", opt(p.start_line));
  target.set("start_column", opt(p.start_column));
  target.set("stop_line", opt(p.stop_line));
  target.set("stop_column", opt(p.stop_column));
}

void set_position_info(RecordBuilder &target, const Value &ctx) {
  const Positions p = positions_of(ctx);
  target.set_opt_int(RecordKey::start_line, p.start_line);
  target.set_opt_int(RecordKey::start_column, p.start_column);
  target.set_opt_int(RecordKey::stop_line, p.stop_line);
  target.set_opt_int(RecordKey::stop_column, p.stop_column);
}

ExprRecords::Slot position_info_slot(ExprRecords &records, const Value &ctx) {
  // Keys and values are paired by index, so both arrays must keep the same order, which is also
  // the order set_position_info uses.
  static constexpr uint16_t kKeys[] = {
      static_cast<uint16_t>(RecordKey::start_line), static_cast<uint16_t>(RecordKey::start_column),
      static_cast<uint16_t>(RecordKey::stop_line), static_cast<uint16_t>(RecordKey::stop_column)};
  const Positions p = positions_of(ctx);
  auto slot = [&](const std::optional<int64_t> &v) { return v ? records.int_slot(*v) : ExprRecords::Slot{}; };
  const ExprRecords::Slot values[] = {slot(p.start_line), slot(p.start_column), slot(p.stop_line),
                                      slot(p.stop_column)};
  // map_slot may give no slot; the map is then built as a value and encoded, so the caller gets a
  // slot either way.
  if (std::optional<ExprRecords::Slot> m = records.map_slot(kKeys, values, 4)) return *m;
  return records.encode(get_position_info(ctx));
}

Value get_error_locations(const Value &ctx) {
  // A token has no start and stop of its own; an error at one (a number out
  // of range, a keyword refused) is located at the token itself.
  if (const WalkNode *n = walk_node(ctx); n && n->node_kind() == TreeNodeView::Kind::Terminal) {
    if (auto at = n->symbol_position(); at && at->line > 0) return Value::list({location(at->line, at->column)});
    return Value::list();
  }
  const Positions p = positions_of(ctx);
  // Both lines are required, but a missing column counts as 0.
  if (!p.start_line || !p.stop_line) return Value::list();
  const int64_t start_column = p.start_column.value_or(0), stop_column = p.stop_column.value_or(0);
  // A node from 3:7 to 3:7 gives one location; one from 3:7 to 3:12 gives two.
  if (*p.start_line == *p.stop_line && start_column == stop_column)
    return Value::list({location(*p.start_line, start_column)});
  return Value::list({location(*p.start_line, start_column), location(*p.stop_line, stop_column)});
}

// Has no branch for tokens, so for one it passes on four empty numbers.
Value get_error_locations_2(const Value &ctx) {
  const Positions p = positions_of(ctx);
  return datamodel::locations_value(
      datamodel::position_info_to_locations({p.start_line, p.start_column, p.stop_line, p.stop_column}));
}

// The climb starts at the parent, so a SELECT item passed in does not name itself. It ends at the
// first enclosing item even if that has no alias; an outer item's name is not used instead.
std::optional<std::string> _find_feature_name(const Value &ctx) {
  const WalkNode *n = walk_node(ctx);
  Value current = n ? n->parent() : Value();
  while (const WalkNode *c = walk_node(current)) {
    if (c->class_key() == "SelectSingle") {
      if (!c->hasattr("asname")) return std::nullopt;
      // Held while read: a node object lives only while someone holds it.
      const Value name_node = c->label("asname");
      const WalkNode *name = walk_node(name_node);
      if (!name) return std::nullopt;
      return name->getText();
    }
    // The parent is fetched before the old value is replaced, so the node being read stays held
    // during the call.
    current = c->parent();
  }
  return std::nullopt;
}

void raise_user_exception(const Value &ctx, const std::string &code, const std::string &message) {
  const std::optional<std::string> name = _find_feature_name(ctx);
  Value locations = get_error_locations(ctx);
  Value extensions;
  // Without a name the extensions stay null.
  if (name && !name->empty()) extensions = Value(shared::ValueMap{{"feature_name", Value(*name)}});
  throw shared::UserException(code, message, std::move(locations), std::move(extensions));
}

void raise_syntax_infringement(const Value &ctx, const std::string &code, const std::string &message) {
  const std::optional<std::string> name = _find_feature_name(ctx);
  std::string text = message;
  // Here the name goes into the message itself, for example " (defining feature total)".
  if (name && !name->empty()) text += " (defining feature " + *name + ")";
  Value locations = get_error_locations(ctx);
  add_strict_infringement(StrictSyntaxInfringement{code, std::move(text), locations.as_list()});
}

std::optional<PositionSpec> _extract_position(const Lorvask &listener, const Value &item) {
  const WalkNode *n = walk_node(item);
  if (!n) return std::nullopt;
  // The first keyword found wins, and these three carry no argument.
  for (const char *keyword : {"HIDE", "FIRST", "LAST"})
    if (n->hasattr(std::string(keyword) + "()")) return PositionSpec{keyword, std::nullopt};
  for (const char *keyword : {"AFTER", "BEFORE"})
    if (n->hasattr(std::string(keyword) + "()"))
      return PositionSpec{keyword, listener.get_text(n->accessor("featureIdentifier"))};
  // Tried last; the argument stays text and is not converted here.
  if (n->hasattr("position")) return PositionSpec{"ABSOLUTE", listener.get_text(n->label("position"))};
  return std::nullopt;
}

int64_t parse_digits(const Value &ctx, std::string_view digits) {
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Tested before the general failure below, so 9223372036854775808 is reported as a user error
  // with its location.
  if (ec == std::errc::result_out_of_range)
    raise_user_exception(ctx, lorvask_codes::kNumberOutOfRange,
                         "Number " + std::string(digits) + " is too large.");
  // Parsing must use up the whole text: "12a" stops at the "a" and fails, as does empty text. A
  // leading minus is accepted.
  if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty())
    throw shared::ApplicationException(lorvask_codes::kListenerAssertion,
                                       "Digits expected, got '" + std::string(digits) + "'");
  return value;
}

}  // namespace tarnwick::parser
