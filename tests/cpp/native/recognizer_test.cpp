// The recognizer every parse road builds (CorvexTokenizer, CorvexRecognizer)
// replaces some of the runtime's own token loop and tree building with
// cast-free copies: over texts of every kind, valid, refused by the lexer
// and refused by the parser, it gives the very tokens, errors and trees the
// runtime's own classes give.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "native/ast/parse_driver.h"

namespace tarnwick::native {
namespace {

const std::vector<std::string> &texts() {
  static const std::vector<std::string> all = {
      "SELECT 1",
      "SELECT a + b * (c - d) / 2 AS x FROM t AS _t WHERE a > 1 AND NOT b OR c IS NULL",
      "SELECT -- a comment\n  a, /* another */ 'caf\xC3\xA9' AS \"quoted name\" FROM t",
      "WITH f AS (SELECT 1) SELECT CASE WHEN a THEN 1 ELSE 2 END, x[1], f(g(h(1))) FOR k IN (1, 2)",
      "CREATE FEATURES AS SELECT 1 AS a; DROP FEATURE a; START TRANSACTION; COMMIT",
      "SELECT 'unterminated",
      "SELECT a \xC2\xA7 b",  // a character no token starts with
      "SELECT FROM",
      "SELECT 1 +* 2",
      "SELECT (((a) + b) * c FROM",
      "",
      "\n\t  SELECT\n\n1\t,\n2",
      // Lines and columns across tokens that span lines, line ends of
      // both kinds, a comment and white space ending the text.
      "SELECT /* one\r\n two\n */ a,\r\n  'x\ny' AS b -- last",
      "SELECT 1 \n\n  ",
      "SELECT\xC3\xA9" "a, b\n, caf\xC3\xA9 FROM t",  // the lexer's own match between the table's
  };
  return all;
}

struct Heard : antlr4::BaseErrorListener {
  std::vector<std::string> messages;
  void syntaxError(antlr4::Recognizer *, antlr4::Token *, size_t line, size_t column, const std::string &message,
                   std::exception_ptr) override {
    messages.push_back(std::to_string(line) + ":" + std::to_string(column) + " " + message);
  }
};

std::vector<std::string> token_lines(antlr4::Lexer &lexer) {
  std::vector<std::string> out;
  for (;;) {
    std::unique_ptr<antlr4::Token> t = lexer.nextToken();
    out.push_back(t->toString());
    if (t->getType() == antlr4::Token::EOF) return out;
  }
}

// Outside inline data, with the runtime's simulator and with the parse's
// own (which matches from the lexer table where it can).
TEST(Recognizer, TokenizerGivesTheRuntimeLexersTokensAndErrors) {
  for (const std::string &text : texts()) {
    WorkMeter meter;
    Recognition parse_road(text, meter);
    Utf8InputStream ours_input(text), runtime_input(text);
    CorvexTokenizer ours(&ours_input);
    generated::CorvexLexer runtime(&runtime_input);
    Heard ours_heard, road_heard, runtime_heard;
    for (antlr4::Lexer *lexer : std::vector<antlr4::Lexer *>{&ours, &parse_road.lexer, &runtime})
      lexer->removeErrorListeners();
    ours.addErrorListener(&ours_heard);
    parse_road.lexer.addErrorListener(&road_heard);
    runtime.addErrorListener(&runtime_heard);
    const std::vector<std::string> expected = token_lines(runtime);
    EXPECT_EQ(token_lines(ours), expected) << text;
    EXPECT_EQ(token_lines(parse_road.lexer), expected) << text;
    EXPECT_EQ(ours_heard.messages, runtime_heard.messages) << text;
    EXPECT_EQ(road_heard.messages, runtime_heard.messages) << text;
    EXPECT_EQ(parse_road.lexer.getLine(), runtime.getLine()) << text;
    EXPECT_EQ(parse_road.lexer.getCharPositionInLine(), runtime.getCharPositionInLine()) << text;
  }
}

// The lexer's compact token answers as the runtime's common token with the
// same fields: with nothing known, over a stretch of the input (one ending
// before it starts too), and with a text of its own set and cleared.
TEST(Recognizer, ArenaTokenAnswersAsTheRuntimesToken) {
  auto fields = [](const antlr4::Token &t) {
    return std::to_string(t.getType()) + " " + std::to_string(t.getChannel()) + " " + std::to_string(t.getLine()) +
           ":" + std::to_string(t.getCharPositionInLine()) + " " + std::to_string(t.getTokenIndex()) + " " +
           std::to_string(t.getStartIndex()) + "-" + std::to_string(t.getStopIndex()) + " '" + t.getText() + "' " +
           t.toString();
  };
  EXPECT_EQ(fields(ArenaToken(antlr4::Token::EOF)), fields(antlr4::CommonToken(antlr4::Token::EOF)));
  Utf8InputStream input("ab\tc d");
  struct Stretch {
    size_t start, stop;
  };
  for (const Stretch &at : std::vector<Stretch>{{0, 3}, {5, 5}, {0, SIZE_MAX}, {4, 9}}) {
    SCOPED_TRACE(std::to_string(at.start) + "-" + std::to_string(at.stop));
    const TokenOrigin origin{nullptr, &input};
    ArenaToken ours(&origin, 7, antlr4::Token::HIDDEN_CHANNEL, at.start, at.stop, 2, 5);
    antlr4::CommonToken runtime({nullptr, &input}, 7, antlr4::Token::HIDDEN_CHANNEL, at.start, at.stop);
    runtime.setLine(2);
    runtime.setCharPositionInLine(5);
    EXPECT_EQ(fields(ours), fields(runtime));
    ours.setTokenIndex(41);
    runtime.setTokenIndex(41);
    ours.setText("x\ny");
    runtime.setText("x\ny");
    EXPECT_TRUE(ours.has_own_text());
    EXPECT_EQ(fields(ours), fields(runtime));
    ours.setText("");
    runtime.setText("");
    EXPECT_FALSE(ours.has_own_text());
    EXPECT_EQ(fields(ours), fields(runtime));
  }
}

// Inline data (CSV(...), JSON(...)) is data: a comment mark inside the block
// is given back as plain characters on the default channel, at its own
// line and column, so that the block's parentheses still close it; outside
// a block, comments are the lexer's.
TEST(Recognizer, NoCommentStartsInsideInlineData) {
  struct Case {
    std::string text;
    std::string visible;  // default-channel token texts, joined by '|'
    std::string hidden;   // comment token texts, joined by '|'
  };
  const std::vector<Case> cases = {
      {"CSV(a -- b)) -- c\nX", "CSV|(|a|-|-|b|)|)|X|<EOF>", "-- c\n"},
      {"JSON(\"x\" /* y\n*/ z) /* w */", "JSON|(|\"x\"|/|*|y|*|/|z|)|<EOF>", "/* w */"},
      {"CSV((a) -- b) -- c", "CSV|(|(|a|)|-|-|b|)|<EOF>", "-- c"},
      {"CSV -- c\n(a --- b)", "CSV|(|a|-|-|-|b|)|<EOF>", "-- c\n"},
      {"F(a -- b)\n)", "F|(|a|)|<EOF>", "-- b)\n"},
      {"CSV(\"a -- b)\") -- c", "CSV|(|\"a -- b)\"|)|<EOF>", "-- c"},
  };
  for (const Case &c : cases) {
    // With the runtime's simulator and with the parse's own.
    Utf8InputStream input(c.text);
    CorvexTokenizer tokenizer(&input);
    WorkMeter meter;
    Recognition parse_road(c.text, meter);
    for (antlr4::Lexer *lexer : std::vector<antlr4::Lexer *>{&tokenizer, &parse_road.lexer}) {
      std::string visible, hidden;
      for (;;) {
        std::unique_ptr<antlr4::Token> t = lexer->nextToken();
        if (t->getType() == generated::CorvexLexer::WS) continue;
        std::string &into = t->getChannel() == antlr4::Token::DEFAULT_CHANNEL ? visible : hidden;
        into += (into.empty() ? "" : "|") + t->getText();
        if (t->getType() == antlr4::Token::EOF) break;
      }
      EXPECT_EQ(visible, c.visible) << c.text;
      EXPECT_EQ(hidden, c.hidden) << c.text;
    }
  }
  // The marks keep their places: the second dash of "--" on line 2, and
  // the tokens after them theirs.
  const std::string marks = "CSV(\n a --b)\n  -";
  Utf8InputStream input(marks);
  CorvexTokenizer tokenizer(&input);
  WorkMeter meter;
  Recognition parse_road(marks, meter);
  for (antlr4::Lexer *lexer : std::vector<antlr4::Lexer *>{&tokenizer, &parse_road.lexer}) {
    std::vector<std::string> dashes;
    for (auto t = lexer->nextToken(); t->getType() != antlr4::Token::EOF; t = lexer->nextToken())
      if (t->getType() == generated::CorvexLexer::MINUS)
        dashes.push_back(std::to_string(t->getLine()) + ":" + std::to_string(t->getCharPositionInLine()) + "@" +
                         std::to_string(t->getStartIndex()));
    EXPECT_EQ(dashes, (std::vector<std::string>{"2:3@8", "2:4@9", "3:2@15"}));
  }
}

// Every rule node as rule, alternative, first and last token index, then
// its children; leaves as their token index (error leaves marked).
void describe(antlr4::tree::ParseTree *node, std::string &out) {
  if (auto *ctx = dynamic_cast<antlr4::ParserRuleContext *>(node)) {
    out += "(" + std::to_string(ctx->getRuleIndex()) + "/" + std::to_string(ctx->getAltNumber()) + " " +
           std::to_string(ctx->getStart() ? static_cast<int64_t>(ctx->getStart()->getTokenIndex()) : -1) + "-" +
           std::to_string(ctx->getStop() ? static_cast<int64_t>(ctx->getStop()->getTokenIndex()) : -1);
    for (antlr4::tree::ParseTree *child : ctx->children) {
      out += child->parent == ctx ? " " : " ^";  // a child that names another parent
      describe(child, out);
    }
    out += ")";
    return;
  }
  auto *leaf = dynamic_cast<antlr4::tree::TerminalNode *>(node);
  if (dynamic_cast<antlr4::tree::ErrorNode *>(node) != nullptr) out += "!";
  out += leaf != nullptr && leaf->getSymbol() != nullptr ? std::to_string(leaf->getSymbol()->getTokenIndex()) : "?";
}

// Counts the rule events a parse-time listener hears, and where.
struct Events : antlr4::tree::ParseTreeListener {
  std::string heard;
  void enterEveryRule(antlr4::ParserRuleContext *ctx) override { heard += "+" + std::to_string(ctx->getRuleIndex()); }
  void exitEveryRule(antlr4::ParserRuleContext *ctx) override { heard += "-" + std::to_string(ctx->getRuleIndex()); }
  void visitTerminal(antlr4::tree::TerminalNode *) override { heard += "t"; }
  void visitErrorNode(antlr4::tree::ErrorNode *) override { heard += "e"; }
};

size_t rule_contexts(antlr4::tree::ParseTree *node) {
  if (dynamic_cast<antlr4::ParserRuleContext *>(node) == nullptr) return 0;
  size_t n = 1;
  for (antlr4::tree::ParseTree *child : node->children) n += rule_contexts(child);
  return n;
}

// Ours reads its tokens from the parse roads' token stream, read whole first
// as they read it, and makes its tree in a parse's arena as they do. Of a
// text without errors the arena holds the tree's contexts and no other (no
// rule context that a labelled alternative's replaced).
template <class Parser, class Tokens>
std::string parse_description(const std::string &text, bool with_listener, std::string &events,
                              std::vector<std::string> &messages) {
  constexpr bool ours = std::is_same_v<Parser, CorvexRecognizer>;
  ParseArena arena;
  const ScopedParseArena in_arena(ours ? &arena : nullptr);
  Utf8InputStream input(text);
  generated::CorvexLexer lexer(&input);
  lexer.removeErrorListeners();
  Tokens tokens(&lexer);
  if constexpr (std::is_same_v<Tokens, TokenBuffer>) tokens.fill();
  Parser parser(&tokens);
  parser.removeErrorListeners();
  Heard heard;
  parser.addErrorListener(&heard);
  Events listener;
  if (with_listener) parser.addParseListener(&listener);
  std::string out;
  antlr4::ParserRuleContext *root = parser.multiStatement();
  describe(root, out);
  events = listener.heard;
  messages = heard.messages;
  if (ours && messages.empty()) EXPECT_EQ(arena.owned(), rule_contexts(root)) << text;
  return out;
}

TEST(Recognizer, RecognizerBuildsTheRuntimeParsersTree) {
  for (const std::string &text : texts()) {
    for (const bool with_listener : {false, true}) {
      std::string ours_events, runtime_events;
      std::vector<std::string> ours_messages, runtime_messages;
      const std::string ours =
          parse_description<CorvexRecognizer, TokenBuffer>(text, with_listener, ours_events, ours_messages);
      const std::string runtime =
          parse_description<generated::CorvexParser, antlr4::CommonTokenStream>(text, with_listener, runtime_events,
                                                                                runtime_messages);
      EXPECT_EQ(ours, runtime) << text;
      EXPECT_EQ(ours_messages, runtime_messages) << text;
      // The runtime also hands rule events to each context's own hooks, which
      // this listener does not have: the every-rule events are the same.
      EXPECT_EQ(ours_events, runtime_events) << text;
    }
  }
}

// The parse driver's first stage reads the stream, enters rules and
// predicts inline; a text it accepts gets the runtime parser's tree, and a
// text it refuses is parsed again with the runtime's own recovery, which
// hears the errors the runtime parser hears. Beside the texts above: rules
// the first token settles, rules settled further on (a definition or a
// name, a qualified name), precedence levels, and comments between them.
TEST(Recognizer, DriverFirstStageGivesTheRuntimeParsersTreeAndErrors) {
  std::vector<std::string> all = texts();
  for (const char *text : {
           "SELECT f1 := SUM(a * 2 + 1) GROUP BY k, f2 := f1 - -f1 ** 2, t.c, f1 FOR k := INPUT(BIGINT)",
           "SELECT a /* x */ . /* y */ b := 1 -- z\n, c IS NOT NULL AND d OR NOT e = 1 << 2",
           "SELECT 1; SELECT a := ; SELECT 2",
           "SELECT a := (1 + ) FOR",
       })
    all.push_back(text);
  for (const std::string &text : all) {
    std::string runtime_events;
    std::vector<std::string> runtime_messages;
    const std::string runtime = parse_description<generated::CorvexParser, antlr4::CommonTokenStream>(
        text, false, runtime_events, runtime_messages);
    WorkMeter meter;
    Recognition r(text, meter);
    Heard heard;
    DriveOptions options;
    options.entry = entry_rule("multiStatement");
    options.parser_listener = &heard;
    const DriveOutcome outcome = drive_parse(r, options);
    ASSERT_NE(outcome.root, nullptr) << text;
    std::string ours;
    describe(outcome.root, ours);
    EXPECT_EQ(ours, runtime) << text;
    EXPECT_EQ(heard.messages, runtime_messages) << text;
  }
}

// Read whole, the parse roads' token stream steps over the hidden tokens
// from tables: from every position, its lookahead, look-behind, seek and
// consume answer as the runtime's stream does, at the ends of the text too.
TEST(Recognizer, TokenStreamAnswersAsTheRuntimeStream) {
  std::vector<std::string> all = texts();
  all.push_back("/* only a comment */");
  all.push_back("  -- leading\n  SELECT a -- trailing\n");
  auto at = [](antlr4::Token *t) { return t == nullptr ? -1 : static_cast<int64_t>(t->getTokenIndex()); };
  for (const std::string &text : all) {
    Utf8InputStream ours_input(text), runtime_input(text);
    CorvexTokenizer ours_lexer(&ours_input), runtime_lexer(&runtime_input);
    ours_lexer.removeErrorListeners();
    runtime_lexer.removeErrorListeners();
    TokenBuffer ours(&ours_lexer);
    antlr4::CommonTokenStream runtime(&runtime_lexer);
    ours.fill();
    runtime.fill();
    ASSERT_EQ(ours.size(), runtime.size()) << text;
    for (size_t from = 0; from <= runtime.size() + 1; ++from) {
      SCOPED_TRACE(text + " from " + std::to_string(from));
      ours.seek(from);
      runtime.seek(from);
      for (;;) {
        ASSERT_EQ(ours.index(), runtime.index());
        EXPECT_EQ(at(ours.LT(1)), at(runtime.LT(1)));
        EXPECT_EQ(at(ours.LT(-1)), at(runtime.LT(-1)));
        EXPECT_EQ(at(ours.LT(2)), at(runtime.LT(2)));
        EXPECT_EQ(ours.LA(1), runtime.LA(1));
        if (runtime.LA(1) == antlr4::Token::EOF) {
          EXPECT_THROW(ours.consume(), antlr4::IllegalStateException);
          break;
        }
        ours.consume();
        runtime.consume();
      }
    }
  }
}

// Tokens and rule contexts come from the arena set on their thread, which
// frees them all at once, or from the heap when none is set; the sanitizer
// build checks that each is freed once, where it came from (a context made
// in an arena is destroyed, not deleted).
TEST(ParseArena, ObjectsLiveInTheArenaOfTheirThreadOrOnTheHeap) {
  ParseArena arena;
  {
    const ScopedParseArena in_arena(&arena);
    delete new ArenaToken(antlr4::Token::EOF);
    const size_t first = arena.reserved();
    EXPECT_GT(first, 0u);
    {
      const ScopedParseArena on_heap(nullptr);
      delete new ArenaToken(antlr4::Token::EOF);
      delete new ArenaContext();
    }
    EXPECT_EQ(arena.reserved(), first);
    // Room past a block's size gets a block of its own; the arena's objects
    // stay where they are.
    auto *kept = new ArenaContext();
    void *large = arena.allocate(1 << 21);
    EXPECT_GT(arena.reserved(), first + (1 << 21));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 8, 0u);
    kept->invokingState = 7;
    EXPECT_EQ(kept->invokingState, 7u);
    kept->~ArenaContext();  // never deleted: its room goes with the arena
  }
  delete new ArenaToken(antlr4::Token::EOF);  // none set: the heap again
}

// The arena notes its contexts by their places across its blocks: each is
// destroyed once, at its own address, when the arena goes, also one made in
// the room of a context given back in an earlier block, and one let go of
// is not destroyed.
TEST(ParseArena, DestroysEachOwnedContextOnceWhereverItLies) {
  static std::vector<const void *> destroyed;
  struct Counted : ArenaContext {
    ~Counted() override { destroyed.push_back(this); }
  };
  destroyed.clear();
  std::vector<const void *> expected;
  {
    ParseArena arena;
    const ScopedParseArena in_arena(&arena);
    auto *early = new Counted();  // first block, later given back
    std::vector<Counted *> made;
    for (int i = 0; i < 3000; ++i) {
      made.push_back(new Counted());
      arena.own(made.back());
    }
    ASSERT_GT(arena.reserved(), size_t{3000} * sizeof(Counted));  // several blocks
    early->~Counted();
    destroyed.clear();
    arena.recycle(early, sizeof(Counted));
    auto *in_early_room = new Counted();
    ASSERT_EQ(static_cast<void *>(in_early_room), static_cast<void *>(early));
    arena.own(in_early_room);
    auto *dropped = new Counted();
    arena.own(dropped);
    EXPECT_FALSE(arena.disown_before_last(made.back()));
    auto *last = new Counted();
    arena.own(last);
    EXPECT_TRUE(arena.disown_before_last(dropped));
    dropped->~Counted();
    destroyed.clear();
    EXPECT_EQ(arena.owned(), made.size() + 2);
    for (Counted *c : made) expected.push_back(c);
    expected.push_back(in_early_room);
    expected.push_back(last);
  }
  ASSERT_EQ(destroyed.size(), expected.size());
  std::sort(destroyed.begin(), destroyed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(destroyed, expected);
}

// Contexts let go of early (release) are destroyed then and not again when
// the arena goes, the others when it goes, each once; the blocks wholly
// within the stretches let go of are freed, and the contexts left in the
// others stay whole (the sanitizer build finds one read or freed wrongly).
TEST(ParseArena, ReleasedContextsAreDestroyedOnceAndTheRestStay) {
  static std::vector<const void *> destroyed;
  struct Counted : ArenaContext {
    ~Counted() override { destroyed.push_back(this); }
  };
  destroyed.clear();
  std::vector<Counted *> made;
  std::vector<size_t> at;  // the arena's offset before each
  {
    ParseArena arena;
    const ScopedParseArena in_arena(&arena);
    for (int i = 0; i < 100000; ++i) {
      at.push_back(arena.used());
      made.push_back(new Counted());
      arena.own(made.back());
      made.back()->invokingState = static_cast<size_t>(i);
    }
    ASSERT_GT(arena.reserved(), size_t{6} << 20);  // blocks of the largest size among them
    // Two adjacent stretches (one run of bytes), then one past a kept
    // stretch: the contexts, where the run of bytes begins, and how many
    // are destroyed by then.
    struct Release {
      size_t first, end, run_from, destroyed;
    };
    for (const Release &r : {Release{500, 45000, 500, 44500}, Release{45000, 60000, 500, 59500},
                             Release{70000, 95000, 70000, 84500}}) {
      arena.release(r.first, r.end, at[r.run_from], at[r.end]);
      EXPECT_EQ(destroyed.size(), r.destroyed);
    }
    for (size_t i : {size_t{0}, size_t{499}, size_t{60000}, size_t{69999}, size_t{95000}, size_t{99999}})
      EXPECT_EQ(made[i]->invokingState, i);
  }
  ASSERT_EQ(destroyed.size(), made.size());
  std::sort(destroyed.begin(), destroyed.end());
  EXPECT_EQ(std::adjacent_find(destroyed.begin(), destroyed.end()), destroyed.end());
}

// A token says itself where it lives: one made in an arena and deleted
// leaves its room there, one made on the heap goes back to it, and a text
// of its own goes with either (the sanitizer build finds a token freed
// from the wrong place or a text left).
TEST(ParseArena, TokensKnowWhereTheyLive) {
  Utf8InputStream input("abc");
  const TokenOrigin origin{nullptr, &input};
  ParseArena arena;
  for (bool in_an_arena : {true, false}) {
    const ScopedParseArena scope(in_an_arena ? &arena : nullptr);
    const size_t reserved = arena.reserved();
    std::unique_ptr<antlr4::Token> token(new ArenaToken(&origin, 5, 0, 0, 1, 1, 0));
    auto *own = static_cast<ArenaToken *>(token.get());
    EXPECT_EQ(own->in_arena(), in_an_arena);
    EXPECT_EQ(arena.reserved() != reserved, in_an_arena);
    EXPECT_EQ(token->getText(), "ab");
    EXPECT_EQ(token->getInputStream(), &input);
    own->setText("own");
    EXPECT_EQ(token->getText(), "own");
    token.reset();
  }
}

}  // namespace
}  // namespace tarnwick::native
