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

namespace tarnwick::parser::calls {

namespace {

using Family = AggregateFamily;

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

void check_call(const Value &ctx, const std::string &function, size_t arguments) {
  const std::string head = "Aggregate function function='" + function + "'";
  const auto family = aggregate_family(function);
  if (!family) raise_user_exception(ctx, call_codes::kAggregateNotRecognized, head + " is not recognized!");
  const ArgumentRange range = aggregate_argument_range(*family);
  if (arguments < range.min) raise_user_exception(ctx, call_codes::kAggregateNotEnoughArguments, head + not_enough_ending(*family));
  if (arguments > range.max)
    raise_user_exception(ctx, call_codes::kAggregateTooManyArguments,
                         head + " takes at most " + std::to_string(range.max) + " argument" +
                             (range.max == 1 ? "" : "s") + ", not " + std::to_string(arguments) + "!");
  if (*family == Family::ORDERED_COLLECTION) return;
  const WalkNode &n = node_of(ctx);
  if (n.hasattr("orderby"))
    raise_user_exception(ctx, call_codes::kAggregateOrderByNotSupported,
                         head + " does not take ORDER BY; only ARRAY_AGG does!");
  if (n.hasattr("offsetLimit()"))
    raise_user_exception(ctx, call_codes::kAggregateLimitNotSupported,
                         head + " does not take LIMIT or OFFSET; only ARRAY_AGG does!");
}

Value or_null_if_empty(const Value &list) { return list.as_list().empty() ? Value() : list; }

void exitAggregateFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const ValueList arguments = as_nodes(n.label("expr"));
  const std::string function = text_of(l, n.label("function"));
  check_call(ctx, function, arguments.size());

  const Value expressions = refs(l, arguments);
  const Value where = n.hasattr("where") ? ref(l, n.label("where")) : Value();
  // Moved into the parameters, so the entry holds the list alone.
  Value group_by = refs(l, as_nodes(n.label("groupby")));
  const ValueList sort_items = as_nodes(n.label("orderby"));
  ValueList order_by, asc_desc, nulls;
  for (const Value &item : sort_items) order_by.push_back(ref(l, node_of(item).accessor("expression")));
  for (const Value &item : sort_items) asc_desc.push_back(token(l, node_of(item).label("ordering"), "KeywordLiteral", true));
  for (const Value &item : sort_items) nulls.push_back(token(l, node_of(item).label("nullOrdering"), "KeywordLiteral", true));

  const ValueList &args = expressions.as_list();
  auto argument = [&](size_t i) { return i < args.size() ? args[i] : Value(); };
  ValueList params;
  auto make = [&](std::initializer_list<int> order) {
    // -1: the grouping keys, -2: the filter, else an argument.
    params.reserve(order.size());
    for (int at : order) {
      if (at == -1) {
        params.push_back(std::move(group_by));
      } else if (at == -2) {
        params.push_back(where);
      } else {
        params.push_back(argument(static_cast<size_t>(at)));
      }
    }
  };
  switch (*aggregate_family(function)) {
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
    case Family::ORDERED_COLLECTION: {
      const Value offset_limit = n.hasattr("offsetLimit()") ? n.accessor("offsetLimit") : Value();
      auto count = [&](std::string_view label) {
        if (offset_limit.is_null() || !node_of(offset_limit).hasattr(label)) return Value();
        return token(l, node_of(offset_limit).label(label), "IntegerLiteral");
      };
      const Value limit = count("limit");
      const Value offset = count("offset");
      params = {argument(0),
                group_by,
                where,
                or_null_if_empty(Value(order_by)),
                or_null_if_empty(Value(asc_desc)),
                or_null_if_empty(Value(nulls)),
                limit,
                offset};
      break;
    }
  }
  register_call(l, ctx, "AGG_" + function, std::move(params), StylisticFormEnum::OPERATOR);
}

}  // namespace

void register_aggregate_handlers(HandlerTable &table) { table.on_exit("AggregateFunction", guarded<exitAggregateFunction>); }

}  // namespace tarnwick::parser::calls
