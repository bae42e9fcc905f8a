// Credentials at rest: sealed in the file, opened for lookups, masked for
// display, refused as the placeholder, and failing loudly under a wrong key.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "registry_support.h"

namespace registry_test {
namespace {

// Plants known credentials in features and checks where they can be read again: not in the bytes
// on disk, whole in a feature looked up, masked in the rows meant for display. The same constants
// build the features and serve as search strings. The first test closes the store before reading
// the files, then reopens it for the lookups. The second goes through the refusals: a placeholder
// as password, a changed key, no key setting, and a key file with too wide permissions. Both are
// skipped on PostgreSQL.
constexpr const char *kPassword = "hunter2-pass";
constexpr const char *kUserInfo = "alice:s3cret-pw";

// Puts the password in three places, a parameter, the computed properties and the formula, and a
// second credential inside the URI, so that each has to be sealed and masked.
datamodel::FeaturePtr redis_source(const std::string &name, const std::string &password = kPassword) {
  auto f = make_feature(name, "VARCHAR", "NORMAL", {}, "SOURCE_REDIS");
  // Drops the parameter "a" that make_feature sets.
  f->params = {};
  f->params.set("uri", datamodel::Expression::LiteralVarchar(std::string("redis://") + kUserInfo + "@cache:6379/0"));
  f->params.set("username", datamodel::Expression::LiteralVarchar("bob-user"));
  f->params.set("password", datamodel::Expression::LiteralVarchar(password));
  // Here the password sits inside JSON text held as one string, not under a key of its own in the
  // map.
  f->computed_properties = Value(ValueMap{{"config_as_json", Value(std::string("{\"password\": \"") + password + "\"}")}});
  f->formula = "SOURCE_REDIS(...) WITH (PASSWORD = '" + password + "')";
  return f;
}

// A DSN whose password is one of its parameters.
constexpr const char *kQueryPassword = "qs-secret-77";
datamodel::FeaturePtr jdbc_source(const std::string &name) {
  auto f = make_feature(name, "VARCHAR", "NORMAL", {}, "SOURCE_JDBC");
  f->params = {};
  // The password stands between two other parameters, so masking has to stop at the next "&" and
  // keep sslmode.
  f->params.set("dsn", datamodel::Expression::LiteralVarchar(std::string("postgresql://db/prod?user=me&password=") +
                                                              kQueryPassword + "&sslmode=require"));
  f->formula = std::string("SOURCE_JDBC('postgresql://db/prod?user=me&password=") + kQueryPassword + "')";
  return f;
}

// The parameter must exist and hold a string literal.
std::string literal_param(const datamodel::Feature &f, const char *name) {
  return f.param(name)->get_value().as_string();
}

// A file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(RegistryTest, CredentialsAreSealedInTheFileAndOpenedForLookups) {
  if (on_postgres()) GTEST_SKIP() << "a DuckDB file of its own";
  auto plain = make_feature("src.redis.plain");
  plain->description = "a description stored in the clear";
  persist({redis_source("src.redis.cache"), jdbc_source("src.jdbc.db"), plain});
  store.reset();  // closing writes everything into the file
  std::string all_bytes;
  // Scans the whole directory, so files the database may leave beside the registry are searched as
  // well.
  for (const auto &file : std::filesystem::directory_iterator(dir)) {
    if (file.path().extension() == ".key") continue;
    const std::string bytes = file_bytes(file.path());
    // Collected for the positive search below: if the reads came back empty, finding no secret
    // would prove nothing.
    all_bytes += bytes;
    for (const char *secret : {kPassword, kUserInfo, "bob-user", kQueryPassword})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << file.path();
  }
  // What is not a credential can be found in the same bytes.
  EXPECT_NE(all_bytes.find("a description stored in the clear"), std::string::npos);
  // The registry file and its key: owner-only.
  for (const std::string &file : {path, path + ".key"}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    // The mask drops the file type bits and leaves the permissions; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }

  store = registry::open_duckdb_registry(path);
  auto back = store->get_feature("src.redis.cache");
  ASSERT_TRUE(back);
  EXPECT_EQ(literal_param(*back, "password"), kPassword);
  EXPECT_EQ(literal_param(*back, "uri"), std::string("redis://") + kUserInfo + "@cache:6379/0");
  EXPECT_EQ(back->formula, std::nullopt);  // the row's formula is not part of a feature read back

  // Printing all rows as one string lets a single search reach values at any depth.
  const std::string shown = shared::py_repr(store->read_project_rows());
  EXPECT_EQ(shown.find(kPassword), std::string::npos);
  EXPECT_EQ(shown.find(kUserInfo), std::string::npos);
  // Only the user and password part is replaced; host, port and database stay readable.
  EXPECT_NE(shown.find("redis://***REDACTED***@cache:6379/0"), std::string::npos);
  EXPECT_NE(shown.find("WITH (PASSWORD = '***REDACTED***')"), std::string::npos);
  EXPECT_EQ(shown.find(kQueryPassword), std::string::npos);
  EXPECT_NE(shown.find("password=***REDACTED***&sslmode=require"), std::string::npos) << shown;
  // Lookups get the DSN whole.
  EXPECT_NE(literal_param(*store->get_feature("src.jdbc.db"), "dsn").find(kQueryPassword), std::string::npos);
}

TEST_F(RegistryTest, PlaceholderWrongKeyAndMissingKeySetting) {
  if (on_postgres()) GTEST_SKIP() << "a DuckDB file of its own";
  // The mask is what display shows, so storing it as a password would lose the real one. The valid
  // src.redis.ok is refused with it.
  EXPECT_EQ(code_of([&] { persist({make_feature("src.redis.ok"), redis_source("src.redis.bad", "***REDACTED***")}); }),
            "CREDENTIAL-PLACEHOLDER-NOT-ALLOWED");
  store->rollback();
  EXPECT_FALSE(store->is_feature("src.redis.ok"));

  persist({redis_source("src.redis.cache")});
  store.reset();
  // Replaced while the store is closed, so the reopened one meets values sealed under the earlier
  // key. Opening still works; the lookup is what fails.
  std::ofstream(path + ".key", std::ios::trunc) << std::string(64, 'a') << "\n";
  store = registry::open_duckdb_registry(path);
  EXPECT_EQ(code_of([&] { store->get_feature("src.redis.cache"); }), "REGISTRY-DECRYPTION-FAILED");

  // A server database makes no key of its own.
  auto server = std::make_shared<WrappedSession>(store->session());
  // Makes the wrapper report the postgres dialect and an empty default key file, while statements
  // still go to the DuckDB session underneath.
  server->server = true;
  registry::DuckDbRegistryStore on_server(server);
  auto lf = feature_set({redis_source("src.redis.other")});
  EXPECT_EQ(code_of([&] { on_server.persist_features(lf); }), "REGISTRY-KEY-NOT-CONFIGURED");
  // on_server and the store built next share one session, so the failed request has to be ended
  // first.
  on_server.rollback();

  // A key that group or others may read is refused, as ssh refuses one.
  const std::string key_file = (dir / "configured.key").string();
  std::ofstream(key_file) << std::string(64, 'b') << "\n";
  std::filesystem::permissions(key_file, std::filesystem::perms(0640));
  ::setenv(registry::kRegistryKeyFileSetting, key_file.c_str(), 1);
  registry::DuckDbRegistryStore configured(server);
  auto lf2 = feature_set({redis_source("src.redis.other")});
  EXPECT_EQ(code_of([&] { configured.persist_features(lf2); }), "REGISTRY-KEY-FILE-TOO-OPEN");
  configured.rollback();
  // The same request is refused again, this time to see that the message gives the file's mode.
  const std::string refusal = message_of([&] { configured.persist_features(lf2); });
  EXPECT_NE(refusal.find("0640"), std::string::npos) << refusal;
  configured.rollback();
  std::filesystem::permissions(key_file, std::filesystem::perms(0600));
  // Same store, same features, same key: only the mode has changed since the refusal, so the
  // permissions are looked at again for each attempt.
  configured.persist_features(lf2);
  configured.commit();
  // Read through the configured store, because this value was sealed with the configured key and
  // not with the one beside the registry file.
  EXPECT_EQ(literal_param(*configured.get_feature("src.redis.other"), "password"), kPassword);
  ::unsetenv(registry::kRegistryKeyFileSetting);
}

}  // namespace
}  // namespace registry_test
