// The parsed form of a template: expression and statement trees. Built once
// by the parser and never changed afterwards, so one tree can be rendered by
// several threads at once.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/value.h"

namespace tarnwick::tmpl {

enum class ExprKind {
  Const,     // value
  Name,      // name
  List,      // children: items
  Tuple,     // children: items (held as a list at run time)
  Dict,      // children: key, value, key, value...
  Getattr,   // children[0].name
  Getitem,   // children[0][children[1]]
  Slice,     // children: start, stop, step (null where omitted); only inside Getitem
  Call,      // children[0](children[1..], keywords)
  Filter,    // children[0] | name(children[1..], keywords)
  Test,      // children[0] is [not] name(children[1..]); negated
  Not,       // not children[0]
  Neg,       // -children[0]
  Pos,       // +children[0]
  Binary,    // children[0] op children[1]
  And,       // children[0] and children[1]
  Or,        // children[0] or children[1]
  Compare,   // children[0] ops[0] children[1] ops[1] children[2]...
  CondExpr,  // children[1] if children[0] else children[2] (null when omitted)
};

enum class BinaryOp { Add, Sub, Mul, Div, FloorDiv, Mod, Pow, Concat };
enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge, In, NotIn };

// Filters and tests, resolved by name when the template is parsed.
using FilterFn = shared::Value (*)(const shared::Value &input, const shared::CallArgs &args);
using TestFn = bool (*)(const shared::Value &input, const shared::CallArgs &args);

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  ExprKind kind;
  int line = 0;
  shared::Value value;    // Const
  std::string name;       // Name, Getattr, Filter, Test
  std::vector<ExprPtr> children;
  std::vector<std::pair<std::string, ExprPtr>> keywords;  // Call, Filter
  BinaryOp binary_op = BinaryOp::Add;
  std::vector<CompareOp> compare_ops;
  bool negated = false;  // Test
  int depth = 1;         // height of this subtree, bounded by the parser
  FilterFn filter = nullptr;
  TestFn test = nullptr;
};

enum class NodeKind { Data, Print, If, For, Set, SetAttr, Macro };

struct Node;
using NodePtr = std::unique_ptr<Node>;
using NodeList = std::vector<NodePtr>;

struct MacroDef;

struct Node {
  NodeKind kind;
  int line = 0;
  std::string text;                  // Data; SetAttr: attribute name; Macro: name
  ExprPtr expr;                      // Print, If test, For iterable, Set/SetAttr value
  ExprPtr target;                    // SetAttr: the namespace expression; For: loop filter (inline if)
  std::vector<std::string> names;    // For/Set targets (several: unpacking)
  bool unpack = false;               // target written as a tuple
  NodeList body;
  NodeList else_body;
  std::shared_ptr<const MacroDef> macro;  // Macro
};

struct MacroDef {
  std::string name;
  std::vector<std::string> params;
  std::vector<ExprPtr> defaults;  // aligned with params; null where there is none
  NodeList body;
  int line = 0;
};

}  // namespace tarnwick::tmpl
