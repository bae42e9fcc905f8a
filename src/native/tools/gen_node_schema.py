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
    methods: [(name, kind, rule)] with kind rule | list | token, and the
    context class (less "Context") a rule or list accessor answers.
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
            methods.append((m.group(1), "token", None))
        elif m := TOKEN_LIST_ACCESSOR.match(line):
            token_lists.append(m.group(1))
        elif m := RULE_LIST_ACCESSOR.match(line):
            methods.append((m.group(2), "list", m.group(1)))
        elif m := RULE_ACCESSOR.match(line):
            methods.append((m.group(2), "rule", m.group(1)))
    return classes


CHILD_KIND = {"rule": "rule", "implicit": "rule", "list": "rule_list", "token": "token"}


def entry(key, name, kind, call):
    member = f"{name}()" if call else name
    return (f'      {{"{name}", ChildKind::{CHILD_KIND[kind]}, '
            f"[](antlr4::ParserRuleContext *c, ChildReading &r) {{ "
            f"collect(r, static_cast<P::{key}Context *>(c)->{member}); }}}}")


def method_entry(name, kind, rule):
    # What the tool's accessor answers, read as it reads it (the first
    # child of the class, every child of it, the first leaf of the token
    # type), with each child's class test kept per class.
    if kind == "token":
        read = f"collect(r, token_child(c, P::{name}));"
        return (f'      {{"{name}", ChildKind::{CHILD_KIND[kind]}, '
                f"[](antlr4::ParserRuleContext *c, ChildReading &r) {{ {read} }}, P::{name}}}")
    elif kind == "list":
        read = f"rule_children<P::{rule}Context>(c, r);"
    else:
        read = f"collect(r, rule_child<P::{rule}Context>(c));"
    return (f'      {{"{name}", ChildKind::{CHILD_KIND[kind]}, '
            f"[](antlr4::ParserRuleContext *c, ChildReading &r) {{ {read} }}}}")


def render(classes):
    out = []
    out.append("// Generated from CorvexParser.h by src/native/tools/gen_node_schema.py. Do not edit.")
    out.append('#include "native/ast/node_schema.h"')
    out.append('#include "native/generated/CorvexParser.h"')
    out.append("")
    out.append("#include <cstddef>")
    out.append("#include <cstdint>")
    out.append("#include <typeinfo>")
    out.append("#include <unordered_map>")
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
    out.append("")
    out.append("// dynamic_cast<T *> of a child, the answer kept per run-time class: a")
    out.append("// class's T sub-object always sits at the same offset.")
    out.append("template <class T> T *child_as(antlr4::tree::ParseTree *p) {")
    out.append("  struct Kept {")
    out.append("    const std::type_info *type;")
    out.append("    std::ptrdiff_t offset;")
    out.append("    bool is;")
    out.append("  };")
    out.append("  // A few classes alternate among a node's children (leaves and rule")
    out.append("  // nodes): the answers sit in a small table indexed by the type record.")
    out.append("  constexpr std::size_t kSlots = 16;")
    out.append("  thread_local Kept slots[kSlots] = {};")
    out.append("  thread_local std::unordered_map<const std::type_info *, Kept> known;")
    out.append("  const std::type_info *type = &typeid(*p);")
    out.append("  Kept &slot = slots[(reinterpret_cast<std::uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 60];")
    out.append("  if (type != slot.type) {")
    out.append("    auto it = known.find(type);")
    out.append("    if (it == known.end()) {")
    out.append("      T *cast = dynamic_cast<T *>(p);")
    out.append("      const std::ptrdiff_t offset = cast ? reinterpret_cast<char *>(cast) - reinterpret_cast<char *>(p) : 0;")
    out.append("      it = known.emplace(type, Kept{type, offset, cast != nullptr}).first;")
    out.append("    }")
    out.append("    slot = it->second;")
    out.append("  }")
    out.append("  return slot.is ? reinterpret_cast<T *>(reinterpret_cast<char *>(p) + slot.offset) : nullptr;")
    out.append("}")
    out.append("template <class T> T *rule_child(antlr4::ParserRuleContext *c) {")
    out.append("  for (antlr4::tree::ParseTree *child : c->children)")
    out.append("    if (T *t = child_as<T>(child)) return t;")
    out.append("  return nullptr;")
    out.append("}")
    out.append("template <class T> void rule_children(antlr4::ParserRuleContext *c, ChildReading &r) {")
    out.append("  for (antlr4::tree::ParseTree *child : c->children)")
    out.append("    if (T *t = child_as<T>(child)) r.nodes.push_back(t);")
    out.append("}")
    out.append("antlr4::tree::TerminalNode *token_child(antlr4::ParserRuleContext *c, size_t type) {")
    out.append("  for (antlr4::tree::ParseTree *child : c->children) {")
    out.append("    auto *leaf = child_as<antlr4::tree::TerminalNode>(child);")
    out.append("    if (leaf != nullptr && leaf->getSymbol()->getType() == type) return leaf;")
    out.append("  }")
    out.append("  return nullptr;")
    out.append("}")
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
        out.append(",\n".join(method_entry(n, k, rule) for n, k, rule in methods))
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
