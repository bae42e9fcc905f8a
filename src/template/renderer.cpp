// The renderer: statement execution and expression evaluation. Value
// semantics live in ops.cpp, filters and tests in their tables; this file
// holds scoping (frames), loops, macros and calls, and turns value faults
// into errors that name the line.
#include "template/renderer.h"

#include <typeinfo>

#include "template/errors.h"
#include "template/methods.h"
#include "template/ops.h"
#include "template/parser.h"
#include "template/template.h"

namespace tarnwick::tmpl {

namespace {

thread_local int t_depth = 0;
// Nested evaluations on this thread, across macro calls and nested renders:
// a tall expression inside a recursing macro must not exhaust the stack.
thread_local int t_eval_depth = 0;
constexpr int kMaxEvalNesting = 3000;

Value eval(const Expr &e, Frame &f);
void write_expr(const Expr &e, Frame &f, std::string &out);
const Value &eval_ref(const Expr &e, Frame &f, Value &scratch);

const Value *lookup(const Frame &f, std::string_view name) {
  for (const Frame *fr = &f; fr; fr = fr->parent.get())
    if (const Value *v = fr->find(name)) return v;
  const RenderScope *scope = f.scope;
  if (scope->context)
    if (const Value *v = scope->context->find(name)) return v;
  if (scope->source)
    if (const Value *v = scope->source->find(name)) return v;
  if (scope->globals) return scope->globals->find(name);
  return nullptr;
}

// A macro defined in a template: renders its body in a frame whose parent
// is the frame it was defined in (so it reads the template's variables as
// they are when it is called).
class MacroObject final : public EngineCallable {
 public:
  MacroObject(std::shared_ptr<const MacroDef> def, std::weak_ptr<Frame> closure)
      : def_(std::move(def)), closure_(std::move(closure)) {}
  std::string type_name() const override { return "Macro"; }
  std::string str() const override { return "<Macro '" + def_->name + "'>"; }
  Value call(const CallArgs &args) const override;

 private:
  std::shared_ptr<const MacroDef> def_;
  // Weak: the defining frame holds this object, and must not be kept alive by it.
  std::weak_ptr<Frame> closure_;
};

Value MacroObject::call(const CallArgs &args) const {
  DepthGuard depth(def_->line);
  const MacroDef &def = *def_;
  if (args.positional.size() > def.params.size())
    throw OperationError("macro '" + def.name + "' takes not more than " + std::to_string(def.params.size()) +
                     " argument(s)");
  for (const auto &[key, v] : args.keyword) {
    size_t i = 0;
    while (i < def.params.size() && def.params[i] != key) ++i;
    if (i == def.params.size()) throw OperationError("macro '" + def.name + "' takes no keyword argument '" + key + "'");
    if (i < args.positional.size())
      throw OperationError("macro '" + def.name + "' got multiple values for argument '" + key + "'");
  }
  // Called after its render ended (the host kept it): only globals remain.
  RenderScope detached;
  std::shared_ptr<Frame> parent = closure_.lock();
  if (!parent) {
    detached.globals = globals_snapshot();
  }
  auto frame = std::make_shared<Frame>(parent, parent ? parent->scope : &detached);
  frame->vars.reserve(def.params.size());
  for (size_t i = 0; i < def.params.size(); ++i) {
    const std::string &param = def.params[i];
    if (i < args.positional.size()) {
      frame->vars.emplace_back(param, args.positional[i]);
      continue;
    }
    bool found = false;
    for (const auto &[key, v] : args.keyword) {
      if (key == param) {
        frame->vars.emplace_back(param, v);
        found = true;
        break;
      }
    }
    if (found) continue;
    if (def.defaults[i]) {
      frame->vars.emplace_back(param, eval(*def.defaults[i], *frame));
    } else {
      frame->vars.emplace_back(param, Value(std::make_shared<UndefinedObject>("parameter '" + param +
                                                                              "' was not provided")));
    }
  }
  std::string out;
  render_nodes(def.body, *frame, out);
  frame->vars.clear();
  return Value(std::move(out));
}

// Arguments of a call, filter or test (children from `first` on, then keywords).
CallArgs eval_args(const Expr &e, size_t first, Frame &f) {
  CallArgs args;
  args.positional.reserve(e.children.size() - first);
  for (size_t i = first; i < e.children.size(); ++i) args.positional.push_back(eval(*e.children[i], f));
  for (const auto &[k, v] : e.keywords) args.keyword.emplace_back(k, eval(*v, f));
  return args;
}

Value call_value(const Value &fn, CallArgs &args) {
  require_defined(fn);
  if (!fn.is_object() || !fn.as_object()->is_callable())
    throw OperationError("'" + python_type_name(fn) + "' object is not callable");
  const shared::HostObject &obj = *fn.as_object();
  // The engine's own callables (exact types: cheaper than a dynamic_cast).
  const std::type_info &type = typeid(obj);
  if (&type != &typeid(MacroObject) && &type != &typeid(BuiltinFunction)) {
    // Host callables get null where the template passes an undefined value.
    for (auto &v : args.positional)
      if (is_undefined(v)) v = Value();
    for (auto &[k, v] : args.keyword)
      if (is_undefined(v)) v = Value();
  }
  return obj.call(args);
}

Value eval_call(const Expr &e, Frame &f) {
  const Expr &callee = *e.children[0];
  if (callee.kind == ExprKind::Getattr) {
    // obj.method(...): plain values call their method without a bound object.
    Value scratch;
    const Value &self = eval_ref(*callee.children[0], f, scratch);
    CallArgs args = eval_args(e, 1, f);
    if (self.is_string() || self.is_list() || self.is_map())
      if (auto r = call_method(self, callee.name, args)) return std::move(*r);
    return call_value(get_attribute(self, callee.name), args);
  }
  // The callee where it lives (a name, most often): arguments cannot rebind it.
  Value scratch;
  const Value &fn = eval_ref(callee, f, scratch);
  CallArgs args = eval_args(e, 1, f);
  return call_value(fn, args);
}

Value eval_inner(const Expr &e, Frame &f) {
  switch (e.kind) {
    case ExprKind::Const: return e.value;
    case ExprKind::Name: {
      if (const Value *v = lookup(f, e.name)) return *v;
      return undefined_name(e.name);
    }
    case ExprKind::List:
    case ExprKind::Tuple: {
      ValueList items;
      items.reserve(e.children.size());
      for (const auto &c : e.children) items.push_back(eval(*c, f));
      return Value(std::move(items));
    }
    case ExprKind::Dict: {
      ValueMap m;
      for (size_t i = 0; i + 1 < e.children.size(); i += 2) {
        Value key = eval(*e.children[i], f);
        if (!key.is_string()) throw OperationError("dictionary keys must be text, not " + python_type_name(key));
        m.set(key.as_string(), eval(*e.children[i + 1], f));
      }
      return Value(std::move(m));
    }
    case ExprKind::Getattr: {
      Value scratch;
      return get_attribute(eval_ref(*e.children[0], f, scratch), e.name);
    }
    case ExprKind::Getitem: {
      Value scratch, key_scratch;
      const Value &obj = eval_ref(*e.children[0], f, scratch);
      const Expr &index = *e.children[1];
      if (index.kind == ExprKind::Slice) {
        auto part = [&](size_t i) { return index.children[i] ? eval(*index.children[i], f) : Value(); };
        Value start = part(0), stop = part(1), step = part(2);
        return get_slice(obj, start, stop, step);
      }
      return get_item(obj, eval_ref(index, f, key_scratch));
    }
    case ExprKind::Slice: throw OperationError("slice outside of a subscript");
    case ExprKind::Call: return eval_call(e, f);
    case ExprKind::Filter: {
      Value scratch;
      const Value &input = eval_ref(*e.children[0], f, scratch);
      CallArgs args = eval_args(e, 1, f);
      return e.filter(input, args);
    }
    case ExprKind::Test: {
      Value scratch;
      const Value &input = eval_ref(*e.children[0], f, scratch);
      CallArgs args = eval_args(e, 1, f);
      return Value(e.test(input, args) != e.negated);
    }
    case ExprKind::Not: {
      Value scratch;
      return Value(!truthy(eval_ref(*e.children[0], f, scratch)));
    }
    case ExprKind::Neg: return negate(eval(*e.children[0], f));
    case ExprKind::Pos: return plus(eval(*e.children[0], f));
    case ExprKind::Binary: {
      Value sa, sb;
      const Value &a = eval_ref(*e.children[0], f, sa);
      const Value &b = eval_ref(*e.children[1], f, sb);
      return binary(e.binary_op, a, b);
    }
    case ExprKind::And: {
      Value a = eval(*e.children[0], f);
      return truthy(a) ? eval(*e.children[1], f) : a;
    }
    case ExprKind::Or: {
      Value a = eval(*e.children[0], f);
      return truthy(a) ? a : eval(*e.children[1], f);
    }
    case ExprKind::Compare: {
      Value scratch[2];
      const Value *left = &eval_ref(*e.children[0], f, scratch[0]);
      for (size_t i = 0; i < e.compare_ops.size(); ++i) {
        // Alternate scratch slots so that `left` stays valid while `right` is computed.
        const Value &right = eval_ref(*e.children[i + 1], f, scratch[(i + 1) % 2]);
        if (!compare(e.compare_ops[i], *left, right)) return Value(false);
        left = &right;
      }
      return Value(true);
    }
    case ExprKind::CondExpr: {
      Value scratch;
      if (truthy(eval_ref(*e.children[0], f, scratch))) return eval(*e.children[1], f);
      if (e.children[2]) return eval(*e.children[2], f);
      return Value(std::make_shared<UndefinedObject>("the inline if-expression on line " + std::to_string(e.line) +
                                                     " evaluated to false and no else section was defined."));
    }
  }
  return Value();
}

// Value faults become errors located at the innermost node being evaluated.
Value eval(const Expr &e, Frame &f) {
  struct Nesting {
    explicit Nesting(int line) {
      if (t_eval_depth >= kMaxEvalNesting) throw TemplateRuntimeError("expressions nested too deeply", line);
      ++t_eval_depth;
    }
    ~Nesting() { --t_eval_depth; }
  } nesting(e.line);
  try {
    return eval_inner(e, f);
  } catch (const OperationError &err) {
    throw TemplateRuntimeError(err.what(), e.line);
  } catch (const UndefinedUse &err) {
    throw UndefinedError(err.what(), e.line);
  }
}

// The value of `e` without a copy where it already lives (a constant, a
// variable), else computed into `scratch`. Expressions cannot rebind
// variables, so the reference stays valid while the caller evaluates more.
const Value &eval_ref(const Expr &e, Frame &f, Value &scratch) {
  if (e.kind == ExprKind::Const) return e.value;
  if (e.kind == ExprKind::Name)
    if (const Value *v = lookup(f, e.name)) return *v;
  scratch = eval(e, f);
  return scratch;
}

void write_expr(const Expr &e, Frame &f, std::string &out) {
  switch (e.kind) {
    case ExprKind::Const: write_str(out, e.value); return;
    case ExprKind::Name:
      // No copy of the value: print it where it lives.
      if (const Value *v = lookup(f, e.name)) write_str(out, *v);
      return;
    default: {
      Value v = eval(e, f);
      write_str(out, v);
    }
  }
}

void bind_targets(const Node &n, const Value &item, Frame &frame) {
  if (!n.unpack && n.names.size() == 1) {
    frame.vars.emplace_back(n.names[0], item);
    return;
  }
  shared::Value::ListPtr parts;
  try {
    if (!item.is_list() && !item.is_string() && !item.is_map())
      throw OperationError("cannot unpack non-iterable " + python_type_name(item) + " object");
    parts = iterate(item);
    if (parts->size() < n.names.size())
      throw OperationError("not enough values to unpack (expected " + std::to_string(n.names.size()) + ", got " +
                       std::to_string(parts->size()) + ")");
    if (parts->size() > n.names.size())
      throw OperationError("too many values to unpack (expected " + std::to_string(n.names.size()) + ")");
  } catch (const OperationError &err) {
    throw TemplateRuntimeError(err.what(), n.line);
  }
  for (size_t i = 0; i < n.names.size(); ++i) frame.set(n.names[i], (*parts)[i]);
}

void render_for(const Node &n, Frame &f, std::string &out) {
  Value iterable = eval(*n.expr, f);
  shared::Value::ListPtr items;
  try {
    items = iterate(iterable);
  } catch (const OperationError &err) {
    throw TemplateRuntimeError(err.what(), n.line);
  }
  auto frame = std::make_shared<Frame>(f.shared_from_this(), f.scope);
  if (n.target) {
    // for x in items if cond: the condition sees the targets, not `loop`.
    auto kept = std::make_shared<ValueList>();
    for (size_t i = 0; i < items->size(); ++i) {
      Value item = (*items)[i];
      frame->vars.clear();
      bind_targets(n, item, *frame);
      if (truthy(eval(*n.target, *frame))) kept->push_back(std::move(item));
    }
    items = std::move(kept);
  }
  if (items->empty()) {
    // The else block is a scope of its own too.
    frame->vars.clear();
    render_nodes(n.else_body, *frame, out);
    frame->vars.clear();
    return;
  }
  // loop.depth counts recursive-loop levels; without recursive loops it is 1.
  auto loop = std::make_shared<LoopObject>(static_cast<int64_t>(items->size()), 1);
  Value loop_value(loop);
  // Each pass starts from a clean frame: what `set` did in one pass is gone
  // in the next. A single target keeps its slot from pass to pass (the
  // frame then holds what a fresh one would: `loop`, then the target).
  const bool single = !n.unpack && n.names.size() == 1;
  frame->vars.clear();
  for (size_t i = 0; i < items->size(); ++i) {
    loop->advance(static_cast<int64_t>(i));
    if (single && frame->vars.size() >= 2) {
      frame->vars.resize(2);
      frame->vars[0].second = loop_value;
      frame->vars[1].second = (*items)[i];
    } else {
      frame->vars.clear();
      frame->vars.emplace_back("loop", loop_value);
      bind_targets(n, (*items)[i], *frame);
    }
    render_nodes(n.body, *frame, out);
  }
  frame->vars.clear();
}

void render_set(const Node &n, Frame &f) {
  Value value = eval(*n.expr, f);
  if (!n.unpack && n.names.size() == 1) {
    f.set(n.names[0], std::move(value));
    return;
  }
  Frame scratch(nullptr, f.scope);
  bind_targets(n, value, scratch);
  for (auto &[k, v] : scratch.vars) f.set(k, std::move(v));
}

void render_set_attr(const Node &n, Frame &f) {
  Value ns = eval(*n.target, f);
  auto target = ns.object_as<NamespaceObject>();
  if (!target) throw TemplateRuntimeError("cannot assign attribute on non-namespace object", n.line);
  target->set_attr(n.text, eval(*n.expr, f));
}

}  // namespace

const Value *Frame::find(std::string_view name) const {
  for (auto it = vars.rbegin(); it != vars.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

void Frame::set(const std::string &name, Value value) {
  for (auto &[k, v] : vars) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  vars.emplace_back(name, std::move(value));
}

DepthGuard::DepthGuard(int line) {
  if (t_depth >= kMaxRenderDepth) throw TemplateRuntimeError("maximum recursion depth exceeded", line);
  ++t_depth;
}

DepthGuard::~DepthGuard() { --t_depth; }

void render_nodes(const NodeList &body, Frame &f, std::string &out) {
  for (const auto &node : body) {
    const Node &n = *node;
    switch (n.kind) {
      case NodeKind::Data: out += n.text; break;
      case NodeKind::Print: write_expr(*n.expr, f, out); break;
      case NodeKind::If: {
        Value scratch;
        render_nodes(truthy(eval_ref(*n.expr, f, scratch)) ? n.body : n.else_body, f, out);
        break;
      }
      case NodeKind::For: render_for(n, f, out); break;
      case NodeKind::Set: render_set(n, f); break;
      case NodeKind::SetAttr: render_set_attr(n, f); break;
      case NodeKind::Macro:
        f.set(n.text, Value(std::make_shared<MacroObject>(n.macro, f.weak_from_this())));
        break;
    }
  }
}

}  // namespace tarnwick::tmpl
