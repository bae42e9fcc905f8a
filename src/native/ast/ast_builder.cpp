// The parse entry and the tree-to-record conversion.
#include "native/ast/ast_builder.h"

#include <charconv>
#include <chrono>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "antlr4-runtime.h"
#include "native/ast/error_listener.h"
#include "native/ast/failure_text.h"
#include "native/ast/node_schema.h"
#include "native/ast/parse_driver.h"
#include "native/ast/parse_limits.h"
#include "native/ast/parse_listeners.h"
#include "native/ast/prediction.h"
#include "native/generated/CorvexLexer.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native {

namespace {

using generated::CorvexLexer;
using generated::CorvexParser;
using Clock = std::chrono::system_clock;


int32_t to_int32(size_t value) { return static_cast<int32_t>(static_cast<int64_t>(value)); }

int64_t micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count() / 1000;
}

ParseError parse_exception(const std::string &description) {
  ParseError error;
  error.code = codes::parse_exception;
  error.message = "Exception during parsing: " + description;
  return error;
}

void set_leaf_positions(ASTNode &record, antlr4::Token *token) {
  std::string text = token->getText();
  record.start_line = record.stop_line = to_int32(token->getLine());
  record.start_column = to_int32(token->getCharPositionInLine());
  // Columns count characters; the end of a leaf adds the byte length.
  record.stop_column = record.start_column + static_cast<int32_t>(text.size());
  record.rule_index = to_int32(token->getType());
}

}  // namespace

std::string ASTBuilder::node_id(const antlr4::tree::ParseTree *node) {
  char buffer[2 + 2 * sizeof(void *)] = {'0', 'x'};
  auto address = reinterpret_cast<uintptr_t>(node);
  auto end = std::to_chars(buffer + 2, buffer + sizeof buffer, address, 16).ptr;
  return std::string(buffer, end);
}

std::string ASTBuilder::node_class_name(antlr4::tree::ParseTree *node) {
  auto *ctx = dynamic_cast<antlr4::ParserRuleContext *>(node);
  if (ctx == nullptr) {
    return dynamic_cast<antlr4::tree::ErrorNode *>(node) != nullptr ? "Error" : "Terminal";
  }
  if (const ClassSchema *row = schema_of(*ctx)) return row->key;
  return undeclared_class_name(*ctx);
}

std::string ASTBuilder::undeclared_class_name(antlr4::ParserRuleContext &ctx) {
  // A context class the generated parser does not declare: its own name.
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> demangled(
      abi::__cxa_demangle(typeid(ctx).name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 ? demangled.get() : typeid(ctx).name();
  if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  if (name.size() > 7 && name.ends_with("Context")) name.resize(name.size() - 7);
  return name;
}

// Builds the record of one node (without its value when it is a rule
// context: that is the concatenation of its leaves, filled in once the
// subtree is done) and appends it. The class is looked up once per node and
// its schema rows are read directly: the class's label and accessor names
// are the names of those rows.
void ASTBuilder::append_record(antlr4::tree::ParseTree *node, antlr4::ParserRuleContext *ctx) {
  ASTNode &record = nodes_.emplace_back();
  record.hash = id_stack_.back();
  record.path = id_stack_;
  if (ctx == nullptr) {
    auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(node);
    record.class_name = leaf != nullptr && dynamic_cast<antlr4::tree::ErrorNode *>(leaf) != nullptr ? "Error" : "Terminal";
    antlr4::Token *token = leaf == nullptr ? nullptr : leaf->getSymbol();
    if (token != nullptr) {
      record.value = token->getText();
      set_leaf_positions(record, token);
    }
    return;
  }
  const ClassSchema *row = schema_of(*ctx);
  record.class_name = row != nullptr ? row->key : undeclared_class_name(*ctx);
  antlr4::Token *start = ctx->getStart();
  antlr4::Token *stop = ctx->getStop();
  if (start != nullptr) {
    record.start_line = to_int32(start->getLine());
    record.start_column = to_int32(start->getCharPositionInLine());
  }
  if (stop != nullptr) {
    record.stop_line = to_int32(stop->getLine());
    record.stop_column = to_int32(stop->getCharPositionInLine());
  }
  record.rule_index = to_int32(ctx->getRuleIndex());
  record.child_count = to_int32(ctx->children.size());
  if (start != nullptr && stop != nullptr && start->getTokenSource() != nullptr &&
      start->getInputStream() != nullptr) {
    size_t from = start->getStartIndex();
    size_t to = stop->getStopIndex();
    // An empty context ends before it starts; its span is empty.
    if (from != INVALID_INDEX && to != INVALID_INDEX && from <= to) {
      record.input_stream = start->getInputStream()->getText(antlr4::misc::Interval(from, to));
    }
  }
  if (ctx->parent != nullptr) record.parent = node_id(ctx->parent);
  record.children_order.reserve(ctx->children.size());
  for (antlr4::tree::ParseTree *child : ctx->children) {
    if (child != nullptr) record.children_order.push_back(node_id(child));
  }
  if (row == nullptr) return;
  for (const SchemaEntry &entry : row->attributes) read_attribute(ctx, entry, record);
  read_methods(ctx, row->methods, record);
}

// Pre-order walk with an explicit stack, so that no tree shape can exhaust
// the native stack here. The leaves' texts are appended to one buffer in
// walk order, so the leaves of a subtree are one stretch of it: a rule
// context's value is that stretch, copied once.
void ASTBuilder::process_node(antlr4::tree::ParseTree *root) {
  if (root == nullptr) return;
  size_t count = 0;
  std::vector<antlr4::tree::ParseTree *> pending{root};
  while (!pending.empty()) {
    antlr4::tree::ParseTree *node = pending.back();
    pending.pop_back();
    ++count;
    for (antlr4::tree::ParseTree *child : node->children)
      if (child != nullptr) pending.push_back(child);
  }
  nodes_.reserve(nodes_.size() + count);

  struct Frame {
    antlr4::ParserRuleContext *ctx;  // null for leaves
    size_t record;
    size_t next_child = 0;
    size_t leaves_from = 0;  // where the subtree's leaf texts start in `leaves`
  };
  std::vector<Frame> stack;
  std::string leaves;
  auto enter = [&](antlr4::tree::ParseTree *node) {
    // Casts across the runtime library compare type names: one per node.
    auto *ctx = dynamic_cast<antlr4::ParserRuleContext *>(node);
    id_stack_.push_back(node_id(node));
    append_record(node, ctx);
    stack.push_back({ctx, nodes_.size() - 1, 0, leaves.size()});
    if (ctx == nullptr) leaves += nodes_.back().value;
  };
  enter(root);
  while (!stack.empty()) {
    Frame &top = stack.back();
    antlr4::ParserRuleContext *ctx = top.ctx;
    if (ctx != nullptr && top.next_child < ctx->children.size()) {
      antlr4::tree::ParseTree *child = ctx->children[top.next_child++];
      if (child != nullptr) enter(child);
      continue;
    }
    if (ctx != nullptr) nodes_[top.record].value.assign(leaves, top.leaves_from, std::string::npos);
    stack.pop_back();
    id_stack_.pop_back();
  }
}

ASTBuilder::ParseResult ASTBuilder::parse_with(const std::string &input, const std::string &rule,
                                               bool trace, bool error_recovery, bool prediction_warnings) {
  nodes_.clear();
  id_stack_.clear();
  warnings_.clear();
  errors_.clear();
  trace_text_.clear();

  ParseResult result;
  if (std::optional<std::string> refusal = input_refusal(input)) {
    result.errors.push_back(parse_exception(*refusal));
    return result;
  }

  const Clock::time_point r1 = Clock::now(), r2 = Clock::now(), r3 = Clock::now(),
                          r4 = Clock::now();
  WorkMeter meter;
  Recognition r(input, meter);
  r.tokens.fill();
  const Clock::time_point r5 = Clock::now();

  const Clock::time_point r6 = Clock::now();
  CustomCorvexErrorListener listener;
  TraceWriter tracer(r.parser);
  DriveOptions options;
  options.entry = entry_rule(rule);
  options.entry_name = rule;
  options.prediction_warnings = prediction_warnings;
  options.error_recovery = error_recovery;
  options.parser_listener = &listener;
  options.trace = trace ? &tracer : nullptr;
  options.records = true;
  const Clock::time_point r7 = Clock::now();

  const Clock::time_point r8 = Clock::now();
  DriveOutcome outcome = drive_parse(r, options);
  for (ParseError &e : outcome.errors) errors_.push_back(std::move(e));
  if (trace) trace_text_ = std::move(tracer.text);
  const Clock::time_point r9 = Clock::now(), r10 = Clock::now();

  process_node(outcome.root);
  const Clock::time_point r11 = Clock::now(), r12 = Clock::now();

  result.hidden_tokens = hidden_tokens(r.tokens);
  const Clock::time_point r13 = Clock::now(), r14 = Clock::now();

  for (ParseError &w : listener.warnings) warnings_.push_back(std::move(w));
  for (ParseError &e : listener.errors) errors_.push_back(std::move(e));
  if (trace) {
    trace_text_ += "Timing breakdown (microseconds):\n";
    const std::pair<const char *, int64_t> lines[] = {
        {"Initialization: ", micros(r2, r3)},
        {"Lexer setup and tokenization: ", micros(r4, r5)},
        {"Parser setup: ", micros(r6, r7)},
        {"Parsing: ", micros(r8, r9)},
        {"AST Processing: ", micros(r10, r11)},
        {"Hidden tokens extraction: ", micros(r12, r13)},
        {"Total time: ", micros(r1, r14)},
    };
    for (const auto &[label, value] : lines) trace_text_ += label + std::to_string(value) + "\n";
  }
  // Nothing reads the builder's lists between calls, so they are handed
  // over rather than copied.
  result.nodes = std::move(nodes_);
  result.warnings = std::move(warnings_);
  result.errors = std::move(errors_);
  result.trace_output = std::move(trace_text_);
  nodes_.clear();
  warnings_.clear();
  errors_.clear();
  trace_text_.clear();
  return result;
}

}  // namespace tarnwick::native
