// Window calls, KEYWORD(args) OVER (PARTITION BY ... ORDER BY ... frame),
// registered as "WF_<KEYWORD>" over ten fixed positions. The number of
// arguments is checked against the keyword's range (call_signatures.h): a
// call outside it is refused rather than rendered with an argument missing
// or dropped.
#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "shared/exceptions.h"

#include <cctype>

namespace tarnwick::parser::calls {

namespace {

// Frame words are keyed by their text, so equal words share one token.
Value frame_word(Lorvask &l, const std::string &text) { return token(l, Value(text), "CustomStringLiteral"); }

}  // namespace

}  // namespace tarnwick::parser::calls

namespace tarnwick::parser {

// (token of the bound's words, reference of its offset expression or null).
std::pair<Value, Value> _extract_frame_bound(Lorvask &l, const Value &bound_ctx) {
  using namespace calls;
  const WalkNode *b = walk_node(bound_ctx);
  if (!b) return {Value(), Value()};
  if (b->hasattr("UNBOUNDED()")) return {frame_word(l, "UNBOUNDED " + text_of(l, b->label("boundType"))), Value()};
  if (b->hasattr("CURRENT()")) return {frame_word(l, "CURRENT ROW"), Value()};
  if (b->hasattr("expression()")) {
    const Value word = frame_word(l, text_of(l, b->label("boundType")));
    return {word, ref(l, b->accessor("expression"))};
  }
  return {Value(), Value()};
}

namespace calls {
namespace {

void check_argument_count(const Value &ctx, const std::string &keyword, size_t count) {
  std::string upper = keyword;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto range = window_argument_range(upper);
  if (!range) return;
  if (count == 0 && range->empty_left_to_inference) return;
  const size_t bound = count < range->min ? range->min : count > range->max ? range->max : count;
  if (bound == count) return;
  const std::optional<std::string> feature = _find_feature_name(ctx);
  throw shared::invalid_argument_count(keyword, static_cast<int64_t>(bound), static_cast<int64_t>(count),
                                       get_error_locations(ctx), feature.value_or(""));
}

void exitWindowFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  const std::string keyword = text_of(l, n.label("function"));
  const std::string function = "WF_" + keyword;
  const ValueList arguments = n.hasattr("expression()") ? as_nodes(n.accessor("expression")) : ValueList{};
  check_argument_count(ctx, keyword, arguments.size());
  const Value expressions = n.hasattr("expression()") ? refs(l, arguments) : Value();
  const Value over = n.accessor("over");
  const WalkNode &o = node_of(over);
  const Value partition_by = o.hasattr("partition") ? refs(l, as_nodes(o.label("partition"))) : Value();

  Value order_by, asc_desc, nulls;
  const ValueList sort_items = o.hasattr("sortItem()") ? as_nodes(o.accessor("sortItem")) : ValueList{};
  if (!sort_items.empty()) {
    ValueList by, ad, nl;
    // Bare node ids: a sort key is referred to by where it stands.
    for (const Value &item : sort_items) by.emplace_back(l.get_hash(node_of(item).accessor("expression")));
    for (const Value &item : sort_items) ad.push_back(token(l, node_of(item).label("ordering"), "KeywordLiteral", true));
    for (const Value &item : sort_items) nl.push_back(token(l, node_of(item).label("nullOrdering"), "KeywordLiteral", true));
    order_by = Value(std::move(by));
    asc_desc = Value(std::move(ad));
    nulls = Value(std::move(nl));
  }

  Value frame_type, begin, begin_expr, end, end_expr;
  if (o.hasattr("windowFrame()")) {
    const Value frame = o.accessor("windowFrame");  // keeps the node alive
    const WalkNode &f = node_of(frame);
    frame_type = frame_word(l, text_of(l, f.label("frameType")));
    if (f.hasattr("begin")) std::tie(begin, begin_expr) = _extract_frame_bound(l, f.label("begin"));
    if (f.hasattr("end")) std::tie(end, end_expr) = _extract_frame_bound(l, f.label("end"));
  }
  register_call(l, ctx, function,
                {expressions, partition_by, order_by, asc_desc, nulls, frame_type, begin, begin_expr, end, end_expr},
                StylisticFormEnum::OPERATOR);
}

}  // namespace

void register_window_handlers(HandlerTable &table) { table.on_exit("WindowFunction", guarded<exitWindowFunction>); }

}  // namespace calls
}  // namespace tarnwick::parser
