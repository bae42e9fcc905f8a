// Formatters of TRANSFORM, calls of a name that may be a macro or a UDF,
// UDF and PREPARED_STATEMENT; the metaprogramming forms (@literal, a CONST
// definition, @BIND_KEYSET); the index builders, NULL, EMPTY and POSITION.
#include <map>
#include <stdexcept>

#include "components/translator/format/construct_support.h"
#include "components/translator/format/error_codes.h"
#include "components/translator/format/formatter.h"
#include "components/translator/format/helpers.h"
#include "components/translator/format/names.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

namespace {

using shared::ChainingOperatorEnum;
using shared::StylisticFormEnum;
using shared::Value;

// The caller's `head` brings its own opening bracket, and only the closing one is added here. A
// group that fits stays on one line; otherwise both softlines break, so the body stands indented
// and the closing bracket gets a line to itself.
Doc bracket_layout(const std::string &head, const Doc &body) {
  return group(concat(text(head), indent(concat(softline(), body)), softline(), text(")")));
}

// ---- TRANSFORM, macro and UDF calls, prepared statements ----

Doc format_transform(const FormatCall &c) {
  // The source and the query are printed without a test for emptiness, while KEY, METHOD and
  // IMPORT each bring their own leading line(), so a part that is left out leaves no blank behind.
  std::vector<Doc> parts = {c.rec(c.p("from")), line(), text("USING ("), c.rec(c.p("raw_query")), text(")")};
  ExprPtr key = c.p("by");
  if (c.ne(key)) {
    parts.push_back(line());
    parts.push_back(text("KEY "));
    parts.push_back(c.rec(key));
  }
  ExprPtr method = c.p("method");
  if (c.ne(method)) {
    parts.push_back(line());
    // The method is printed from its bare value and not through c.rec, so a value such as abc
    // comes out as METHOD abc, with no quotes added here.
    parts.push_back(text("METHOD " + shared::py_str(method->get_value())));
  }
  ExprPtr imports = c.p("imports");
  // The imports are printed only when the call carries local features, and the keyword only when
  // at least one import was rendered, so IMPORT never stands without a list.
  if (c.ne(imports) && c.local_features && c.local_features->size() > 0) {
    std::vector<Doc> docs = rec_all(c, inner(c, imports));
    if (!docs.empty()) {
      parts.push_back(line());
      parts.push_back(text("IMPORT "));
      parts.push_back(join_with_comma_line(docs));
    }
  }
  return bracket_layout("TRANSFORM(", concat(parts));
}

// A missing operator, like one that is neither ARROW nor PIPE, gives the dot, so a call chained
// without a recorded operator prints as x.f().
std::string chaining_text(std::optional<ChainingOperatorEnum> op) {
  if (op == ChainingOperatorEnum::ARROW) return " -> ";
  if (op == ChainingOperatorEnum::PIPE) return " |> ";
  return ".";
}

// The arguments of a macro or UDF call, carried as "position_0",
// "position_1", ... up to the first index the call does not carry. Every
// one is printed; an empty argument before a given one cannot be printed
// back faithfully and is refused rather than cutting the list short.
std::vector<Doc> macro_arguments(const FormatCall &c) {
  std::vector<Doc> args;
  std::optional<size_t> first_empty;
  // An absent parameter (null) ends the loop, while one that is present but empty only marks its
  // index. With position_0 given and position_1 empty at the end, the result is one argument; with
  // position_0 empty and position_1 given, the call is refused.
  for (size_t i = 0;; ++i) {
    ExprPtr arg = optional_param(c, "position_" + std::to_string(i));
    if (!arg) break;
    if (!c.ne(arg)) {
      if (!first_empty) first_empty = i;
      continue;
    }
    if (first_empty)
      throw std::invalid_argument("Argument " + std::to_string(*first_empty) + " of the call is empty while argument " +
                                  std::to_string(i) + " is given; the call cannot be printed");
    args.push_back(c.rec(arg));
  }
  return args;
}

// The name is settled first, then the arguments, and only then the form: f(), a chained call whose
// first argument stands before the name, or a plain call with all arguments in the brackets.
Doc format_potential_macro(const FormatCall &c) {
  std::string name = c.p("function")->get_value_identifier();
  // A slash name the clean-up quoted around a string in it reads back as
  // written; in double quotes its small letters would be set in capitals.
  const std::string written = without_quotes_around_strings(name);
  // The first case that applies wins: a name that changes when its added quotes are removed prints
  // in that changed form, next a name still quoted around a string prints as written, and any
  // other name goes into double quotes.
  Doc name_doc = written != name                ? text(written)
                 : quoted_around_a_string(name) ? text(as_written_around_strings(name))
                                                : text(in_double_quotes(name));
  std::vector<Doc> args = macro_arguments(c);
  // This return must stay ahead of the chained branch, which takes args.front() and would have no
  // receiver to read in an empty list.
  if (args.empty()) return concat(name_doc, text("()"));
  bool chained = c.stylistic_form == StylisticFormEnum::CHAINED_OPERATOR ||
                 c.stylistic_form == StylisticFormEnum::CHAINED_FUNCTION;
  if (chained) {
    Doc receiver = args.front();
    std::string op = chaining_text(c.chaining_operator);
    // When the receiver is the sole argument, the brackets are closed at once, so no indented
    // empty list or line break can come between them.
    if (args.size() == 1) return group(concat(receiver, text(op), name_doc, text("()")));
    std::vector<Doc> rest(args.begin() + 1, args.end());
    return group(concat(receiver, text(op), name_doc, text("("), indent(comma_line_items(rest)),
                        softline(), text(")")));
  }
  return group(concat(name_doc, text("("), indent(comma_line_items(args)), softline(),
                      text(")")));
}

Doc format_udf(const FormatCall &c) { return bracket_layout("UDF(", c.rec(c.p("config"))); }

// An integer is taken as it is, and text must be a number through to its last character: "12"
// gives 12, while "12x" stops after two characters and is refused. Text that does not start as a
// number, or is too large for 64 bits, leaves through the exception std::stoll throws itself.
int64_t position_value(const ExprPtr &e) {
  Value v = e->get_value();
  if (v.is_int()) return v.as_int();
  if (const std::string *s = v.string_like()) {
    size_t used = 0;
    int64_t n = std::stoll(*s, &used);
    if (used == s->size()) return n;
  }
  throw std::invalid_argument("Input position " + shared::py_repr(v) + " is not an integer");
}

Doc format_prepared_statement(const FormatCall &c) {
  std::vector<Doc> parts = {c.rec(c.p("base"))};
  ExprPtr inputs = c.p("inputs");
  ExprPtr positions = c.p("positions");
  if (c.ne(inputs) && inputs->is_array()) {
    std::vector<ExprPtr> items = inner(c, inputs);
    std::vector<ExprPtr> pos;
    if (c.ne(positions) && positions->is_array()) pos = inner(c, positions);
    // The map sorts inputs by position and gathers those that share one, whatever order they came
    // in. Inputs a, b, c with positions 2, 1, 2 become {1: b, 2: a, c} and print as b, (a, c).
    std::map<int64_t, std::vector<Doc>> by_position;
    for (size_t i = 0; i < items.size(); ++i) {
      // An input beyond the end of the position list takes its own place counted from 1, so with
      // no positions at all the inputs print in their given order.
      int64_t at = i < pos.size() ? position_value(pos[i]) : static_cast<int64_t>(i) + 1;
      by_position[at].push_back(c.rec(items[i]));
    }
    std::vector<Doc> contributions;
    for (auto &[at, docs] : by_position) {
      if (docs.size() == 1)
        contributions.push_back(docs.front());
      else
        contributions.push_back(group(concat(text("("), join_with_comma_line(docs), text(")"))));
    }
    parts.push_back(line());
    parts.push_back(text("USING INPUTS "));
    parts.push_back(join_with_comma_line(contributions));
  }
  ExprPtr level = c.p("logging_level");
  if (c.ne(level)) parts.push_back(concat(line(), text("WITH (LOGGING_LEVEL = "), c.rec(level), text(")")));
  return bracket_layout("PREPARED_STATEMENT(", concat(parts));
}

// ---- metaprogramming ----

Doc format_at_literal(const FormatCall &c) { return group(concat(text("@literal("), c.rec(c.p("expr")), text(")"))); }

// The name goes through render_bare_value instead of c.rec because it is the word being defined,
// not an expression to format; the value is an ordinary expression.
Doc format_const_definition(const FormatCall &c) {
  return group(concat(render_bare_value(c.p("name")), text(" := "), c.rec(c.p("value"))));
}

// The entity of @BIND_KEYSET is a bare feature name in the grammar; a name
// read as a call without arguments prints as the name alone.
Doc keyset_entity(const FormatCall &c, const ExprPtr &entity) {
  if (entity && entity->is_identifier() && c.local_features) {
    // A name that is not among the local features, or whose feature has parameters or a stylistic
    // form, falls through to c.rec and prints like any other expression.
    datamodel::FeaturePtr f = c.local_features->get(entity->get_value_identifier());
    if (f && f->params.size() == 0 && !f->stylistic_form) return text(f->function);
  }
  return c.rec(entity);
}

// The extra arguments follow the entity in their stored order, each with its comma in front, so a
// call without them ends right after the entity.
Doc format_bind_keyset(const FormatCall &c) {
  std::vector<Doc> parts = {text("@BIND_KEYSET("), render_bare_value(c.p("name")), text(", "),
                            keyset_entity(c, c.p("entity"))};
  ExprPtr extra = c.p("extra_args");
  if (c.ne(extra)) {
    for (const ExprPtr &e : inner(c, extra)) {
      parts.push_back(text(", "));
      parts.push_back(c.rec(e));
    }
  }
  parts.push_back(text(")"));
  return group(concat(parts));
}

// ---- index builders, NULL, EMPTY, POSITION ----

Formatter format_index_function(std::string name) {
  Formatter f;
  f.name = "format_index_function";
  // The lambda owns its copy of the head, so the formatter stays usable after `name` is gone. For
  // a name F it prints F(base BY key), with the key rendered bare.
  f.fn = [head = name + "("](const FormatCall &c) {
    return bracket_layout(head, concat(c.rec(c.p("base")), text(" BY "), render_bare_value(c.p("key"))));
  };
  return f;
}

Doc format_null(const FormatCall &c) {
  ExprPtr type = c.p("type");
  // A type turns the plain word into the form NULL(type); without one no brackets are printed.
  if (c.ne(type)) return group(concat(text("NULL("), render_bare_type(type), text(")")));
  return text("NULL");
}

Doc format_empty(const FormatCall &) { return text("EMPTY"); }

Doc format_position(const FormatCall &c) {
  return bracket_layout("POSITION(", concat(c.rec(c.p("search")), text(" IN "), c.rec(c.p("expr"))));
}

}  // namespace

// Each formatter is entered under the name by which it is looked up. Those in `plain` need no
// arguments and share one factory shape; the index builders are added apart because their factory
// needs the function name to print.
void add_transform_and_meta_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table) {
  struct Plain {
    const char *name;
    Doc (*fn)(const FormatCall &);
  };
  static const Plain plain[] = {
      {"format_transform", format_transform},
      {"format_potential_macro", format_potential_macro},
      {"format_udf", format_udf},
      {"format_prepared_statement", format_prepared_statement},
      {"format_at_literal", format_at_literal},
      {"format_const_definition", format_const_definition},
      {"format_bind_keyset", format_bind_keyset},
      {"format_null", format_null},
      {"format_empty", format_empty},
      {"format_position", format_position},
  };
  for (const Plain &p : plain) {
    // `p` is captured by value, so the factory does not depend on the loop variable; its name
    // pointer refers to a string literal and stays valid.
    table.emplace_back(p.name, [p](const BoundArgs &) {
      Formatter f;
      f.name = p.name;
      f.fn = p.fn;
      return f;
    });
  }
  table.emplace_back("format_index_function",
                     [](const BoundArgs &a) { return format_index_function(a.text("name", 0)); });
}

}  // namespace tarnwick::format
