// Operator, keyword, range, list and cast formatters and the type and value
// renderers (see helpers.h).
#include "components/translator/format/helpers.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "components/translator/format/error_codes.h"
#include "components/translator/format/format_lookups.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::format {

namespace {

using shared::Value;

// The string-keyed map of a details value, or nullptr when it is none or empty.
const shared::ValueMap *details_map(const Value &details) {
  // Folding "not a map" and "empty map" into nullptr leaves callers one test. The pointer looks
  // into `details`, which has to outlive it.
  if (!details.is_map() || details.as_map().empty()) return nullptr;
  return &details.as_map();
}

// Only a missing map or a missing key gives the fallback; a value that is found is turned into
// text whatever its kind.
std::string details_text(const shared::ValueMap *details, std::string_view key, std::string fallback) {
  if (!details) return fallback;
  const Value *v = details->find(key);
  if (!v) return fallback;
  return shared::py_str(*v);
}

// The escape argument of a LIKE test, or nullptr when the call has none.
ExprPtr optional_param(const FormatCall &c, const std::string &name) {
  // The lookup can report an unknown parameter in two ways, and both become nullptr here. An
  // ApplicationException with another code is a real error and passes through.
  try {
    return c.p(name);
  } catch (const shared::ApplicationException &e) {
    if (e.code() == codes::kParamNotFound) return nullptr;
    throw;
  } catch (const std::out_of_range &) {
    return nullptr;
  }
}

// Whether the flat text of `operand` opens with a parenthesis that closes
// before its end ("(a) + b"). Quoted stretches are stepped over.
bool opens_with_partial_parens(const Doc &operand) {
  // The unlimited width keeps optional breaks from splitting the text. In "(a) + b" the depth
  // returns to 0 at index 2 of 7 characters, so the result is true; in "(a + b)" that happens at
  // the last index, 6, so it is false.
  std::string flat = pretty_print(operand, std::numeric_limits<long>::max());
  if (flat.empty() || flat.front() != '(') return false;
  int depth = 0;
  for (size_t i = 0; i < flat.size(); ++i) {
    char ch = flat[i];
    if (ch == '\'' || ch == '"' || ch == '`') {
      // A parenthesis inside quotes must not change the depth. A doubled quote, as in 'it''s',
      // simply reads as two adjacent stretches.
      size_t close = flat.find(ch, i + 1);
      if (close == std::string::npos) return false;
      i = close;
    } else if (ch == '(') {
      ++depth;
    } else if (ch == ')' && --depth == 0) {
      return i + 1 < flat.size();
    }
  }
  return false;
}

// The possible break comes before the operator, so a wrapped right operand keeps its operator on
// its own line. `op_text` brings its own trailing space.
Doc binary_shape(const Doc &left, const std::string &op_text, const Doc &right) {
  return group(concat(left, line(), text(op_text), right));
}

}  // namespace

Formatter binary_op(std::string symbol, bool has_digits, Prec prec) {
  // Both operands carry the operator's own level and differ only in side, which is what allows `a
  // - (b - c)` to be told apart from `(a - b) - c`.
  ExprContext left_ctx{prec, Side::LEFT}, right_ctx{prec, Side::RIGHT};
  Formatter f;
  f.name = "binary_op";
  // Details are handed only to formatters that set this flag; without it the original_operator
  // lookup below would find nothing.
  f.takes_stylistic_details = true;
  f.fn = [symbol = std::move(symbol), has_digits, left_ctx, right_ctx](const FormatCall &c) {
    std::string sym = symbol;
    if (const shared::ValueMap *d = details_map(c.stylistic_details)) {
      // The spelling recorded for this call replaces the default symbol. It goes into the local
      // copy, so the shared formatter keeps its own symbol for other calls.
      if (const Value *op = d->find("original_operator")) sym = shared::py_str(*op);
    }
    if (has_digits) {
      // The parameter is asked for only when the declaration says it exists. With symbol "=" and
      // digits 2 the result is `a =.2 b`; when digits are not given, the plain form below is used.
      ExprPtr digits = c.p("digits");
      if (c.ne(digits)) {
        return group(concat(c.rec(c.p("expr1"), left_ctx), line(), text(sym + "."), c.rec(digits), text(" "),
                            c.rec(c.p("expr2"), right_ctx)));
      }
    }
    return binary_shape(c.rec(c.p("expr1"), left_ctx), sym + " ", c.rec(c.p("expr2"), right_ctx));
  };
  return f;
}

// For functions whose operands are not called expr1 and expr2: the two names are looked up in each
// call. The symbol is fixed, as this formatter does not ask for stylistic details.
Formatter binary_op_named(std::string symbol, std::string left, std::string right, Prec prec) {
  ExprContext left_ctx{prec, Side::LEFT}, right_ctx{prec, Side::RIGHT};
  Formatter f;
  f.name = "binary_op_named";
  f.fn = [symbol = std::move(symbol), left = std::move(left), right = std::move(right), left_ctx,
          right_ctx](const FormatCall &c) {
    return binary_shape(c.rec(c.p(left), left_ctx), symbol + " ", c.rec(c.p(right), right_ctx));
  };
  return f;
}

Formatter binary_keyword(std::string keyword, std::string left, std::string right, Prec prec) {
  ExprContext left_ctx{prec, Side::LEFT}, right_ctx{prec, Side::RIGHT};
  // The pattern of a LIKE test may carry an escape; dropping it would change
  // what the pattern matches, so it is printed back when given.
  bool reads_escape = keyword == "LIKE" || keyword == "NOT LIKE";
  Formatter f;
  f.name = "binary_keyword";
  // `keyword` is moved into the closure here, so anything derived from it, such as reads_escape,
  // has to be computed beforehand.
  f.fn = [keyword = std::move(keyword), left = std::move(left), right = std::move(right), left_ctx, right_ctx,
          reads_escape](const FormatCall &c) {
    Doc body = binary_shape(c.rec(c.p(left), left_ctx), keyword + " ", c.rec(c.p(right), right_ctx));
    if (reads_escape) {
      ExprPtr escape = optional_param(c, "escape");
      if (escape && c.ne(escape)) {
        // The group's parts are taken out and regrouped with the escape, so the whole test is laid
        // out as one unit. ESCAPE follows a plain space, not a possible break, and so stays on the
        // line where the pattern ends.
        const auto &parts = body->contents();
        return group(concat(parts, text(" ESCAPE "), c.rec(escape)));
      }
    }
    return body;
  };
  return f;
}

Formatter unary_prefix(std::string keyword, std::string param, Prec prec) {
  ExprContext operand_ctx{prec, Side::OPERAND};
  Formatter f;
  f.name = "unary_prefix";
  // "NOT (a) + b" reads as a call of NOT on (a): a word keyword before an
  // operand that merely opens with a parenthesis gets the whole operand
  // enclosed, so it keeps its meaning.
  bool word = !keyword.empty() && std::isalpha(static_cast<unsigned char>(keyword.back()));
  f.fn = [keyword = std::move(keyword), param = std::move(param), operand_ctx, word](const FormatCall &c) {
    Doc operand = c.rec(c.p(param), operand_ctx);
    // NOT before `(a) + b` becomes `NOT ((a) + b)`, while `(a + b)` is left alone because its
    // first parenthesis closes at the very end. Symbol keywords such as "-" skip the test.
    if (word && opens_with_partial_parens(operand)) operand = group(concat(text("("), operand, text(")")));
    return group(concat(text(keyword + " "), operand));
  };
  return f;
}

Formatter postfix_keyword(std::string keyword, std::string param, Prec prec) {
  // The keyword comes after the operand, so the operand stands on its left side.
  ExprContext operand_ctx{prec, Side::LEFT};
  Formatter f;
  f.name = "postfix_keyword";
  f.fn = [keyword = std::move(keyword), param = std::move(param), operand_ctx](const FormatCall &c) {
    return group(concat(c.rec(c.p(param), operand_ctx), text(" " + keyword)));
  };
  return f;
}

Formatter postfix_keyword_typed(std::string keyword, Prec prec) {
  ExprContext operand_ctx{prec, Side::LEFT};
  Formatter f;
  f.name = "postfix_keyword_typed";
  f.fn = [keyword = std::move(keyword), operand_ctx](const FormatCall &c) {
    ExprPtr t = c.p("type");
    // A given type is attached to the keyword with "::" and printed from the argument's value
    // type, not through the recursive callback. Without one the keyword stands alone.
    if (c.ne(t)) return group(concat(c.rec(c.p("expr"), operand_ctx), text(" " + keyword + "::"), render_bare_type(t)));
    return group(concat(c.rec(c.p("expr"), operand_ctx), text(" " + keyword)));
  };
  return f;
}

Formatter between_like(std::string keyword, Prec prec) {
  ExprContext operand_ctx{prec, Side::LEFT};
  Formatter f;
  f.name = "between_like";
  f.fn = [keyword = std::move(keyword), operand_ctx](const FormatCall &c) {
    // Unlike in binary_op, the parameter is read unconditionally, so a function using this
    // formatter needs a digits parameter. Digits 2 with keyword BETWEEN print as `x BETWEEN.2 a
    // AND b`.
    ExprPtr digits = c.p("digits");
    Doc kw = c.ne(digits) ? concat(text(keyword + "."), c.rec(digits)) : text(keyword);
    // A bound that is itself a predicate or a boolean form cannot stand bare
    // between BETWEEN and AND; sums and the like can.
    return group(concat(c.rec(c.p("expr"), operand_ctx), line(), kw, text(" "), c.rec(c.p("lower"), operand_ctx),
                        line(), text("AND "), c.rec(c.p("upper"), operand_ctx)));
  };
  return f;
}

Formatter in_list_like(std::string keyword, Prec prec) {
  ExprContext operand_ctx{prec, Side::LEFT};
  Formatter f;
  f.name = "in_list_like";
  f.fn = [keyword = std::move(keyword), operand_ctx](const FormatCall &c) {
    // The list argument is unwrapped into its elements instead of being printed itself, so the
    // brackets written below are the only ones. Local features are passed along for that lookup.
    std::vector<ExprPtr> items = format_lookups().get_inner_exprs_universal(c.p("list_of_exprs"), c.local_features);
    std::vector<Doc> docs;
    docs.reserve(items.size());
    // Items are separated by commas, so the root context is enough and none needs parentheses for
    // precedence.
    for (const ExprPtr &item : items) docs.push_back(c.rec(item));
    return group(concat(c.rec(c.p("expr"), operand_ctx), text(" " + keyword + " ("),
                        indent(comma_line_items(docs)), softline(), text(")")));
  };
  return f;
}

Formatter cast_like(std::string name) {
  Formatter f;
  f.name = "cast_like";
  f.fn = [name = std::move(name)](const FormatCall &c) {
    Doc t = render_bare_type(c.p("as_type"));
    // "::" binds tighter than any operator: "a + b::T" casts b alone.
    if (name == "CAST_PG") return group(concat(c.rec(c.p("expr"), ExprContext{Prec::ATOM, Side::LEFT}), text("::"), t));
    // Here the call's brackets and AS delimit the operand, so it is printed in the root context:
    // `CAST(a + b AS T)` needs no inner parentheses.
    return group(concat(text(name + "("), indent(concat(softline(), c.rec(c.p("expr")), text(" AS "), t)), softline(),
                        text(")")));
  };
  return f;
}

Doc build_type_doc(const datamodel::TypePtr &type) {
  // Arrays and rows nest; each level is one group, built from the innermost
  // level out so that deep types need no deep recursion.
  if (!type) throw std::invalid_argument("type must not be None");
  // Holds the array levels from the outermost inwards; the raw pointers stay valid because `type`
  // owns the whole nest. ARRAY<ARRAY<T>> gives two entries and leaves `t` at T.
  std::vector<const datamodel::Type *> chain;
  const datamodel::Type *t = type.get();
  while (t->is_array()) {
    chain.push_back(t);
    t = static_cast<const datamodel::ArrayType *>(t)->element_type.get();
    if (!t) throw std::invalid_argument("array type without element type");
  }
  Doc doc;
  if (t->is_row()) {
    const auto &row = static_cast<const datamodel::RowType &>(*t);
    const shared::ValueMap *d = details_map(row.stylistic_details);
    std::vector<Doc> fields;
    for (const auto &field : row.fields) {
      // Each field is a full type of its own, so rows nested in rows do recurse, one call per row
      // level.
      Doc fd = build_type_doc(field->field_type);
      // An unnamed field prints as its type alone, without a leading space.
      if (!field->name.empty()) fd = concat(text(field->name + " "), fd);
      fields.push_back(fd);
    }
    std::string keyword = details_text(d, "type_keyword", "ROW");
    std::string brackets = details_text(d, "type_brackets", "ANGLE");
    // Any value other than PARENS gives angle brackets, the same as no value.
    bool parens = brackets == "PARENS";
    doc = group(concat(text(keyword + (parens ? "(" : "<")), indent(comma_line_items(fields)),
                       softline(), text(parens ? ")" : ">")));
  } else if (t->is_scalar()) {
    const auto &s = static_cast<const datamodel::ScalarType &>(*t);
    const shared::ValueMap *d = details_map(s.stylistic_details);
    const Value *explicit_params = d ? d->find("has_explicit_params") : nullptr;
    // Only an explicit false value of has_explicit_params leads here; when the key is absent, the
    // type's own serialisation is used. The short form drops the parameters but keeps the entity:
    // DECIMAL with entity `x` prints as `DECIMAL#x`.
    if ((s.name == "TIMESTAMP" || s.name == "DECIMAL") && explicit_params && !explicit_params->truthy()) {
      std::string out = s.name;
      if (s.entity && !s.entity->empty()) out += "#" + *s.entity;
      doc = text(out);
    } else {
      doc = text(t->serialize(shared::LanguageEnum::CORVEX));
    }
  } else {
    doc = text(t->serialize(shared::LanguageEnum::CORVEX));
  }
  // Walking the chain backwards wraps the innermost array first. An angle array whose elements are
  // suffix arrays of T goes from `T` to `T[]` and then to `ARRAY<T[]>`.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const shared::ValueMap *d = details_map((*it)->stylistic_details);
    std::string keyword = details_text(d, "type_keyword", "ARRAY");
    std::string brackets = details_text(d, "type_brackets", "ANGLE");
    // The suffix form has no keyword, so a type_keyword detail has no effect on it.
    if (brackets == "SUFFIX") {
      doc = concat(doc, text("[]"));
      continue;
    }
    bool parens = brackets == "PARENS";
    doc = group(concat(text(keyword + (parens ? "(" : "<")), indent(concat(softline(), doc)), softline(),
                       text(parens ? ")" : ">")));
  }
  return doc;
}

// The type comes from the expression's value type, so `expr` must not be null; a missing value
// type is std::invalid_argument from build_type_doc.
Doc render_bare_type(const ExprPtr &expr) { return build_type_doc(expr->get_value_type()); }

// Writes the value's plain text with no quoting added, which suits names and keywords but not
// string literals.
Doc render_bare_value(const ExprPtr &expr) { return text(shared::py_str(expr->get_value())); }

Doc render_source_footer(const ExprPtr &source_type, const ExprPtr &source_content, const Recurse &recurse) {
  // The kind decides how the content prints: a TABLE or VIEW content is a name and is written
  // bare, as in `FROM TABLE(t)`, while other content is formatted as an expression. The hard line
  // break in front always puts the footer on a new line.
  std::string kind = shared::py_str(source_type->get_value());
  Doc content =
      (kind == "TABLE" || kind == "VIEW") ? render_bare_value(source_content) : recurse(source_content, CTX_ROOT);
  return concat(hardline(), text("FROM "), render_bare_value(source_type), text("("), content, text(")"));
}

void add_builtin_formatter_factories(std::vector<std::pair<std::string, FormatterFactory>> &table) {
  table.emplace_back("binary_op", [](const BoundArgs &a) {
    // Index -1 means has_digits can be given only as a keyword. The same holds for prec in all
    // these factories, so a positional precedence is not read.
    return binary_op(a.text("symbol", 0), a.flag("has_digits", -1, false), a.prec(kOperatorDefaultPrec));
  });
  table.emplace_back("binary_op_named", [](const BoundArgs &a) {
    return binary_op_named(a.text("symbol", 0), a.text("left", 1), a.text("right", 2), a.prec(kOperatorDefaultPrec));
  });
  table.emplace_back("binary_keyword", [](const BoundArgs &a) {
    // A reference bound to just ["LIKE"] gets expr1, expr2 and the default operator level. The
    // keyword has no fallback, so leaving it out throws when the reference is resolved.
    return binary_keyword(a.text("keyword", 0), a.text("left", 1, "expr1"), a.text("right", 2, "expr2"),
                          a.prec(kOperatorDefaultPrec));
  });
  table.emplace_back("unary_prefix", [](const BoundArgs &a) {
    return unary_prefix(a.text("keyword", 0), a.text("param", 1, "expr1"), a.prec(kOperatorDefaultPrec));
  });
  table.emplace_back("postfix_keyword", [](const BoundArgs &a) {
    return postfix_keyword(a.text("keyword", 0), a.text("param", 1, "expr"), a.prec(kOperatorDefaultPrec));
  });
  table.emplace_back("postfix_keyword_typed", [](const BoundArgs &a) {
    return postfix_keyword_typed(a.text("keyword", 0), a.prec(kOperatorDefaultPrec));
  });
  table.emplace_back("between_like", [](const BoundArgs &a) {
    // BETWEEN and IN default to the predicate level, not the operator level used by the factories
    // above.
    return between_like(a.text("keyword", 0, "BETWEEN"), a.prec(kPredicateDefaultPrec));
  });
  table.emplace_back("in_list_like", [](const BoundArgs &a) {
    return in_list_like(a.text("keyword", 0, "IN"), a.prec(kPredicateDefaultPrec));
  });
  table.emplace_back("cast_like", [](const BoundArgs &a) { return cast_like(a.text("name", 0)); });
}

}  // namespace tarnwick::format
