// The table of registered names and parameter orders against what the
// handlers register, and the redaction of credential slots.
#include <map>
#include <set>

#include "case_table.h"
#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "shared/json_writer.h"
#include "shared/redaction.h"

namespace tarnwick::parser::testing {
namespace {

// One text per construct; with the generated aggregate and window calls
// below, every name of the table is registered at least once.
const char *const kCorpus[] = {
    "ALL(a)", "ANY(a)", "NONE(a)", "LEAST(a, b)", "GREATEST(a)", "COALESCE(a)", "FLATTEN(a)", "MERGE(a)",
    "ARRAY_MERGE(a)", "ARRAY_MERGE(a JOIN ON k)", "ARRAY_CONCAT(a)", "ZIP(a AS x)", "CONCAT(a)",
    "CONCAT_WS(s, a)", "POSITION(a IN b)", "CAST(a AS INT)", "TRY_CAST(a AS INT)", "UNSAFE_CAST(a AS INT)",
    "a::INT", "NULL(INT)", "INPUT(INT)", "SOURCE_REDIS('u')", "SOURCE_REDIS('u' WITH (TIMEOUT = 1))",
    "SOURCE_JDBC('u' WITH (TIMEOUT = 1))", "SOURCE_HTTP('u' WITH (PATH = 'p'))", "EXTERNAL_REDIS(KEY k FROM s)",
    "EXTERNAL_HTTP(FROM s WITH (TIMEOUT = 1))", "EXTERNAL_SQL('q' AS INT)", "EXTERNAL_VIEW('q' AS INT)",
    "EXTERNAL_SQL_QUERY('q')", "EXTERNAL_VIEW_QUERY('q')", "EXTERNAL_SQL_EXTRACT(c FROM s AS INT)",
    "EXTERNAL_VIEW_EXTRACT(c FROM s AS INT)", "INLINE_COLUMNS(c INT FROM JSON([]))",
    "TRANSFORM(a USING (SELECT x))", "a.TRANSFORM(SELECT x)", "EXTRACT(DAY FROM d)", "a[x]", "a[1]", "a[1, 2]",
    "a[1:2]", "INDEX_UNIQUE(a BY k)", "INDEX_MULTI(a BY k)", "PREPARED_STATEMENT(F USING INPUT A)",
    "PREPARED_STATEMENT(F USING INPUT A WITH (LOGGING_LEVEL = 1))", "MACRO(G USING INPUT A)",
    "VARIANT(G REPLACING FEATURE A WITH X)", "RELATED(f VIA k)", "CARRY(a INTO r)", "EXTEND(r WITH f)",
};

std::vector<std::string> corpus() {
  std::vector<std::string> texts(std::begin(kCorpus), std::end(kCorpus));
  for (const AggregateKeyword &k : aggregate_keywords())
    texts.push_back(std::string(k.keyword) + (aggregate_argument_range(k.family).min == 2 ? "(a, b)" : "(a)"));
  // Each window keyword with the fewest arguments it takes.
  auto window_call = [](std::string_view k) {
    const auto range = window_argument_range(k);
    const size_t count = range ? range->min : 1;
    std::string args;
    for (size_t i = 0; i < count; ++i) args += (i ? ", " : "") + std::string(1, static_cast<char>('a' + i));
    return std::string(k) + "(" + args + ") OVER ( )";
  };
  for (std::string_view k : grammar_aggregate_keywords()) texts.push_back(window_call(k));
  for (std::string_view k : window_only_keywords()) texts.push_back(window_call(k));
  return texts;
}

TEST(CallContract, EveryRegisteredCallMatchesTheTable) {
  std::set<std::string> seen;
  for (const std::string &text : corpus()) {
    Walked w = walk_text("SELECT " + text);
    const Value features = w.store->get_values(AntlrSetValueEnum::REGISTER_FEATURE);
    ASSERT_TRUE(features.is_map()) << text;
    for (const auto &[key, list] : features.as_map())
      for (const Value &e : list.as_list()) {
        const std::string function = e.as_map().find("function")->as_string();
        const CallSignature *s = find_call_signature(function);
        ASSERT_NE(s, nullptr) << text << ": " << function;
        seen.insert(function);
        const size_t given = e.as_map().find("params")->as_list().size();
        size_t required = s->params.size();
        while (required > 0 && s->params[required - 1].optional) --required;
        EXPECT_TRUE(given == required || given == s->params.size()) << text << ": " << given << " params";
        const Value *form = e.as_map().find("stylistic_form");
        const std::string expected = s->stylistic_form ? std::string(shared::enum_name(*s->stylistic_form)) : "";
        const std::string actual = form ? form->as_string() : "";
        // The chained TRANSFORM is the one chained operator.
        if (text != "a.TRANSFORM(SELECT x)") {
          EXPECT_EQ(actual, expected) << text;
        }
      }
  }
  for (const CallSignature &s : call_signatures()) EXPECT_TRUE(seen.count(s.name)) << s.name << " never registered";
}

TEST(CallContract, NamesAreUniqueAndWindowCallsHaveTenPositions) {
  std::set<std::string> names;
  for (const CallSignature &s : call_signatures()) {
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    if (s.name.rfind("WF_", 0) == 0) {
      EXPECT_EQ(s.params.size(), 10u) << s.name;
    }
  }
  EXPECT_EQ(names.size(), 110u);
}

// The value store's entries as the features of a CREATE record carry them.
Value features_record(const Walked &w) {
  ValueList features;
  for (auto key : {AntlrSetValueEnum::REGISTER_TOKEN, AntlrSetValueEnum::REGISTER_FEATURE}) {
    const Value entries = w.store->get_values(key);
    if (!entries.is_map()) continue;
    for (const auto &[hash, list] : entries.as_map())
      for (const Value &e : list.as_list()) {
        shared::ValueMap f = e.as_map();
        f.set("feature_name", Value(hash));
        features.push_back(Value(std::move(f)));
      }
  }
  return Value::list({Value(shared::ValueMap{{"action_type", Value("CREATE_FEATURES")},
                                             {"features", Value(std::move(features))},
                                             {"query_num", Value(0)}})});
}

TEST(SecretRedaction, CredentialsAreCarriedButRedactedForOutput) {
  Walked w = walk_text(
      "SELECT SOURCE_REDIS('redis://h' WITH (USERNAME = 'me', PASSWORD = 'hun' || 'ter2', TIMEOUT = 5)), "
      "SOURCE_HTTP('http://h' WITH (HEADERS = ROW('Bearer xyz' AS auth)))");
  const Value actions = features_record(w);
  const std::string carried = shared::to_json(actions);
  for (const char *secret : {"\"me\"", "\"hun\"", "\"ter2\"", "Bearer xyz"})
    EXPECT_NE(carried.find(secret), std::string::npos) << secret;

  for (const Value &out : {redact_call_secrets(actions), redact_call_secrets(w.store->values())}) {
    const std::string shown = shared::to_json(out);
    for (const char *secret : {"\"me\"", "\"hun\"", "\"ter2\"", "Bearer xyz"})
      EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in " << shown;
    // What is not a credential stays readable.
    for (const char *kept : {"redis://h", "http://h", "\"5\"", "SOURCE_REDIS"})
      EXPECT_NE(shown.find(kept), std::string::npos) << kept;
    EXPECT_NE(shown.find(kRedactedSecret), std::string::npos);
  }
  // The input is not changed.
  EXPECT_EQ(shared::to_json(actions), carried);
}

TEST(SecretRedaction, ConnectionTextsLoseOnlyTheirUserInfo) {
  Walked w = walk_text(
      "SELECT SOURCE_REDIS('redis://ann:pw9@cache:6379/0'), SOURCE_JDBC('jdbc://' || 'bo:x1@db/y'), "
      "SOURCE_HTTP('https://api.example/v1?k=1')");
  for (const Value &out : {redact_call_secrets(features_record(w)), redact_call_secrets(w.store->values())}) {
    const std::string shown = shared::to_json(out);
    for (const char *secret : {"ann:pw9", "bo:x1"}) EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
    for (const char *kept : {"redis://***REDACTED***@cache:6379/0", "https://api.example/v1?k=1"})
      EXPECT_NE(shown.find(kept), std::string::npos) << kept << " in " << shown;
  }

  struct Case {
    const char *text;
    std::vector<std::string> credentials;
    const char *masked;
  } cases[] = {
      {"redis://u:p@h:1/0", {"u:p"}, "redis://***REDACTED***@h:1/0"},
      {"redis://h:1/0", {}, "redis://h:1/0"},
      {"see http://a.b/c@d", {}, "see http://a.b/c@d"},  // "@" after the path is no user-info
      {"x://a@b y://c:d@e", {"a", "c:d"}, "x://***REDACTED***@b y://***REDACTED***@e"},
      {"://@", {}, "://@"},
      // Secret parameters: after "?", "&" or ";", any case, "-" and "_" ignored.
      {"postgresql://h/db?user=me&password=S1&ssl=1", {"S1"}, "postgresql://h/db?user=me&password=***REDACTED***&ssl=1"},
      {"pg://h/db?PWD=a%26b#frag", {"a%26b"}, "pg://h/db?PWD=***REDACTED***#frag"},
      {"jdbc:sqlserver://h:1433;user=sa;Password=x y", {"x"}, "jdbc:sqlserver://h:1433;user=sa;Password=***REDACTED*** y"},
      {"https://api/v1?api-key=K&access_token=T&sslpassword=P&X-Amz-Signature=G&secret=Z&page=2",
       {"K", "T", "P", "G", "Z"},
       "https://api/v1?api-key=***REDACTED***&access_token=***REDACTED***&sslpassword=***REDACTED***"
       "&X-Amz-Signature=***REDACTED***&secret=***REDACTED***&page=2"},
      {"u://me:pw@h/?token=t", {"me:pw", "t"}, "u://***REDACTED***@h/?token=***REDACTED***"},
      // Not secrets: other names, an empty value, a text without "://".
      {"https://h/p?user=me&passport=no&password=", {}, "https://h/p?user=me&passport=no&password="},
      {"host=h password=x", {}, "host=h password=x"},
      {"'s3://b/k?token=t' AND x = 1", {"t"}, "'s3://b/k?token=***REDACTED***' AND x = 1"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shared::connection_credentials(c.text), c.credentials) << c.text;
    EXPECT_EQ(shared::mask_connection_credentials(c.text), c.masked) << c.text;
  }
}

// Slot values found again in texts derived from a definition: whole quoted
// values only, in the escapes of SQL and JSON, once or twice.
TEST(SecretRedaction, SlotValuesAreMaskedWhereTheyStandQuoted) {
  const std::vector<std::string> values = {"it's \"x\"", "bob"};
  struct Case {
    const char *text, *masked;
  } cases[] = {
      {"PASSWORD = 'it''s \"x\"'", "PASSWORD = '***REDACTED***'"},
      {R"({"password":"it's \"x\"","username":"bob"})", R"({"password":"***REDACTED***","username":"***REDACTED***"})"},
      {R"("p": "{\"value\":\"bob\"}")", R"("p": "{\"value\":\"***REDACTED***\"}")"},
      // Not a whole value: kept.
      {"'bobby' bob \"bob-x\" function", "'bobby' bob \"bob-x\" function"},
      {"'redis://ann:pw@h'", "'redis://***REDACTED***@h'"},
  };
  for (const auto &c : cases) EXPECT_EQ(shared::mask_credentials(c.text, values), c.masked) << c.text;

  const Value tree = Value::map({{"bob", Value::list({"bob", "x 'bob'", Value::map({{"k", "redis://a:b@h"}})})}});
  EXPECT_EQ(shared::to_json(shared::mask_credentials_in_value(tree, values)),
            shared::to_json(Value::map({{"bob", Value::list({"***REDACTED***", "x '***REDACTED***'",
                                                              Value::map({{"k", "redis://***REDACTED***@h"}})})}})));
  EXPECT_EQ(shared::to_json(tree), shared::to_json(Value::map({{"bob", Value::list({"bob", "x 'bob'",
                                                                  Value::map({{"k", "redis://a:b@h"}})})}})));
}

TEST(SecretRedaction, NothingToRedactGivesTheValueBack) {
  Walked w = walk_text("SELECT SOURCE_JDBC('u' WITH (TIMEOUT = 5))");
  EXPECT_EQ(shared::to_json(redact_call_secrets(w.store->values())), shared::to_json(w.store->values()));
}

TEST(SecretRedaction, NodesInsideCredentialPropertiesAreKnown) {
  Walked w = walk_text(
      "SELECT SOURCE_REDIS('u' WITH (PASSWORD = 'x' || 'y', TIMEOUT = 5)), SOURCE_HTTP('h' WITH (HEADERS = 'z'))");
  std::map<std::string, bool> secret;  // leaf text -> inside a credential
  std::vector<Value> stack{w.tree->root()};
  while (!stack.empty()) {
    Value v = stack.back();
    stack.pop_back();
    const WalkNode *n = walk_node(v);
    if (!n) continue;
    if (n->node_kind() == TreeNodeView::Kind::Terminal) secret[n->getText()] = is_inside_secret_property(v);
    for (const Value &c : n->children()) stack.push_back(c);
  }
  for (const char *text : {"'x'", "'y'", "'z'"}) EXPECT_TRUE(secret[text]) << text;
  for (const char *text : {"'u'", "'h'", "5", "PASSWORD", "SOURCE_REDIS"}) EXPECT_FALSE(secret[text]) << text;
}

}  // namespace
}  // namespace tarnwick::parser::testing
