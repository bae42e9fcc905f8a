// Formatters of the language's own constructs printed in their own syntax:
// CASE, user parentheses, backtick strings, EXTRACT, the external SQL and
// INPUT forms, EVAL_CONST, RELATED, VARIANT, MACRO, EXTEND, CARRY, the ROW
// and ARRAY constructors, subscripts and slices, the concatenations and the
// variadic function twins, and the value bindings of a FOR clause.
//
// Sub-expressions print at the root context: these constructs delimit their
// operands themselves, and parentheses the user wrote come back through the
// PARENTHESIZED node.
#include <algorithm>
#include <cctype>

#include "components/translator/format/construct_support.h"
#include "components/translator/format/format_lookups.h"
#include "components/translator/format/formatter.h"
#include "components/translator/format/helpers.h"
#include "components/translator/format/jexpr_format.h"
#include "components/translator/format/names.h"
#include "datamodel/types/type.h"
#include "shared/date_units.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

namespace {

using shared::Value;

Formatter make(const char *name, std::function<Doc(const FormatCall &)> fn, bool takes_details = false) {
  Formatter f;
  f.name = name;
  f.fn = std::move(fn);
  f.takes_stylistic_details = takes_details;
  return f;
}

// ---- CASE, parentheses, backticks, EXTRACT ----

Doc case_body(const FormatCall &c, const std::vector<ExprPtr> &keys, const std::vector<ExprPtr> &results) {
  std::vector<Doc> clauses;
  size_t n = std::min(keys.size(), results.size());
  for (size_t i = 0; i < n; ++i)
    clauses.push_back(concat(hardline(), text("WHEN "), c.rec(keys[i]), text(" THEN "), c.rec(results[i])));
  Doc body = clauses.empty() ? EMPTY : indent(concat(clauses));
  ExprPtr otherwise = c.p("else");
  Doc else_part = c.ne(otherwise) ? indent(concat(hardline(), text("ELSE "), c.rec(otherwise))) : EMPTY;
  return concat(body, else_part, hardline(), text("END"));
}

Doc format_case_when(const FormatCall &c) {
  return group(concat(text("CASE"), case_body(c, inner(c, c.p("when")), inner(c, c.p("then")))));
}

Doc format_case_when_value(const FormatCall &c) {
  return group(concat(text("CASE "), c.rec(c.p("when_base")),
                      case_body(c, inner(c, c.p("values_to_match")), inner(c, c.p("then")))));
}

// Parentheses written directly around parentheses print once: the clean-up
// keeps a double pair only after a name (`F((X))`, read as a call's list),
// and the layout never prints one there.
Doc format_parenthesized(const FormatCall &c) {
  const ExprPtr expr = c.p("expr");
  if (c.local_features && expr && expr->is_identifier()) {
    const std::string name = expr->get_value_identifier();
    if (is_unnamed_feature(name))
      if (const datamodel::FeaturePtr inner = format_lookups().get_feature(name, c.local_features);
          inner && inner->function == "PARENTHESIZED")
        return c.rec(expr, CTX_ROOT);
  }
  return group(concat(text("("), c.rec(expr, CTX_ROOT), text(")")));
}

Doc format_backtick_constructor(const FormatCall &c) {
  std::string s = c.p("value")->get_value_str();
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
  }
  return text("`" + out + "`");
}

Doc extract_item(const ExprPtr &field, const ExprPtr &as_field) {
  Doc d = render_bare_name(field);
  if (as_field && as_field->is_not_empty()) return concat(d, text(" AS "), render_bare_name(as_field));
  return d;
}

Doc format_extract(const FormatCall &c) {
  ExprPtr fields_expr = c.p("fields");
  ExprPtr as_expr = c.p("as_fields");
  bool has_as = c.ne(as_expr);
  std::vector<Doc> items;
  if (fields_expr->is_array()) {
    std::vector<ExprPtr> fields = inner(c, fields_expr);
    std::vector<ExprPtr> aliases = has_as ? inner(c, as_expr) : std::vector<ExprPtr>{};
    // A short list of names leaves the remaining fields without AS; no
    // field is ever dropped.
    for (size_t i = 0; i < fields.size(); ++i)
      items.push_back(extract_item(fields[i], i < aliases.size() ? aliases[i] : nullptr));
  } else {
    items.push_back(extract_item(fields_expr, has_as ? as_expr : nullptr));
  }
  Doc base = c.rec(c.p("base"));
  if (items.size() == 1 && !has_as) return concat(base, text("["), items.front(), text("]"));
  return group(concat(base, text("["), indent(comma_line_items(items)), softline(), text("]")));
}

// EXTRACT(unit FROM value): the listener records the unit by its canonical
// name, which the grammar accepts as written. A unit that is not one (a
// call written with its function name) prints as the call.
Doc format_extract_date(const FormatCall &c) {
  ExprPtr base = c.p("timestamp");
  ExprPtr unit = c.p("unit");
  if (unit->is_literal() && unit->get_value().is_string()) {
    const std::string written = unit->get_value().as_string();
    if (auto canonical = shared::canonical_date_unit(written); canonical && *canonical == written)
      return group(concat(text("EXTRACT(" + written + " FROM"), indent(concat(line(), c.rec(base))), text(")")));
  }
  return group(concat(text("EXTRACT_FROM_DATE("), indent(concat(softline(), c.rec(base), text(","), line(), c.rec(unit))),
                      softline(), text(")")));
}

// ---- external SQL, INPUT, positional parameters, EVAL_CONST, RELATED ----

Doc format_external_sql(const FormatCall &c) {
  std::vector<Doc> parts = {c.rec(c.p("query"))};
  ExprPtr condition = c.p("on_condition");
  if (c.ne(condition)) parts.push_back(concat(line(), text("ON "), c.rec(condition)));
  ExprPtr type = c.p("type");
  if (c.ne(type)) parts.push_back(concat(line(), text("AS "), render_bare_type(type)));
  return group(concat(text("EXTERNAL_SQL("), indent(concat(softline(), concat(parts))), softline(), text(")")));
}

Doc format_input(const FormatCall &c) { return group(concat(text("INPUT("), render_bare_type(c.p("type")), text(")"))); }

// `$n`: the listener records the position as an integer token.
Doc format_input_parameter(const FormatCall &c) {
  ExprPtr position = c.p("position");
  if (!position->is_literal() || !position->get_value().is_int())
    throw std::invalid_argument("the position of an input parameter must be an integer literal");
  return text("$" + std::to_string(position->get_value().as_int()));
}

Doc format_eval_const(const FormatCall &c) {
  return group(concat(text("EVAL_CONST("),
                      indent(concat(softline(), c.rec(c.p("formula")), text(" AS "), render_bare_type(c.p("type")))),
                      softline(), text(")")));
}

Doc format_related(const FormatCall &c) {
  return group(concat(text("RELATED("), indent(concat(softline(), c.rec(c.p("add")), text(" VIA "), c.rec(c.p("base")))),
                      softline(), text(")")));
}

// ---- VARIANT, MACRO ----

Doc comma_space_list(const std::vector<Doc> &docs) { return intersperse(text(", "), docs); }

Doc format_variant(const FormatCall &c) {
  std::vector<Doc> origins = rec_all(c, elements(c, c.p("origin")));
  std::vector<Doc> replacements = rec_all(c, elements(c, c.p("replacement")));
  std::string keyword = origins.size() <= 1 ? "FEATURE" : "FEATURES";
  return group(concat(text("VARIANT("),
                      indent(concat(softline(), c.rec(c.p("base")), text(" REPLACING " + keyword + " "),
                                    comma_space_list(origins), text(" WITH "), comma_space_list(replacements))),
                      softline(), text(")")));
}

Doc format_macro(const FormatCall &c) {
  std::vector<Doc> inputs = rec_all(c, elements(c, c.p("inputs")));
  return concat(text("MACRO("), c.rec(c.p("base")), text(" USING INPUTS "), join_with_comma_line(inputs), text(")"));
}

// ---- EXTEND, CARRY ----

// Each entry of the main list with its new name; a missing or empty name
// entry reads as "no AS", so a short list of names never drops an entry.
std::vector<Doc> named_items(const FormatCall &c, const ExprPtr &main, const ExprPtr &names_param) {
  std::vector<ExprPtr> values = inner(c, main);
  std::vector<ExprPtr> names = inner(c, names_param);
  std::vector<Doc> items;
  for (size_t i = 0; i < values.size(); ++i) {
    Doc d = c.rec(values[i]);
    // A name the extraction filled in with the entry's own name (a
    // feature's name, a literal's value) was not written.
    const bool own_name =
        i < names.size() && names[i]->is_literal() &&
        ((values[i]->is_identifier() && shared::py_str(names[i]->get_value()) == values[i]->get_value_identifier()) ||
         (values[i]->is_literal() && shared::py_str(names[i]->get_value()) == shared::py_str(values[i]->get_value())));
    if (i < names.size() && names[i]->is_not_empty() && !own_name)
      d = concat(d, text(" AS "), render_bare_name(names[i]));
    items.push_back(d);
  }
  return items;
}

Doc format_extend(const FormatCall &c) {
  std::vector<Doc> items = named_items(c, c.p("features"), c.p("as_fields"));
  std::vector<Doc> parts = {c.rec(c.p("base")), hardline(), text("WITH "), join_with_comma_line(items)};
  ExprPtr fields = c.p("binding_fields");
  if (c.ne(fields)) {
    std::vector<Doc> names;
    for (const ExprPtr &f : inner(c, fields)) names.push_back(render_bare_name(f));
    parts.push_back(hardline());
    parts.push_back(text("VIA "));
    parts.push_back(join_with_comma_line(names));
    ExprPtr bound = c.p("binding_features");
    if (c.ne(bound)) {
      parts.push_back(text(" BIND TO "));
      parts.push_back(join_with_comma_line(rec_all(c, inner(c, bound))));
    }
  }
  return group(concat(text("EXTEND("), indent(concat(hardline(), concat(parts))), hardline(), text(")")));
}

Doc format_carry(const FormatCall &c) {
  std::vector<Doc> items = named_items(c, c.p("add"), c.p("as_fields"));
  return group(concat(text("CARRY("),
                      indent(concat(softline(), join_with_comma_line(items), line(), text("INTO "), c.rec(c.p("base")))),
                      softline(), text(")")));
}

// ---- ROW and ARRAY constructors ----

std::string upper(std::string s) {
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// `body`: the items as comma_line_items lays them.
Doc bracketed(const std::string &keyword, bool square, Doc body) {
  return group(concat(text(keyword + (square ? "[" : "(")), indent(std::move(body)), softline(),
                      text(square ? "]" : ")")));
}
Doc bracketed(const std::string &keyword, bool square, const std::vector<Doc> &items) {
  return bracketed(keyword, square, comma_line_items(items));
}

Doc format_row_constructor(const FormatCall &c) {
  std::vector<ExprPtr> values = inner(c, c.p("expressions"));
  ExprPtr fields = c.p("fields");
  std::vector<ExprPtr> names;
  if (c.ne(fields) && fields->is_array()) names = inner(c, fields);
  std::vector<Doc> items;
  for (size_t i = 0; i < values.size(); ++i) {
    Doc d = c.rec(values[i]);
    if (i < names.size() && !names[i]->is_empty()) {
      Value v = names[i]->get_value();
      std::string name = v.is_null() ? "" : shared::py_str(v);
      // Only the name the row would get anyway at this position may be left
      // out: any other name, "field_2" at the first position included, is
      // what the user asked for.
      std::string generated = datamodel::create_field_name(std::nullopt, static_cast<int64_t>(i));
      if (!name.empty() && upper(name) != upper(generated)) d = concat(d, text(" AS " + name_text(name)));
    }
    items.push_back(d);
  }
  std::string keyword = detail_text(c, "constructor_keyword", "ROW");
  return bracketed(keyword, detail_text(c, "constructor_brackets", "PARENS") != "PARENS", items);
}

Doc format_array_constructor(const FormatCall &c) {
  // Item by item: a long list of literals keeps its texts, not a node each.
  ListItems items;
  const ExprPtr expressions = c.p("expressions");
  for_each_inner(c, expressions, [&](const ExprPtr &e) { items.add(c.rec(e)); });
  std::string keyword = detail_text(c, "constructor_keyword", "ARRAY");
  return bracketed(keyword, detail_text(c, "constructor_brackets", "BRACKETS") == "BRACKETS",
                   std::move(items).comma_line_items());
}

// ---- subscripts and slices ----

Doc format_element_at_pos(const FormatCall &c) {
  return concat(c.rec(c.p("list")), text("["), c.rec(c.p("position")), text("]"));
}

Doc format_elements_at_pos(const FormatCall &c) {
  std::vector<Doc> positions = rec_all(c, elements(c, c.p("positions")));
  return concat(c.rec(c.p("list")), text("["), join_with_comma_line(positions), text("]"));
}

Doc format_slice_end(const FormatCall &c) {
  ExprPtr end = c.p("end");
  std::vector<Doc> parts = {c.rec(c.p("array")), text("["), c.rec(c.p("start")), text(":"), c.rec(end)};
  ExprPtr step = optional_param(c, "step");
  if (step && c.ne(step)) {
    // Two adjacent colons read back as the cast operator: an open end
    // before a step keeps a space between them.
    parts.push_back(text(c.ne(end) ? ":" : " :"));
    parts.push_back(c.rec(step));
  }
  parts.push_back(text("]"));
  return concat(parts);
}

// ---- concatenation and variadic twins ----

Doc format_concat_fn(const FormatCall &c) {
  std::vector<ExprPtr> args = elements(c, c.p("exprs"));
  if (detail_text(c, "concat_style", "") == "INFIX" && args.size() == 2)
    return group(concat(c.rec(args[0], ExprContext{Prec::CONCAT, Side::LEFT}), line(), text("|| "),
                        c.rec(args[1], ExprContext{Prec::CONCAT, Side::RIGHT})));
  return call_layout("CONCAT", rec_all(c, args));
}

Doc format_concat_ws_fn(const FormatCall &c) {
  std::vector<Doc> items = {c.rec(c.p("delimiter"))};
  // Written with the delimiter alone, it holds an empty list.
  for (const ExprPtr &e : elements(c, c.p("exprs")))
    if (c.ne(e)) items.push_back(c.rec(e));
  return call_layout("CONCAT_WS", items);
}

Formatter format_variadic_op(std::string display_name, std::string param_name) {
  Formatter f;
  f.name = "format_variadic_op";
  f.fn = [display_name = std::move(display_name), param_name = std::move(param_name)](const FormatCall &c) {
    return call_layout(display_name, rec_all(c, elements(c, c.p(param_name))));
  };
  return f;
}

// The bare texts of a key list: its elements when it is an array, the one
// value when `single` allows it, else none.
std::vector<Doc> bare_keys(const FormatCall &c, const ExprPtr &keys, bool single) {
  std::vector<Doc> out;
  if (!c.ne(keys)) return out;
  if (keys->is_array()) {
    for (const ExprPtr &k : inner(c, keys)) out.push_back(render_bare_name(k));
  } else if (single) {
    out.push_back(render_bare_name(keys));
  }
  return out;
}

Doc format_array_concat_fn(const FormatCall &c) {
  std::vector<Doc> items = rec_all(c, elements(c, c.p("list_of_exprs")));
  std::vector<Doc> keys = bare_keys(c, c.p("deduplicated_on"), false);
  if (!keys.empty() && !items.empty())
    items.back() = concat(items.back(), text(" DEDUPLICATE ON "), join_with_comma_line(keys));
  return call_layout("ARRAY_CONCAT", items);
}

Doc format_zip_fn(const FormatCall &c) {
  std::vector<ExprPtr> arrays = elements(c, c.p("arrays"));
  ExprPtr fields = c.p("fields");
  std::vector<ExprPtr> names;
  if (c.ne(fields) && fields->is_array()) names = inner(c, fields);
  std::vector<Doc> items;
  for (size_t i = 0; i < arrays.size(); ++i) {
    Doc d = c.rec(arrays[i]);
    if (i < names.size() && !names[i]->is_empty()) d = concat(d, text(" AS "), render_bare_name(names[i]));
    items.push_back(d);
  }
  return call_layout("ZIP", items);
}

Doc format_array_merge_join_fn(const FormatCall &c) {
  std::vector<Doc> items = rec_all(c, elements(c, c.p("expressions")));
  std::vector<Doc> keys = bare_keys(c, c.p("joined"), true);
  Doc body = comma_line_items(items);
  if (!keys.empty()) body = concat(body, text(" JOIN ON "), join_with_comma_line(keys));
  return group(concat(text("ARRAY_MERGE("), indent(body), softline(), text(")")));
}

// ---- value bindings ----

Doc format_bind_values(const FormatCall &c) {
  Doc doc = group(concat(text("BIND_VALUES("), indent(concat(softline(), c.rec(c.p("array")))), softline(), text(")")));
  // The row-number column changes the rows a binding gives; leaving the
  // clause out would change the query.
  ExprPtr ordinality = optional_param(c, "ordinality");
  if (ordinality && ordinality->is_literal()) {
    Value v = ordinality->get_value();
    if (v.is_bool() && v.as_bool()) return concat(doc, text(" WITH ORDINALITY"));
  }
  return doc;
}

Doc format_bind_value(const FormatCall &c) { return group(concat(text("BIND_VALUE("), c.rec(c.p("value")), text(")"))); }

}  // namespace

void add_construct_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table) {
  struct Plain {
    const char *name;
    Doc (*fn)(const FormatCall &);
    bool takes_details;
  };
  static const Plain plain[] = {
      {"format_case_when", format_case_when, false},
      {"format_case_when_value", format_case_when_value, false},
      {"format_parenthesized", format_parenthesized, false},
      {"format_backtick_constructor", format_backtick_constructor, false},
      {"format_extract", format_extract, false},
      {"format_extract_date", format_extract_date, false},
      {"format_external_sql", format_external_sql, false},
      {"format_input", format_input, false},
      {"format_input_parameter", format_input_parameter, false},
      {"format_eval_const", format_eval_const, false},
      {"format_related", format_related, false},
      {"format_variant", format_variant, false},
      {"format_macro", format_macro, false},
      {"format_extend", format_extend, false},
      {"format_carry", format_carry, false},
      {"format_row_constructor", format_row_constructor, true},
      {"format_array_constructor", format_array_constructor, true},
      {"format_element_at_pos", format_element_at_pos, false},
      {"format_elements_at_pos", format_elements_at_pos, false},
      {"format_slice_end", format_slice_end, false},
      {"format_concat_fn", format_concat_fn, true},
      {"format_concat_ws_fn", format_concat_ws_fn, false},
      {"format_array_concat_fn", format_array_concat_fn, false},
      {"format_zip_fn", format_zip_fn, false},
      {"format_array_merge_join_fn", format_array_merge_join_fn, false},
      {"format_bind_values", format_bind_values, false},
      {"format_bind_value", format_bind_value, false},
  };
  for (const Plain &p : plain) {
    table.emplace_back(p.name, [p](const BoundArgs &) { return make(p.name, p.fn, p.takes_details); });
  }
  table.emplace_back("format_variadic_op", [](const BoundArgs &a) {
    return format_variadic_op(a.text("display_name", 0), a.text("param_name", 1));
  });
}

}  // namespace tarnwick::format
