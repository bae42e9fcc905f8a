// Grouped aggregation calls: KEYWORD(args [ORDER BY ...] [LIMIT ...])
// [FILTER (WHERE c)] [GROUP BY ...], registered as "AGG_<KEYWORD>" with the
// positional list of the keyword's family. Arguments beyond what the family
// takes, and ORDER BY or LIMIT in any aggregate but ARRAY_AGG, are refused
// rather than dropped.
#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"

#include <span>

namespace tarnwick::parser::calls {

namespace {

using Family = AggregateFamily;

// Each ending starts with a space because check_call appends it straight after the quoted function
// name.
std::string not_enough_ending(Family family) {
  switch (family) {
    case Family::TWO_VARIABLES:
      return " requires exactly 2 arguments (y, x)!";
    case Family::PERCENTILE:
      return " requires exactly 2 arguments (expr, percentile)!";
    default:
      return " requires at least 2 arguments!";
  }
}

// Refuses a call before anything is registered for it. The family comes first because the argument
// range is derived from it, and the later uses of *family rely on raise_user_exception not
// returning.
void check_call(const Value &ctx, const std::string &function, size_t arguments) {
  // The messages' head, written only for a call refused.
  const auto head = [&] { return "Aggregate function function='" + function + "'"; };
  const auto family = aggregate_family(function);
  if (!family) raise_user_exception(ctx, call_codes::kAggregateNotRecognized, head() + " is not recognized!");
  const ArgumentRange range = aggregate_argument_range(*family);
  if (arguments < range.min)
    raise_user_exception(ctx, call_codes::kAggregateNotEnoughArguments, head() + not_enough_ending(*family));
  // With a maximum of 1 and three arguments given, the message ends "takes at most 1 argument, not
  // 3!".
  if (arguments > range.max)
    raise_user_exception(ctx, call_codes::kAggregateTooManyArguments,
                         head() + " takes at most " + std::to_string(range.max) + " argument" +
                             (range.max == 1 ? "" : "s") + ", not " + std::to_string(arguments) + "!");
  // This family has parameters for ordering and bounds, so the two clause checks below apply to
  // the others only.
  if (*family == Family::ORDERED_COLLECTION) return;
  const WalkNode &n = node_of(ctx);
  if (n.hasattr("orderby"))
    raise_user_exception(ctx, call_codes::kAggregateOrderByNotSupported,
                         head() + " does not take ORDER BY; only ARRAY_AGG does!");
  if (n.hasattr("offsetLimit()"))
    raise_user_exception(ctx, call_codes::kAggregateLimitNotSupported,
                         head() + " does not take LIMIT or OFFSET; only ARRAY_AGG does!");
}

// The nodes of a label's value read in place, as as_nodes lists them.
std::span<const Value> nodes_in(const Value &v) {
  // Null gives no nodes, a list its items, and a lone node a span of one over v itself. The span
  // owns nothing, so the caller must hold v in a variable for as long as the span is read.
  if (v.is_null()) return {};
  if (v.is_list()) return std::span<const Value>(v.as_list());
  return std::span<const Value>(&v, 1);
}

Value or_null_if_empty(const Value &list) { return list.as_list().empty() ? Value() : list; }

// ARRAY_AGG: its sort items and bounds are registered as tokens, and its
// entry's parameters made as a list of host values.
void register_ordered_collection(Lorvask &l, const Value &ctx, const WalkNode &n, const std::string &function,
                                 const ValueList &arguments) {
  const Value expressions = refs(l, arguments);
  const Value where = n.hasattr("where") ? ref(l, n.label("where")) : Value();
  const Value group_by = refs(l, as_nodes(n.label("groupby")));
  const ValueList sort_items = as_nodes(n.label("orderby"));
  ValueList order_by, asc_desc, nulls;
  // Three passes rather than one: for two sort items the expressions of both are read first, then
  // both orderings, then both null orderings. The lists stay parallel, index i in each belonging
  // to sort item i.
  for (const Value &item : sort_items) order_by.push_back(ref(l, node_of(item).accessor("expression")));
  for (const Value &item : sort_items) asc_desc.push_back(token(l, node_of(item).label("ordering"), "KeywordLiteral", true));
  for (const Value &item : sort_items) nulls.push_back(token(l, node_of(item).label("nullOrdering"), "KeywordLiteral", true));
  const ValueList &args = expressions.as_list();
  const Value offset_limit = n.hasattr("offsetLimit()") ? n.accessor("offsetLimit") : Value();
  // Null when the clause is absent or lacks this bound, so a call with LIMIT alone gets a limit
  // token and a null offset.
  auto count = [&](std::string_view label) {
    if (offset_limit.is_null() || !node_of(offset_limit).hasattr(label)) return Value();
    return token(l, node_of(offset_limit).label(label), "IntegerLiteral");
  };
  const Value limit = count("limit");
  const Value offset = count("offset");
  // Eight fixed positions: a part the call leaves out is null and keeps its place, so the ones
  // after it do not shift.
  ValueList params = {args.empty() ? Value() : args[0],
                      group_by,
                      where,
                      or_null_if_empty(Value(order_by)),
                      or_null_if_empty(Value(asc_desc)),
                      or_null_if_empty(Value(nulls)),
                      limit,
                      offset};
  register_call(l, ctx, "AGG_" + function, std::move(params), StylisticFormEnum::OPERATOR);
}

void exitAggregateFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  // Held in a local because the arguments span points into it; groupby below is held for the same
  // reason.
  const Value expr = n.label("expr");
  const std::span<const Value> arguments = nodes_in(expr);
  const std::string function = text_of(l, n.label("function"));
  // Must come before the dereference on the next line, which has no check of its own for an
  // unknown function.
  check_call(ctx, function, arguments.size());
  const Family family = *aggregate_family(function);
  if (family == Family::ORDERED_COLLECTION) {
    register_ordered_collection(l, ctx, n, function, as_nodes(expr));
    return;
  }

  // The parameters go into the entry as the slots of their display values,
  // read in the order the store is read for them: the arguments, the
  // filter, the grouping keys.
  ExprRecords &records = l.global_state->entry_records();
  // Up to four arguments stay on the stack, and more go to the vector. It is sized once before
  // args takes its address, so the pointer stays valid.
  ExprRecords::Slot small[4];
  std::vector<ExprRecords::Slot> many;
  ExprRecords::Slot *args = small;
  if (arguments.size() > std::size(small)) {
    many.resize(arguments.size());
    args = many.data();
  }
  for (size_t i = 0; i < arguments.size(); ++i) args[i] = l.ref_slot(arguments[i]);
  const ExprRecords::Slot where = n.hasattr("where") ? l.ref_slot(n.label("where")) : ExprRecords::Slot{};
  const Value groupby = n.label("groupby");
  const std::span<const Value> keys = nodes_in(groupby);
  ExprRecords::Slot small_keys[4];
  std::vector<ExprRecords::Slot> many_keys;
  ExprRecords::Slot *key_slots = small_keys;
  if (keys.size() > std::size(small_keys)) {
    many_keys.resize(keys.size());
    key_slots = many_keys.data();
  }
  for (size_t i = 0; i < keys.size(); ++i) key_slots[i] = l.ref_slot(keys[i]);
  const ExprRecords::Slot group_by = records.list_slot(key_slots, keys.size());

  // An argument the call omits reads as a null slot, so the positions after it hold.
  auto argument = [&](size_t i) { return i < arguments.size() ? args[i] : ExprRecords::Slot{}; };
  // Five is the length of the longest order below, that of EXTREMES_BY_KEY. make does not check
  // the bound, so a longer order needs a larger array.
  ExprRecords::Slot params[5];
  size_t count = 0;
  auto make = [&](std::initializer_list<int> order) {
    // -1: the grouping keys, -2: the filter, else an argument.
    for (int at : order) params[count++] = at == -1 ? group_by : at == -2 ? where : argument(static_cast<size_t>(at));
  };
  // For EXTREMES called with a and b, {0, -1, -2, 1} gives a, the grouping keys, the filter, b;
  // with a alone the last is null.
  switch (family) {
    case Family::ONE_ARGUMENT:
      make({0, -1, -2});
      break;
    case Family::TWO_VARIABLES:
    case Family::PERCENTILE:
      make({0, 1, -1, -2});
      break;
    case Family::EXTREMES:
      make({0, -1, -2, 1});
      break;
    case Family::EXTREMES_BY_KEY:
      make({0, -1, -2, 1, 2});
      break;
    // Already handled by the early return above; listed so that the switch names the family.
    case Family::ORDERED_COLLECTION:
      break;
  }
  Lorvask::FeatureOptions options;
  options.stylistic_form = StylisticFormEnum::OPERATOR;
  l._register_feature(ctx, "AGG_" + function, params, count, options);
}

}  // namespace

// Runs on leaving the call's node, after the walk has left the expressions nested in it, whose
// entries the handler refers to.
void register_aggregate_handlers(HandlerTable &table) { table.on_exit("AggregateFunction", guarded<exitAggregateFunction>); }

}  // namespace tarnwick::parser::calls
