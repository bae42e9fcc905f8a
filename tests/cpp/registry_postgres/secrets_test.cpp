// Credentials at rest on a shared server: sealed with the configured key,
// never stored readable, and refused without a configured key.
#include <fstream>

#include "postgres_support.h"

namespace registry_test {
namespace {

constexpr const char *kPassword = "hunter2-pass";
constexpr const char *kUserInfo = "alice:s3cret-pw";

datamodel::FeaturePtr redis_source(const std::string &name) {
  auto f = make_feature(name, "VARCHAR", "NORMAL", {}, "SOURCE_REDIS");
  f->params = {};
  f->params.set("uri", datamodel::Expression::LiteralVarchar(std::string("redis://") + kUserInfo + "@cache:6379/0"));
  f->params.set("password", datamodel::Expression::LiteralVarchar(kPassword));
  f->formula = std::string("SOURCE_REDIS(...) WITH (PASSWORD = '") + kPassword + "')";
  return f;
}

TEST_F(PostgresTest, CredentialsNeedAConfiguredKeyAndAreNeverStoredReadable) {
  // A shared server makes no key of its own: refused before any write.
  ::unsetenv(registry::kRegistryKeyFileSetting);
  EXPECT_EQ(code_of([&] { persist({make_feature("sec.q.plain"), redis_source("sec.q.cache")}); }),
            "REGISTRY-KEY-NOT-CONFIGURED");
  EXPECT_EQ(store->session()->scalar("SELECT count(*) FROM features").as_int(), 0);
  EXPECT_NE(message_of([&] { persist({redis_source("sec.q.cache")}); }).find(registry::kRegistryKeyFileSetting),
            std::string::npos);
  store->rollback();

  const std::string key_file = (dir / "registry.key").string();
  std::ofstream(key_file) << std::string(64, 'c') << "\n";
  std::filesystem::permissions(key_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ::setenv(registry::kRegistryKeyFileSetting, key_file.c_str(), 1);
  auto sealed = open_again();
  auto lf = feature_set({redis_source("sec.q.cache")});
  sealed->persist_features(lf);
  sealed->commit();

  // Every column of both rows as text, read as the owner of the tables.
  auto owner = registry::PostgresRegistrySession::connect(pg_setting("TW_TEST_PG_OWNER_DSN"));
  const std::string stored =
      owner->scalar("SELECT string_agg(f::text || c::text, '|') FROM features f JOIN features_computed c USING (id)")
          .as_string();
  EXPECT_NE(stored.find("sec.q.cache"), std::string::npos);
  EXPECT_EQ(stored.find(kPassword), std::string::npos) << stored;
  EXPECT_EQ(stored.find(kUserInfo), std::string::npos) << stored;

  auto back = sealed->get_feature("sec.q.cache");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->param("password")->get_value().as_string(), kPassword);
  EXPECT_EQ(back->param("uri")->get_value().as_string(), std::string("redis://") + kUserInfo + "@cache:6379/0");
  ::unsetenv(registry::kRegistryKeyFileSetting);
}

}  // namespace
}  // namespace registry_test
