#!/usr/bin/env python3
"""Writes the node-schema table and the child extractors of the Corvex parse
tree from the generated parser header.

Usage: gen_node_schema.py <CorvexParser.h> <output.cpp>

Every context class that the tool declares becomes one row: its key (the
class name less "Context"), its label members in declaration order and its
argument-free child accessors in declaration order. Token accessors that the
tool only offers in list form (a token that can occur twice in one
alternative) are left out, as are the indexed forms. Each entry carries a
small reader that collects the child(ren) or token it designates, so the
builder never has to know a context class by name.

Reading the header instead of keeping a hand-written table means a grammar
change cannot leave the schema behind.
"""
import re
import sys

CLASS_START = re.compile(r"^\s*class\s+(\w+)Context\s*:\s*public\s+([\w:]+)\s*\{")
CLASS_END = re.compile(r"^\s*\};")
RULE_LABEL = re.compile(r"^\s*(?:CorvexParser::)?(\w+)Context\s*\*\s*(\w+)\s*=\s*nullptr;")
TOKEN_LABEL = re.compile(r"^\s*antlr4::Token\s*\*\s*(\w+)\s*=\s*nullptr;")
LIST_LABEL = re.compile(r"^\s*std::vector<(?:CorvexParser::)?(\w+)Context\s*\*>\s*(\w+);")
TOKEN_ACCESSOR = re.compile(r"^\s*antlr4::tree::TerminalNode\s*\*\s*(\w+)\(\);")
TOKEN_LIST_ACCESSOR = re.compile(r"^\s*std::vector<antlr4::tree::TerminalNode\s*\*>\s*(\w+)\(\);")
RULE_ACCESSOR = re.compile(r"^\s*(?:CorvexParser::)?(\w+)Context\s*\*\s*(\w+)\(\);")
RULE_LIST_ACCESSOR = re.compile(r"^\s*std::vector<(?:CorvexParser::)?(\w+)Context\s*\*>\s*(\w+)\(\);")


def lower_first(text):
    return text[:1].lower() + text[1:]


def read_classes(header_text):
    """Returns [(key, attributes, methods, token_lists)] in declaration order.

    attributes: [(name, kind)] with kind rule | implicit | list | token;
    methods: [(name, kind)] with kind rule | list | token.
    """
    classes = []
    current = None
    for line in header_text.splitlines():
        if current is None:
            m = CLASS_START.match(line)
            if m:
                current = (m.group(1), [], [], [])
            continue
        if CLASS_END.match(line):
            classes.append(current)
            current = None
            continue
        key, attributes, methods, token_lists = current
        if m := TOKEN_LABEL.match(line):
            attributes.append((m.group(1), "token"))
        elif m := RULE_LABEL.match(line):
            rule, name = m.group(1), m.group(2)
            kind = "implicit" if name == lower_first(rule) + "Context" else "rule"
            attributes.append((name, kind))
        elif m := LIST_LABEL.match(line):
            attributes.append((m.group(2), "list"))
        elif m := TOKEN_ACCESSOR.match(line):
            methods.append((m.group(1), "token"))
        elif m := TOKEN_LIST_ACCESSOR.match(line):
            token_lists.append(m.group(1))
        elif m := RULE_LIST_ACCESSOR.match(line):
            methods.append((m.group(2), "list"))
        elif m := RULE_ACCESSOR.match(line):
            methods.append((m.group(2), "rule"))
    return classes


CHILD_KIND = {"rule": "rule", "implicit": "rule", "list": "rule_list", "token": "token"}


def entry(key, name, kind, call):
    member = f"{name}()" if call else name
    return (f'      {{"{name}", ChildKind::{CHILD_KIND[kind]}, '
            f"[](antlr4::ParserRuleContext *c, ChildReading &r) {{ "
            f"collect(r, static_cast<P::{key}Context *>(c)->{member}); }}}}")


def render(classes):
    out = []
    out.append("// Generated from CorvexParser.h by src/native/tools/gen_node_schema.py. Do not edit.")
    out.append('#include "native/ast/node_schema.h"')
    out.append('#include "native/generated/CorvexParser.h"')
    out.append("")
    out.append("namespace tarnwick::native {")
    out.append("namespace {")
    out.append("using P = tarnwick::native::generated::CorvexParser;")
    out.append("")
    out.append("template <class T> void collect(ChildReading &r, T *child) {")
    out.append("  if (child != nullptr) r.nodes.push_back(child);")
    out.append("}")
    out.append("template <class T> void collect(ChildReading &r, const std::vector<T *> &children) {")
    out.append("  for (T *child : children) r.nodes.push_back(child);")
    out.append("}")
    out.append("void collect(ChildReading &r, antlr4::Token *token) { r.token = token; }")
    out.append("}  // namespace")
    out.append("")
    out.append("const std::vector<ClassSchema> &all_class_schemas() {")
    out.append("  static const std::vector<ClassSchema> table = {")
    for key, attributes, methods, _ in classes:
        out.append(f'    {{"{key}", typeid(P::{key}Context),')
        out.append("     {")
        out.append(",\n".join(entry(key, n, k, False) for n, k in attributes))
        out.append("     },")
        out.append("     {")
        out.append(",\n".join(entry(key, n, k, True) for n, k in methods))
        out.append("     }},")
    out.append("  };")
    out.append("  return table;")
    out.append("}")
    out.append("")
    out.append("}  // namespace tarnwick::native")
    return "\n".join(out) + "\n"


def main():
    header, output = sys.argv[1], sys.argv[2]
    with open(header, encoding="utf-8") as f:
        classes = read_classes(f.read())
    if not classes:
        sys.exit(f"no context classes found in {header}")
    with open(output, "w", encoding="utf-8") as f:
        f.write(render(classes))


if __name__ == "__main__":
    main()
