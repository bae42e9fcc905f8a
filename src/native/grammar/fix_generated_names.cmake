# Restores two vocabulary names after generation (run with -DFILE=<source>).
#
# The tool release in use cannot name a token NULL in C++ (NULL is a macro),
# so the grammars call it NULL_; the constant and the accessors keep that
# name, but the token's symbolic name and the lexer's rule name must read
# "NULL" like every other keyword's. The same release writes the literal name
# of the question mark as '?', where the C++ target of later releases writes
# the escape '\u003F'; error messages show that literal, so it is written the
# later way.
#
# The optimised build reads the grammar tables without the runtime's check
# of them, and the lexer reads its table when first needed (see below).
#
# Each parser rule leaves through the runtime's `finally`, which holds the
# exit action in a std::function; the parser's source gets a guard of its
# own, found first by the rules' unqualified calls, that holds the lambda
# itself.
file(READ ${FILE} text)
# The grammar's rule contexts are made in the arena of the parse that makes
# them (native/ast/parse_arena.h): each class derives from the arena's
# context, which is the runtime's rule context with its own allocation.
if(FILE MATCHES "CorvexParser\\.h$")
  string(FIND "${text}" " : public antlr4::ParserRuleContext {" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "fix_generated_names: the generated parser header no longer has its rule contexts")
  endif()
  string(REPLACE " : public antlr4::ParserRuleContext {" " : public tarnwick::native::ArenaContext {" text "${text}")
  string(REPLACE "#include \"antlr4-runtime.h\"\n"
         "#include \"antlr4-runtime.h\"\n#include \"native/ast/inline_parse.h\"\n#include \"native/ast/parse_arena.h\"\n"
         text "${text}")
  # The parser's grammar table is read at the first call that needs it
  # (see the source below); its serialized form is there from the start.
  set(parser_get_atn_before "  virtual const antlr4::atn::ATN& getATN() const override { return _atn; };\n")
  string(FIND "${text}" "${parser_get_atn_before}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "fix_generated_names: the generated parser header no longer has its getATN")
  endif()
  string(REPLACE "${parser_get_atn_before}" [=[
  virtual const antlr4::atn::ATN& getATN() const override;
  // The grammar table's serialized form (read before the table itself).
  static const std::vector<uint16_t> &serialized_atn() { return _serializedATN; }
  // While set on the calling thread, a parser made leaves the table unread
  // until its first call that needs it (getATN): for a parser whose
  // simulator reads the table there itself before it simulates.
  static bool &defer_atn();

  // What the rule functions read inline while a parse road's first stage
  // sets it (native/ast/inline_parse.h); null otherwise, and every read is
  // the runtime's.
  tarnwick::native::InlineParse *inline_reads = nullptr;
  // The number of rule contexts from the root down to the current one,
  // itself included: one more at each rule entered (the recognizer counts
  // those), one fewer at each rule left.
  size_t rule_depth = 0;
  size_t inline_la1() { return inline_reads != nullptr ? inline_reads->la1() : _input->LA(1); }
  antlr4::Token *inline_lt1() { return inline_reads != nullptr ? inline_reads->lt1() : _input->LT(1); }
  antlr4::Token *inline_lt_back() {
    antlr4::Token *previous = inline_reads != nullptr ? inline_reads->lt_back() : nullptr;
    return previous != nullptr ? previous : _input->LT(-1);
  }
  // The stage's error strategy is the bail-out one, whose sync does
  // nothing, and whose report of a match ends an error condition it never
  // begins.
  void inline_sync() {
    if (inline_reads == nullptr) _errHandler->sync(this);
  }
  void inline_report_match() {
    if (inline_reads == nullptr) _errHandler->reportMatch(this);
  }
  // The runtime's match, its reads inline where the token matches.
  antlr4::Token *inline_match(size_t type) {
    if (inline_reads == nullptr || inline_reads->la1() != type) return match(type);
    antlr4::Token *matched = inline_reads->lt1();
    if (type == antlr4::Token::EOF) _matchedEOF = true;
    consume();
    return matched;
  }
  [[gnu::always_inline]] size_t inline_predict(size_t decision) {
    if (inline_reads != nullptr) {
      const size_t alt = inline_reads->predict(decision, _precedenceStack.empty() ? -1 : _precedenceStack.back());
      if (alt != 0) return alt;
    }
    return static_cast<antlr4::atn::ParserATNSimulator *>(_interpreter)->adaptivePredict(_input, decision, _ctx);
  }
]=] text "${text}")
  file(WRITE ${FILE} "${text}")
  return()
endif()
if(FILE MATCHES "CorvexParser\\.cpp$")
  string(REPLACE "  : ParserRuleContext(parent, invokingState) {" "  : ArenaContext(parent, invokingState) {" text "${text}")
  # An alternative's context is copied by the arena's context.
  string(FIND "${text}" "  ParserRuleContext::copyFrom(ctx);\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "fix_generated_names: the generated parser no longer copies its alternatives' contexts")
  endif()
  string(REPLACE "  ParserRuleContext::copyFrom(ctx);\n" "  ArenaContext::copyFrom(ctx);\n" text "${text}")
endif()
set(rule_exit_guard [=[
namespace tarnwick::native::generated {
template <class Action>
class RuleExit {
 public:
  explicit RuleExit(Action action) : action_(std::move(action)) {}
  RuleExit(const RuleExit &) = delete;
  RuleExit &operator=(const RuleExit &) = delete;
  ~RuleExit() { action_(); }

 private:
  Action action_;
};
template <class Action>
RuleExit<Action> finally(Action action) {
  return RuleExit<Action>(std::move(action));
}
}  // namespace tarnwick::native::generated
]=])
string(REPLACE "#include \"CorvexParser.h\"\n" "#include \"CorvexParser.h\"\n${rule_exit_guard}" text "${text}")
# The grammar table's reading as a generated recognizer does it at process
# start, and the getATN that reads it at its first call instead (@CLASS@ is
# the recognizer's class).
set(atn_load_before [=[
  atn::ATNDeserializer deserializer;
  _atn = deserializer.deserialize(_serializedATN);

  size_t count = _atn.getNumberOfDecisions();
  _decisionToDFA.reserve(count);
  for (size_t i = 0; i < count; i++) { 
    _decisionToDFA.emplace_back(_atn.getDecisionState(i), i);
  }
]=])
set(lazy_get_atn [=[
const atn::ATN& @CLASS@::getATN() const {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    atn::ATNDeserializationOptions options;
#ifdef NDEBUG
    options.setVerifyATN(false);
#endif
    atn::ATNDeserializer deserializer(options);
    _atn = deserializer.deserialize(_serializedATN);
    const size_t count = _atn.getNumberOfDecisions();
    _decisionToDFA.reserve(count);
    for (size_t i = 0; i < count; i++) _decisionToDFA.emplace_back(_atn.getDecisionState(i), i);
  });
  return _atn;
}
]=])
# The parser's grammar table, like the lexer's (below), is read at the first
# call that needs it rather than at process start: a text whose predictions
# the table made ahead of time holds (native/ast/prediction_table.h) is
# parsed without it. A parser made while defer_atn() is unset reads it at
# once, since the runtime's simulator and error strategy read it directly.
if(FILE MATCHES "CorvexParser\\.cpp$")
  set(parser_load_before "${atn_load_before}")
  set(CLASS CorvexParser)
  string(CONFIGURE "${lazy_get_atn}" parser_get_atn @ONLY)
  set(parser_constructor_before [=[
CorvexParser::CorvexParser(TokenStream *input) : Parser(input) {
  _interpreter = new atn::ParserATNSimulator(this, _atn, _decisionToDFA, _sharedContextCache);
}
]=])
  set(parser_constructor_after [=[
#include <mutex>

CorvexParser::CorvexParser(TokenStream *input) : Parser(input) {
  if (!defer_atn()) getATN();
  _interpreter = new atn::ParserATNSimulator(this, _atn, _decisionToDFA, _sharedContextCache);
}

bool &CorvexParser::defer_atn() {
  thread_local bool deferred = false;
  return deferred;
}

]=])
  string(APPEND parser_constructor_after "${parser_get_atn}")
  foreach(piece parser_load_before parser_constructor_before)
    string(FIND "${text}" "${${piece}}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "fix_generated_names: the generated parser no longer has the expected ${piece}")
    endif()
  endforeach()
  string(REPLACE "${parser_load_before}" "" text "${text}")
  string(REPLACE "${parser_constructor_before}" "${parser_constructor_after}" text "${text}")
endif()
# The recognizers' grammar tables are read once per process, and checking
# them (the runtime's ATN verification) is a third of that reading: a
# whole-process start pays it on every command. The tables come from the
# tool unchanged, so the optimised build reads them unchecked; the test
# builds, without NDEBUG, still check them on every run.
# The lexer's grammar table is the larger by far, and a request whose
# tokens the lexer table made ahead of time holds never reads it
# (native/ast/prediction_table.h): the lexer reads it at the first call
# that needs it (getATN, or a match of the runtime's simulator) instead of
# at process start.
if(FILE MATCHES "CorvexLexer\\.cpp$")
  set(lexer_load_before "${atn_load_before}")
  set(CLASS CorvexLexer)
  string(CONFIGURE "${lazy_get_atn}" lexer_get_atn @ONLY)
  set(lexer_get_atn_before [=[
const atn::ATN& CorvexLexer::getATN() const {
  return _atn;
}
]=])
  set(lexer_simulator [=[
#include <mutex>

namespace {
// The runtime's lexer simulator, reading the grammar's table before its
// first match.
class LoadingLexerSimulator : public antlr4::atn::LexerATNSimulator {
 public:
  using antlr4::atn::LexerATNSimulator::LexerATNSimulator;
  size_t match(antlr4::CharStream *input, size_t mode) override {
    _recog->getATN();
    return antlr4::atn::LexerATNSimulator::match(input, mode);
  }
};
}  // namespace
]=])
  foreach(piece lexer_load_before lexer_get_atn_before)
    string(FIND "${text}" "${${piece}}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "fix_generated_names: the generated lexer no longer has the expected ${piece}")
    endif()
  endforeach()
  string(REPLACE "${lexer_load_before}" "" text "${text}")
  string(REPLACE "${lexer_get_atn_before}" "${lexer_get_atn}" text "${text}")
  string(REPLACE "#include \"CorvexLexer.h\"\n" "#include \"CorvexLexer.h\"\n${lexer_simulator}" text "${text}")
  string(REPLACE "_interpreter = new atn::LexerATNSimulator(this, _atn," "_interpreter = new LoadingLexerSimulator(this, _atn,"
         text "${text}")
endif()
string(REPLACE "  atn::ATNDeserializer deserializer;\n" [=[
#ifdef NDEBUG
  atn::ATNDeserializationOptions deserialization_options;
  deserialization_options.setVerifyATN(false);
  atn::ATNDeserializer deserializer(deserialization_options);
#else
  atn::ATNDeserializer deserializer;
#endif
]=] text "${text}")
# A decision asks the parser's simulator for its prediction through a
# checked cast of the simulator; the parser's simulator is always one of
# the runtime's parser simulators, so the cast is a plain one.
string(REPLACE "getInterpreter<atn::ParserATNSimulator>()->adaptivePredict("
       "static_cast<atn::ParserATNSimulator *>(_interpreter)->adaptivePredict(" text "${text}")
# A rule leaves through the runtime's exit, whose last step is a checked
# cast of the context's parent; every context of this parser has a rule
# context (or nothing) as its parent, so the rules leave the same way with
# a plain cast.
set(rule_exit_before "    exitRule();\n  });")
set(rule_exit_after [=[
    _ctx->stop = _matchedEOF ? _input->LT(1) : _input->LT(-1);
    if (!_parseListeners.empty()) triggerExitRuleEvent();
    setState(_ctx->invokingState);
    _ctx = static_cast<antlr4::ParserRuleContext *>(_ctx->parent);
    --rule_depth;
  });]=])
string(REPLACE "${rule_exit_before}" "${rule_exit_after}" text "${text}")
# A rule function casts its current context to the class of the
# alternative it has just made it, and reads through the result at once, so
# the cast always holds; the checked cast would walk the class hierarchy,
# comparing type names, for every label a rule sets. Those casts are plain
# ones. The listener dispatch's casts, which test their result, stay checked.
string(REGEX REPLACE "dynamic_cast<([A-Za-z_:]+) \\*>\\((_localctx|_tracker\\.createInstance)" "static_cast<\\1 *>(\\2"
       text "${text}")
# The rule contexts are made through the arena's makers (parse_arena.h),
# which own them in a parse's arena and leave the throwaway rule context of
# a labelled alternative unmade or give its room to the alternative.
if(FILE MATCHES "CorvexParser\\.cpp$")
  string(REGEX REPLACE
         "_tracker\\.createInstance<([A-Za-z0-9_:]+)>\\(_tracker\\.createInstance<([A-Za-z0-9_:]+)>\\(parentContext, parentState\\)\\)"
         "tarnwick::native::recursion_context<\\1, \\2>(_tracker, parentContext, parentState)" text "${text}")
  string(REGEX REPLACE "_tracker\\.createInstance<([A-Za-z0-9_:]+)>\\(_localctx\\)"
         "tarnwick::native::alternative_context<\\1>(_tracker, _localctx)" text "${text}")
  string(REGEX REPLACE "_tracker\\.createInstance<([A-Za-z0-9_:]+)>\\("
         "tarnwick::native::arena_context<\\1>(_tracker, " text "${text}")
  string(FIND "${text}" "_tracker.createInstance" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "fix_generated_names: the generated parser makes a context in a way not known here")
  endif()
endif()
# The rule functions read the lookahead, sync and predict through the
# parser's inline reads (see its header above).
if(FILE MATCHES "CorvexParser\\.cpp$")
  string(REGEX REPLACE "static_cast<atn::ParserATNSimulator \\*>\\(_interpreter\\)->adaptivePredict\\(_input, ([0-9]+), _ctx\\)"
         "inline_predict(\\1)" text "${text}")
  string(FIND "${text}" "adaptivePredict(" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "fix_generated_names: the generated parser predicts in a way not known here")
  endif()
  string(REPLACE "_errHandler->sync(this);" "inline_sync();" text "${text}")
  string(REPLACE "_errHandler->reportMatch(this);" "inline_report_match();" text "${text}")
  string(REPLACE " match(" " inline_match(" text "${text}")
  string(REPLACE "_input->LA(1)" "inline_la1()" text "${text}")
  string(REPLACE "_input->LT(1)" "inline_lt1()" text "${text}")
  string(REPLACE "_input->LT(-1)" "inline_lt_back()" text "${text}")
endif()
string(REPLACE "\"NULL_\"" "\"NULL\"" text "${text}")
string(REPLACE "\"'?'\"" "\"'\\\\u003F'\"" text "${text}")
file(WRITE ${FILE} "${text}")
