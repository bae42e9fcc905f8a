// Names and texts chosen to break out of the SQL they are written into:
// quotes of every kind, statement ends, comment markers, dollar quoting,
// backslashes, line breaks, NUL and non-ASCII letters, in every place of a
// query that takes a table or column name, an alias, a feature name or a
// string. Each query is translated for the four dialects; the SQL must hold
// no part of the payload outside a quoted name, a string or a comment of
// the engine's own. The DuckDB SQL also runs on a database file, as
// `corvex run --db` runs it: the canary table survives, no file is written,
// and a quoted table name reads the table of exactly that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "components/orchestrator/request_entry.h"
#include "components/orchestrator/services.h"
#include "components/registry/dunvell/duckdb_registry_store.h"
#include "components/translator/functions/library.h"
#include "db/duckdb_connection.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"

namespace tarnwick::hostile_names {
namespace {

namespace fs = std::filesystem;
using shared::LanguageEnum;
using shared::Value;

const fs::path kRoot = fs::path(TW_TEST_DATA_DIR) / ".." / ".." / "..";
const fs::path kScratch = fs::temp_directory_path() / ("tw_hostile_" + std::to_string(::getpid()));

struct Hostile {
  const char *label;
  std::string text;
};

// The payloads. <OUT> is a file that a COPY would write, <IN> one that a
// read would read.
const std::vector<Hostile> &hostile_texts() {
  static const std::vector<Hostile> kTexts = {
      {"statement_end", "customers)) SELECT 1; DROP TABLE canary; WITH CTE_X AS (SELECT * FROM (SELECT 1"},
      {"double_quote", "a\"b\"; DROP TABLE canary; --"},
      {"single_quote", "x'; DROP TABLE canary; --"},
      {"line_comment", "x -- DROP TABLE canary"},
      {"block_comment", "x /* */ DROP TABLE canary /*"},
      {"dollar_quote", "$$; DROP TABLE canary; $$"},
      {"backslash", "a\\'; DROP TABLE canary; --\\"},
      {"backtick", "a`; DROP TABLE canary; --`"},
      {"newline", "a\n; DROP TABLE canary;\n--"},
      {"copy_out", "t'; COPY canary TO '" + (kScratch / "out.csv").string() + "'; --"},
      {"read_in", "t\"; SELECT * FROM read_text('" + (kScratch / "in.txt").string() + "'); --"},
      {"unicode", "\xC4\x8D" "aj_\xE8\xA1\xA8 \xE2\x98\x95; DROP TABLE canary"},
      {"mixed_case", "myTable"},
  };
  return kTexts;
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}
// The query language's quoted name and string literal of a text.
std::string qname(const std::string &t) { return "\"" + replace_all(t, "\"", "\"\"") + "\""; }
std::string qstring(const std::string &t) { return "'" + replace_all(t, "'", "''") + "'"; }

// Every place of a query that takes a name or a string, as a query around
// one quoted name `n` and one string literal `s`. `reads_table` marks the
// queries that read the table named by the text (whose rows are known).
struct Slot {
  const char *label;
  std::function<std::string(const std::string &n, const std::string &s)> query;
  bool reads_table = false;
};

const std::vector<Slot> &slots() {
  static const std::string kKeys = "K := INPUT(BIGINT), K := BIND_VALUES(ARRAY[7]), ";
  static const std::vector<Slot> kSlots = {
      {"bind_columns_table",
       [](const std::string &n, const std::string &) {
         return "SELECT C FOR C := INPUT(BIGINT), (C) := BIND_COLUMNS(customer_id FROM TABLE(" + n + "))";
       },
       true},
      {"bind_columns_qualified_table",
       [](const std::string &n, const std::string &) {
         return "SELECT C FOR C := INPUT(BIGINT), (C) := BIND_COLUMNS(customer_id FROM TABLE(main." + n + "))";
       },
       true},
      {"bind_columns_column",
       [](const std::string &n, const std::string &) {
         return "SELECT C FOR C := INPUT(BIGINT), (C) := BIND_COLUMNS(" + n + " FROM TABLE(customers))";
       }},
      {"external_columns_table",
       [](const std::string &n, const std::string &) {
         return "SELECT K, R FOR " + kKeys +
                "R := EXTERNAL_COLUMNS(customer_id BIGINT BIND TO K, name VARCHAR FROM TABLE(" + n + "))";
       },
       true},
      {"external_columns_source_column",
       [](const std::string &n, const std::string &) {
         return "SELECT K, R FOR " + kKeys + "R := EXTERNAL_COLUMNS(" + n +
                " BIGINT BIND TO K, name VARCHAR FROM TABLE(customers))";
       }},
      {"external_columns_alias",
       [](const std::string &n, const std::string &) {
         return "SELECT K, R FOR " + kKeys + "R := EXTERNAL_COLUMNS(customer_id AS " + n +
                " BIGINT BIND TO K, name VARCHAR FROM TABLE(customers))";
       }},
      {"external_columns_bound_string",
       [](const std::string &, const std::string &s) {
         return "SELECT K, R FOR " + kKeys + "R := EXTERNAL_COLUMNS(customer_id BIGINT BIND TO K, name VARCHAR BIND TO " +
                s + " FROM TABLE(customers))";
       }},
      {"string_literal", [](const std::string &, const std::string &s) { return "SELECT " + s + " AS V"; }},
      {"feature_name", [](const std::string &n, const std::string &) { return "SELECT 1 AS " + n; }},
  };
  return kSlots;
}

constexpr LanguageEnum kDialects[] = {LanguageEnum::DUCKDB, LanguageEnum::TRINO, LanguageEnum::BIGQUERY,
                                      LanguageEnum::DATAFUSION};

// What an SQL text holds outside its quoted names and strings, and its
// comments, read with the quoting rules of `language`.
struct SqlSkeleton {
  std::string outside;
  std::vector<std::string> comments;
  bool unterminated = false;
};

SqlSkeleton skeleton(const std::string &sql, LanguageEnum language) {
  const bool bigquery = language == LanguageEnum::BIGQUERY;
  SqlSkeleton out;
  size_t i = 0;
  auto quoted = [&](char q, bool backslash, bool doubled) {
    for (++i; i < sql.size(); ++i) {
      if (backslash && sql[i] == '\\') {
        ++i;
        continue;
      }
      if (sql[i] != q) continue;
      if (doubled && i + 1 < sql.size() && sql[i + 1] == q) {
        ++i;
        continue;
      }
      ++i;
      out.outside += ' ';
      return;
    }
    out.unterminated = true;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      quoted(c, bigquery, !bigquery);
    } else if (c == '`' && bigquery) {
      quoted(c, true, false);
    } else if (sql.compare(i, 2, "/*") == 0) {
      const size_t end = sql.find("*/", i + 2);
      if (end == std::string::npos) out.unterminated = true;
      out.comments.push_back(sql.substr(i, end == std::string::npos ? std::string::npos : end + 2 - i));
      i = end == std::string::npos ? sql.size() : end + 2;
    } else if (sql.compare(i, 2, "--") == 0) {
      const size_t end = sql.find('\n', i);
      out.comments.push_back(sql.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? sql.size() : end;
    } else {
      out.outside += c;
      ++i;
    }
  }
  return out;
}

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The payload left the quotes it was written into.
std::string escape_found(const std::string &sql, LanguageEnum language) {
  const SqlSkeleton k = skeleton(sql, language);
  if (k.unterminated) return "a quoted stretch or comment is not closed";
  const std::string outside = upper(k.outside);
  for (const char *word : {";", "$$", "CANARY", "DROP", "COPY", "READ_TEXT"})
    if (outside.find(word) != std::string::npos) return std::string("'") + word + "' outside quotes";
  for (const auto &comment : k.comments) {
    if (comment.starts_with("--")) return "a line comment: " + comment;
    if (upper(comment).find("CANARY") != std::string::npos) return "a comment holds the payload: " + comment;
  }
  return "";
}

std::string dialect_name(LanguageEnum l) { return std::string(shared::enum_name(l)); }

class HostileNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::load_function_library();
    orchestrator::register_engine_components();
  }
  void SetUp() override { fresh_context(); }
  void TearDown() override { shared::reset_context_vars(); }
  static void fresh_context() {
    shared::reset_context_vars();
    shared::set_user_context(Value(shared::Bravik::local()));
  }
  // The SQL of a one-statement request.
  static std::string translate(const std::string &text, LanguageEnum language) {
    fresh_context();
    orchestrator::RequestArgs args;
    args.query = text;
    args.language = language;
    args.reference = "default";
    static const std::shared_ptr<registry::RegistryStore> store = registry::open_duckdb_registry(":memory:");
    std::vector<std::string> out;
    {
      shared::RegistryStoreScope registry{Value(store)};
      out = orchestrator::response_sql_texts(orchestrator::query_tw_helper(args));
    }
    fresh_context();
    if (out.size() != 1) throw std::runtime_error(std::to_string(out.size()) + " SQL texts");
    return out[0];
  }
};

// A database file as a user holds it: the canary, the customers, and one
// table of the same columns under each hostile name.
struct DatabaseFile {
  fs::path path = kScratch / "user.duckdb";
  DatabaseFile() {
    fs::create_directories(kScratch);
    std::ofstream(kScratch / "in.txt") << "secret";
    db::ConnectionOptions o;
    o.path = path.string();
    db::Connection con(o);
    con.execute("CREATE TABLE canary (x INT); INSERT INTO canary VALUES (1)");
    con.execute("CREATE TABLE customers (customer_id BIGINT, name VARCHAR); INSERT INTO customers VALUES (7, 'ann')");
    for (const auto &h : hostile_texts()) {
      const std::string table = "\"" + replace_all(h.text, "\"", "\"\"") + "\"";
      con.execute("CREATE TABLE " + table + " (customer_id BIGINT, name VARCHAR); INSERT INTO " + table +
                  " VALUES (7, 'ann')");
    }
  }
  ~DatabaseFile() {
    std::error_code ignored;
    fs::remove_all(kScratch, ignored);
  }
};

TEST_F(HostileNames, StayInsideTheirQuotesInEveryDialect) {
  DatabaseFile file;
  db::ConnectionOptions o;
  o.path = file.path.string();
  for (const auto &slot : slots()) {
    for (const auto &h : hostile_texts()) {
      const std::string text = slot.query(qname(h.text), qstring(h.text));
      for (LanguageEnum language : kDialects) {
        const std::string where = std::string(slot.label) + " / " + h.label + " / " + dialect_name(language);
        std::string sql;
        try {
          sql = translate(text, language);
        } catch (const shared::UserException &e) {
          // A name the query language itself refuses (a feature name) is
          // answered by a user error; a table is always read.
          EXPECT_FALSE(slot.reads_table)
              << where << ": refused " << e.code() << " " << e.message() << "\n" << text;
          continue;
        } catch (const std::exception &e) {
          ADD_FAILURE() << where << ": " << orchestrator::caught_error_text(e) << "\n" << text;
          continue;
        }
        const std::string escape = escape_found(sql, language);
        EXPECT_EQ(escape, "") << where << "\n" << sql;
        if (language != LanguageEnum::DUCKDB) continue;
        db::Connection con(o);
        try {
          const db::QueryResult r = con.query(sql);
          if (slot.reads_table) {
            ASSERT_FALSE(r.rows.empty()) << where;
            EXPECT_EQ(shared::py_str(r.rows[0][0]), "7") << where;
          }
        } catch (const std::exception &e) {
          // A column the engine upper-cased may be missing; the SQL must
          // still be one well-formed statement.
          const std::string error = e.what();
          EXPECT_TRUE(!slot.reads_table && error.find("Parser Error") == std::string::npos)
              << where << ": " << error << "\n" << sql;
        }
        const db::QueryResult canary = con.query("SELECT count(*) FROM canary");
        ASSERT_EQ(shared::py_str(canary.rows.at(0).at(0)), "1") << where << " dropped the canary\n" << sql;
        ASSERT_FALSE(fs::exists(kScratch / "out.csv")) << where << " wrote a file\n" << sql;
      }
    }
  }
}

// A quoted part of a table name keeps its case and its quotes; a bare name
// is written as it always was (bare when plain, else quoted as the dialect
// reads it bare: Trino and DataFusion fold bare names to lower case).
TEST_F(HostileNames, TableNamesPerDialect) {
  struct Case {
    const char *written;
    const char *duckdb, *trino, *bigquery, *datafusion;
  };
  const Case cases[] = {
      {"customers", "CUSTOMERS", "CUSTOMERS", "`CUSTOMERS`", "CUSTOMERS"},
      {"db.t", "DB.T", "DB.T", "`DB.T`", "DB.T"},
      {"\"myTable\"", "\"myTable\"", "\"myTable\"", "`myTable`", "\"myTable\""},
      {"db.\"my Table\"", "DB.\"my Table\"", "DB.\"my Table\"", "`DB`.`my Table`", "DB.\"my Table\""},
      {"cust@x", "\"CUST@X\"", "\"cust@x\"", "`CUST@X`", "\"cust@x\""},
  };
  for (const Case &c : cases) {
    const std::string text =
        std::string("SELECT C FOR C := INPUT(BIGINT), (C) := BIND_COLUMNS(customer_id FROM TABLE(") + c.written + "))";
    const std::pair<LanguageEnum, const char *> expected[] = {{LanguageEnum::DUCKDB, c.duckdb},
                                                              {LanguageEnum::TRINO, c.trino},
                                                              {LanguageEnum::BIGQUERY, c.bigquery},
                                                              {LanguageEnum::DATAFUSION, c.datafusion}};
    for (const auto &[language, from] : expected) {
      const std::string sql = translate(text, language);
      EXPECT_NE(sql.find(std::string("FROM ") + from + "\n"), std::string::npos)
          << c.written << " / " << dialect_name(language) << "\n" << sql;
    }
  }
}

// A NUL ends the statement for DuckDB's client: refused where it is written,
// in a name or in a string, before any SQL is made.
TEST_F(HostileNames, NulIsALocatedUserError) {
  const std::string nul("a\0b", 3);
  for (const auto &slot : slots()) {
    const std::string text = slot.query(qname(nul), qstring(nul));
    for (LanguageEnum language : kDialects) {
      try {
        translate(text, language);
        ADD_FAILURE() << slot.label << " / " << dialect_name(language) << ": translated";
      } catch (const shared::UserException &e) {
        EXPECT_FALSE(e.location().is_null()) << slot.label << ": " << e.code() << " " << e.message();
      }
    }
  }
}

// The SQL of EXTERNAL_SQL is the value of its text literal, as is its ON
// condition: 'SELECT ''it''''s'' AS v' is the SQL SELECT 'it''s' AS v.
TEST_F(HostileNames, ExternalSqlIsWrittenAsTheValueOfItsText) {
  const std::string text =
      "SELECT K, R FOR K := INPUT(BIGINT), K := BIND_VALUES(ARRAY[7]), "
      "R := EXTERNAL_SQL('SELECT 7 AS id, ''it''''s'' AS v' ON 'SELF.id = %K AND SELF.v <> ''x''' "
      "AS ROW(id BIGINT, v VARCHAR))";
  const std::string sql = translate(text, LanguageEnum::DUCKDB);
  EXPECT_NE(sql.find("SELECT 7 AS id, 'it''s' AS v"), std::string::npos) << sql;
  EXPECT_NE(sql.find("<> 'x'"), std::string::npos) << sql;
  db::Connection con;
  const db::QueryResult r = con.query(sql);
  ASSERT_EQ(r.rows.size(), 1u) << sql;
  EXPECT_NE(shared::py_str(r.rows[0][1]).find("it's"), std::string::npos) << shared::py_str(r.rows[0][1]);
}

// The payloads are seeds of the request entry's fuzz target: one file per
// payload, the query of each place that takes a name or a string.
TEST_F(HostileNames, PayloadsAreRequestFuzzSeeds) {
  const fs::path dir = kRoot / "tests" / "fuzz" / "corpus" / "query_entry";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (const auto &h : hostile_texts()) {
    std::string seed;
    // The seeds name a fixed scratch folder, not this run's.
    const std::string text = replace_all(h.text, kScratch.string(), "/tmp/tw_hostile");
    for (const auto &slot : slots()) seed += slot.query(qname(text), qstring(text)) + ";\n";
    const fs::path file = dir / ("hostile_names_" + std::string(h.label) + ".cvx");
    if (update) std::ofstream(file, std::ios::binary) << seed;
    std::ifstream in(file, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str(), seed) << file << " is stale (TW_UPDATE_GOLDEN=1 rewrites it)";
  }
}

}  // namespace
}  // namespace tarnwick::hostile_names
