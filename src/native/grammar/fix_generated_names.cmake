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
# of them (see below).
#
# Each parser rule leaves through the runtime's `finally`, which holds the
# exit action in a std::function; the parser's source gets a guard of its
# own, found first by the rules' unqualified calls, that holds the lambda
# itself.
file(READ ${FILE} text)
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
# The recognizers' grammar tables are read once per process, and checking
# them (the runtime's ATN verification) is a third of that reading: a
# whole-process start pays it on every command. The tables come from the
# tool unchanged, so the optimised build reads them unchecked; the test
# builds, without NDEBUG, still check them on every run.
string(REPLACE "  atn::ATNDeserializer deserializer;\n" [=[
#ifdef NDEBUG
  atn::ATNDeserializationOptions deserialization_options;
  deserialization_options.setVerifyATN(false);
  atn::ATNDeserializer deserializer(deserialization_options);
#else
  atn::ATNDeserializer deserializer;
#endif
]=] text "${text}")
string(REPLACE "\"NULL_\"" "\"NULL\"" text "${text}")
string(REPLACE "\"'?'\"" "\"'\\\\u003F'\"" text "${text}")
file(WRITE ${FILE} "${text}")
