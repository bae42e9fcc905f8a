// Formatters of GROUP BY aggregates and window functions: the call, then
// FILTER (WHERE ...) and GROUP BY for an aggregate (ARRAY_AGG with ORDER BY
// and LIMIT inside its parentheses), or the OVER clause with PARTITION BY,
// ORDER BY and the frame for a window function.
#include "components/translator/format/construct_support.h"
#include "components/translator/format/formatter.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

namespace {

using shared::Value;

// A lone key becomes a one-entry list, so GROUP BY and PARTITION BY join one key and an array of
// keys through the same code.
std::vector<Doc> keys_of(const FormatCall &c, const ExprPtr &keys) { return rec_all(c, elements(c, keys)); }

// The elements of a direction or NULLS list; a single expression is no list
// and gives none.
std::vector<ExprPtr> array_entries(const FormatCall &c, const ExprPtr &expr) {
  if (c.ne(expr) && expr->is_array()) return inner(c, expr);
  return {};
}

// One document per ORDER BY key, with its direction and NULLS placement
// paired by position.
std::vector<Doc> build_order_by_items(const FormatCall &c) {
  std::vector<Doc> items;
  ExprPtr order = c.p("order_by");
  // Callers test the result for emptiness to decide whether to write the ORDER BY keyword at all,
  // so no order has to give no items.
  if (!c.ne(order)) return items;
  std::vector<ExprPtr> keys = elements(c, order);
  std::vector<ExprPtr> directions = array_entries(c, c.p("order_by_asc_desc"));
  std::vector<ExprPtr> nulls = array_entries(c, c.p("order_by_nulls"));
  for (size_t i = 0; i < keys.size(); ++i) {
    std::vector<Doc> parts = {c.rec(keys[i])};
    // The key list sets the length: with three keys and two directions the third key prints
    // without one, and a direction beyond the last key is never read. The NULLS list follows the
    // same rule on its own index check.
    if (i < directions.size() && c.ne(directions[i])) {
      parts.push_back(text(" "));
      parts.push_back(c.rec(directions[i]));
    }
    if (i < nulls.size() && c.ne(nulls[i])) {
      parts.push_back(text(" NULLS "));
      parts.push_back(c.rec(nulls[i]));
    }
    items.push_back(concat(parts));
  }
  return items;
}

// Appends to the caller's parts instead of returning a document, so an absent filter adds nothing,
// not even the leading separator. Both aggregate formatters call it before they add GROUP BY,
// which fixes the order of the two clauses.
void append_filter(const FormatCall &c, std::vector<Doc> &parts) {
  ExprPtr where = c.p("where");
  if (!c.ne(where)) return;
  parts.push_back(line());
  parts.push_back(text("FILTER (WHERE "));
  parts.push_back(c.rec(where));
  parts.push_back(text(")"));
}

// The names are moved into the closure, so the formatter owns them and stays valid after the
// factory's arguments are gone.
Formatter format_aggregation(std::string display_name, std::vector<std::string> expr_params,
                             std::vector<std::string> optional) {
  Formatter f;
  f.name = "format_aggregation";
  f.fn = [display_name = std::move(display_name), expr_params = std::move(expr_params),
          optional = std::move(optional)](const FormatCall &c) {
    std::vector<Doc> args;
    // These parameters print without an emptiness test, in the order given; those in `optional`
    // follow and are left out when empty. Both kinds are read with c.p, not optional_param, so a
    // name the call does not have is not excused here.
    for (const std::string &name : expr_params) args.push_back(c.rec(c.p(name)));
    for (const std::string &name : optional) {
      ExprPtr e = c.p(name);
      if (c.ne(e)) args.push_back(c.rec(e));
    }
    std::vector<Doc> parts = {call_layout(display_name, args)};
    append_filter(c, parts);
    ExprPtr group_by = c.p("group_by");
    if (c.ne(group_by)) {
      parts.push_back(line());
      parts.push_back(text("GROUP BY "));
      parts.push_back(intersperse(text(", "), keys_of(c, group_by)));
    }
    return group(concat(parts));
  };
  return f;
}

// ORDER BY, LIMIT and OFFSET belong to the argument and stay inside the parentheses, while FILTER
// and GROUP BY follow the closing one. On one line, expr x, key k, limit 3 and group key g give
// ARRAY_AGG(x ORDER BY k LIMIT 3) GROUP BY g.
Doc format_aggregation_array_agg(const FormatCall &c) {
  std::vector<Doc> inner_parts = {c.rec(c.p("expr"))};
  std::vector<Doc> order = build_order_by_items(c);
  if (!order.empty()) {
    inner_parts.push_back(line());
    inner_parts.push_back(text("ORDER BY "));
    inner_parts.push_back(join_with_comma_line(order));
  }
  ExprPtr limit = c.p("limit");
  if (c.ne(limit)) {
    inner_parts.push_back(line());
    inner_parts.push_back(text("LIMIT "));
    inner_parts.push_back(c.rec(limit));
  }
  // The OFFSET is written after the LIMIT, the only place it reads from.
  ExprPtr offset = optional_param(c, "offset");
  // optional_param answers nullptr when the call has no offset parameter, so the pointer is tested
  // before c.ne looks at it.
  if (c.ne(limit) && offset && c.ne(offset)) {
    inner_parts.push_back(line());
    inner_parts.push_back(text("OFFSET "));
    inner_parts.push_back(c.rec(offset));
  }
  // The call has a group of its own, so it can stay on one line when the outer group has to break
  // before FILTER or GROUP BY.
  std::vector<Doc> parts = {
      group(concat(text("ARRAY_AGG("), indent(concat(softline(), concat(inner_parts))), softline(), text(")")))};
  append_filter(c, parts);
  ExprPtr group_by = c.p("group_by");
  if (c.ne(group_by)) {
    parts.push_back(line());
    parts.push_back(text("GROUP BY "));
    parts.push_back(join_with_comma_line(keys_of(c, group_by)));
  }
  return group(concat(parts));
}

// Gives the value's text without quotes, so frame words held as literals print as bare keywords.
// The expression must carry a value.
std::string literal_text(const ExprPtr &e) { return shared::py_str(e->get_value()); }

Formatter format_window_function(std::string display_name) {
  Formatter f;
  f.name = "format_window_function";
  f.fn = [display_name = std::move(display_name)](const FormatCall &c) {
    ExprPtr e = c.p("expressions");
    std::vector<Doc> args = c.ne(e) ? keys_of(c, e) : std::vector<Doc>{};
    // A function without arguments still needs its parentheses, written here directly.
    Doc call = args.empty() ? text(display_name + "()") : call_layout(display_name, args);
    std::vector<Doc> over;
    ExprPtr partition = c.p("partition_by");
    if (c.ne(partition)) over.push_back(concat(text("PARTITION BY "), join_with_comma_line(keys_of(c, partition))));
    std::vector<Doc> order = build_order_by_items(c);
    if (!order.empty()) over.push_back(concat(text("ORDER BY "), join_with_comma_line(order)));
    ExprPtr frame_type = c.p("frame_type");
    if (c.ne(frame_type)) {
      std::vector<Doc> frame = {text(literal_text(frame_type))};
      ExprPtr end = c.p("frame_end");
      // The frame's end alone decides between the two forms, and the flag keeps BETWEEN and AND
      // together. Type ROWS, begin expression 2 and begin PRECEDING give ROWS 2 PRECEDING; adding
      // the end CURRENT ROW gives ROWS BETWEEN 2 PRECEDING AND CURRENT ROW.
      bool between = c.ne(end);
      if (between) frame.push_back(text(" BETWEEN"));
      ExprPtr begin_expr = c.p("frame_begin_expr");
      // The bound's expression goes before its keyword, as in 2 PRECEDING; a bound without an
      // expression prints the keyword alone.
      if (c.ne(begin_expr)) frame.push_back(concat(text(" "), c.rec(begin_expr)));
      ExprPtr begin = c.p("frame_begin");
      if (c.ne(begin)) frame.push_back(text(" " + literal_text(begin)));
      if (between) {
        frame.push_back(text(" AND"));
        ExprPtr end_expr = c.p("frame_end_expr");
        if (c.ne(end_expr)) frame.push_back(concat(text(" "), c.rec(end_expr)));
        frame.push_back(text(" " + literal_text(end)));
      }
      over.push_back(concat(frame));
    }
    // OVER is written even with nothing inside, because without it the text would read as a plain
    // function call.
    if (over.empty()) return group(concat(call, text(" OVER ( )")));
    std::vector<Doc> body;
    // The parts were collected as PARTITION BY, ORDER BY, frame, the order SQL requires, and are
    // laid out in that order.
    for (const Doc &part : over) {
      body.push_back(line());
      body.push_back(part);
    }
    return group(concat(call, group(concat(text(" OVER ("), indent(concat(body)), line(), text(")")))));
  };
  return f;
}

// An argument that is absent or null means no optional parameters; a.texts is reached only when
// there is a value to read.
std::vector<std::string> optional_texts(const BoundArgs &a) {
  if (const Value *v = a.get("optional_params", 2); !v || v->is_null()) return {};
  return a.texts("optional_params", 2);
}

}  // namespace

// Each entry pairs a formatter's name with a factory that builds it from bound arguments. The
// names given here match the `name` set on the resulting Formatter, so change both together.
void add_aggregate_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table) {
  table.emplace_back("format_aggregation", [](const BoundArgs &a) {
    return format_aggregation(a.text("display_name", 0), a.texts("expr_params", 1), optional_texts(a));
  });
  table.emplace_back("format_aggregation_array_agg", [](const BoundArgs &) {
    Formatter f;
    f.name = "format_aggregation_array_agg";
    f.fn = format_aggregation_array_agg;
    return f;
  });
  table.emplace_back("format_window_function",
                     [](const BoundArgs &a) { return format_window_function(a.text("display_name", 0)); });
}

}  // namespace tarnwick::format
