// DuckDB wrapper: value mapping, errors and the locked-down connection.
#include "db/duckdb_connection.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using tarnwick::db::Connection;
using tarnwick::db::ConnectionOptions;
using tarnwick::db::DatabaseError;
using namespace tarnwick::shared;

namespace {

// Puts the expression after "SELECT ", so callers may add their own FROM: "x FROM t" runs as
// SELECT x FROM t. The query must yield exactly one row and one column. The size checks are
// EXPECT, since gtest's ASSERT cannot be used in a function that returns a value, so execution
// goes on to the indexing after a failed check.
Value single(Connection &con, const std::string &expr) {
  auto r = con.query("SELECT " + expr);
  EXPECT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].size(), 1u);
  return r.rows[0][0];
}

// One row of the mapping table: sql is an expression for single(), not a whole statement, and also
// labels a failure.
struct Case {
  const char *sql;
  Value expected;
};

TEST(DuckDbConnection, MapsScalarValues) {
  Connection con;
  // Integers that fit 64 bits are expected as plain integers whatever their SQL width, so
  // -5::HUGEINT equals Value(-5), while larger ones become BigInt text. Decimals stay Decimal even
  // at scale 0. Times count microseconds: 01:00:00.5 is 3600 * 1000000 + 500000 = 3600500000, and
  // 2 ms is 2000. Dates count days from 1970-01-01, so the day before is -1. The blob with a zero
  // byte needs its explicit length 3, because a plain C string would end at that byte.
  const Case cases[] = {
      {"NULL", Value()},
      {"true", Value(true)},
      {"42::TINYINT", Value(42)},
      {"-7::SMALLINT", Value(-7)},
      {"2147483647::INTEGER", Value(2147483647)},
      {"9223372036854775807::BIGINT", Value(int64_t{9223372036854775807})},
      {"18446744073709551615::UBIGINT", Value(BigInt{"18446744073709551615"})},
      {"170141183460469231731687303715884105727::HUGEINT", Value(BigInt{"170141183460469231731687303715884105727"})},
      {"-5::HUGEINT", Value(-5)},
      {"1.5::DOUBLE", Value(1.5)},
      {"0.25::FLOAT", Value(0.25)},
      {"'héllo'", Value("héllo")},
      {"'a\\x00b'::BLOB", Value(Bytes{std::string("a\0b", 3)})},
      {"'\\xAA'::BLOB", Value(Bytes{"\xAA"})},
      // Bit strings as their 0s and 1s, padding skipped, across a byte.
      {"'10101'::BIT", Value("10101")},
      {"'0000000011'::BIT", Value("0000000011")},
      {"'10000000'::BIT", Value("10000000")},
      {"12.345::DECIMAL(10,3)", Value(Decimal{"12.345"})},
      {"-0.05::DECIMAL(4,2)", Value(Decimal{"-0.05"})},
      {"123456789012345678901234.5::DECIMAL(38,1)", Value(Decimal{"123456789012345678901234.5"})},
      {"7::DECIMAL(3,0)", Value(Decimal{"7"})},
      {"DATE '1970-01-02'", Value(Date{1})},
      {"DATE '1969-12-31'", Value(Date{-1})},
      {"TIME '01:00:00.5'", Value(Time{3600500000})},
      {"TIMESTAMP '1970-01-01 00:00:01'", Value(Timestamp{1000000, false})},
      {"TIMESTAMP_MS '1970-01-01 00:00:00.002'", Value(Timestamp{2000, false})},
      {"INTERVAL 1 MONTH + INTERVAL 2 DAY + INTERVAL 3 SECOND", Value(Interval{1, 2, 3000000})},
      {"'enum_b'::ENUM('enum_a', 'enum_b')", Value("enum_b")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    Value got = single(con, c.sql);
    // The kind is compared on its own, so a value mapped to the wrong kind fails here whatever ==
    // makes of differing kinds.
    EXPECT_EQ(got.kind(), c.expected.kind());
    EXPECT_TRUE(got == c.expected);
  }
}

TEST(DuckDbConnection, MapsUuidAndTimeZones) {
  Connection con;
  // Fixes the session's time zone, so the test does not take it from the machine it runs on.
  con.execute("SET TimeZone = 'UTC'");
  Value u = single(con, "'550e8400-e29b-41d4-a716-446655440000'::UUID");
  EXPECT_EQ(u.get<Uuid>().str(), "550e8400-e29b-41d4-a716-446655440000");
  // The upper half is all zeros and only the last digit is set, so dropped leading zeros or
  // swapped halves would show.
  Value low = single(con, "'00000000-0000-0000-0000-000000000001'::UUID");
  EXPECT_EQ(low.get<Uuid>().str(), "00000000-0000-0000-0000-000000000001");
  // Ten seconds after the epoch is 10000000 microseconds. The flag is true for a type with a time
  // zone, where the plain TIMESTAMP cases expect false.
  Value tz = single(con, "TIMESTAMPTZ '1970-01-01 00:00:10+00'");
  EXPECT_EQ(tz.get<Timestamp>(), (Timestamp{10000000, true}));
}

TEST(DuckDbConnection, MapsNestedValues) {
  Connection con;
  // A null element keeps its place in the list, so the 3 stays at index 2.
  Value list = single(con, "[1, NULL, 3]");
  ASSERT_TRUE(list.is_list());
  EXPECT_TRUE(list == Value(ValueList{1, Value(), 3}));

  // The fields are given as b, then a, so a mapping that sorted its keys would fail the order
  // check below. Field a also covers an empty list nested beside a filled one.
  Value st = single(con, "{'b': 'x', 'a': [[1], []]}");
  ASSERT_TRUE(st.is_map());
  ASSERT_EQ(st.as_map().size(), 2u);
  EXPECT_EQ(st.as_map().entries()[0].first, "b");  // declared field order kept
  EXPECT_TRUE(st.as_map().at("a") == Value(ValueList{Value(ValueList{1}), Value(ValueList{})}));

  // A MAP arrives as the same ValueMap type as a struct, and a key with a null value is kept
  // rather than dropped.
  Value m = single(con, "MAP {'k1': 1, 'k2': NULL}");
  EXPECT_TRUE(m == Value(ValueMap{{"k1", 1}, {"k2", Value()}}));

  // A fixed-size array comes back as an ordinary list, with no trace of its declared length.
  Value arr = single(con, "[1.5, 2.5]::DOUBLE[2]");
  EXPECT_TRUE(arr == Value(ValueList{1.5, 2.5}));

  // A null struct is a null element, not a map whose fields are null.
  Value list_of_structs = single(con, "[{'x': 1}, NULL]");
  EXPECT_TRUE(list_of_structs == Value(ValueList{Value(ValueMap{{"x", 1}}), Value()}));
}

TEST(DuckDbConnection, ReadsManyChunksAndColumnMetadata) {
  Connection con;
  // DuckDB hands out results in vectors of 2048 rows by default, so 5000 rows take three of them,
  // and row 4999 is read from the last. An offset not carried over from chunk to chunk would show
  // in its value.
  auto r = con.query("SELECT range AS n, range::VARCHAR AS s FROM range(5000)");
  ASSERT_EQ(r.rows.size(), 5000u);
  EXPECT_EQ(r.columns, (std::vector<std::string>{"n", "s"}));
  EXPECT_EQ(r.column_types, (std::vector<std::string>{"BIGINT", "VARCHAR"}));
  EXPECT_TRUE(r.rows[4999][0] == Value(4999));
  EXPECT_TRUE(r.rows[4999][1] == Value("4999"));
  // The type name carries width and scale, not just DECIMAL.
  EXPECT_EQ(con.query("SELECT 1.5::DECIMAL(18,3) AS d").column_types[0], "DECIMAL(18,3)");
}

TEST(DuckDbConnection, ErrorsCarryDuckDbMessage) {
  Connection con;
  try {
    con.query("SELECT * FROM no_such_table");
    // FAIL returns from the test, so the checks below run only if the query threw.
    FAIL() << "expected an error";
  } catch (const DatabaseError &e) {
    EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos);
  }
  // A syntax error is raised as the same exception type as the unknown table above, though it
  // fails already in parsing.
  EXPECT_THROW(con.query("SELEC 1"), DatabaseError);
  // The connection stays usable after an error.
  EXPECT_TRUE(single(con, "1") == Value(1));
}

TEST(DuckDbConnection, FileDatabasePersists) {
  auto path = std::filesystem::temp_directory_path() / "tw_duckdb_test.db";
  // A file left by an earlier run would already hold table t, and CREATE TABLE would fail.
  std::filesystem::remove(path);
  {
    // The inner scope destroys this connection before the file is opened again, so the second one
    // reads what was stored on disk.
    Connection con({path.string()});
    con.execute("CREATE TABLE t AS SELECT 41 + 1 AS x");
  }
  {
    // The third option opens the file for reading only: the SELECT works and the INSERT is
    // refused. The second, false here, is the lock-down flag.
    Connection con({path.string(), false, true});
    EXPECT_TRUE(single(con, "x FROM t") == Value(42));
    EXPECT_THROW(con.execute("INSERT INTO t VALUES (1)"), DatabaseError);
  }
  std::filesystem::remove(path);
}

TEST(DuckDbConnection, LockedDownRefusesOutsideAccess) {
  auto dir = std::filesystem::temp_directory_path() / "tw_locked_test";
  std::filesystem::create_directories(dir);
  auto csv = (dir / "data.csv").string();
  {
    // An ordinary connection writes the CSV first, so the read refused below cannot fail merely
    // because the file is absent.
    Connection open_con;
    open_con.execute("COPY (SELECT 1 AS a) TO '" + csv + "' (HEADER)");
  }
  Connection con({":memory:", true});
  EXPECT_TRUE(con.locked_down());
  // The first four reach outside the database: reading a file, writing one, attaching one,
  // installing an extension. The last two try to lift the restriction from within, which must fail
  // as well or the others could be undone by a SET.
  const std::string refused[] = {
      "SELECT * FROM read_csv('" + csv + "')",
      "COPY (SELECT 1) TO '" + (dir / "out.csv").string() + "'",
      "ATTACH '" + (dir / "other.db").string() + "' AS other",
      "INSTALL httpfs",
      "SET enable_external_access = true",
      "SET lock_configuration = false",
  };
  for (const auto &sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(con.execute(sql), DatabaseError);
  }
  // The exception alone would not prove that COPY stopped before creating its file.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
  // Plain SQL still works.
  EXPECT_TRUE(single(con, "sum(range) FROM range(4)") == Value(6));
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(DuckDbPrepared, BindsParametersAsValuesNeverAsText) {
  Connection con;
  con.execute("CREATE TABLE t (id UUID, name VARCHAR, n BIGINT, x DOUBLE, b BOOLEAN, ts TIMESTAMP)");
  Uuid id = Uuid::random();
  // A value that would end the literal and add a statement if spliced.
  const std::string hostile = "x'); DROP TABLE t; --";
  // Each parameter is bound in column order with a value of the column's own kind.
  con.query("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)",
            {Value(id), Value(hostile), Value(int64_t{7}), Value(2.5), Value(true), Value(Timestamp{1000000, false})});
  // A second row with nulls in all columns but id: it shows that null binds to each type, and
  // gives the lookup by id a row to leave out.
  con.query("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", {Value(Uuid::random()), Value(), Value(), Value(), Value(), Value()});
  auto r = con.query("SELECT name, n, x, b, ts FROM t WHERE id = ?", {Value(id)});
  ASSERT_EQ(r.rows.size(), 1u);
  // The text comes back character for character, and the query could run at all only because the
  // table still exists.
  EXPECT_TRUE(r.rows[0][0] == Value(hostile));
  EXPECT_TRUE(r.rows[0][1] == Value(int64_t{7}));
  EXPECT_TRUE(r.rows[0][2] == Value(2.5));
  EXPECT_TRUE(r.rows[0][3] == Value(true));
  EXPECT_TRUE(r.rows[0][4] == Value(Timestamp{1000000, false}));
  EXPECT_EQ(con.query("SELECT count(*) FROM t WHERE name IS NULL", {}).rows[0][0].as_int(), 1);
  // A placeholder without a value is an error, not a null.
  EXPECT_THROW(con.query("SELECT ?", {}), DatabaseError);
  // A list is refused as a statement parameter, whereas append_rows accepts lists for LIST
  // columns.
  EXPECT_THROW(con.query("SELECT ?", {Value::list()}), DatabaseError);
}

TEST(DuckDbAppender, AppendsAllRowsOrNone) {
  ConnectionOptions options;
  // Appending has to work on a locked-down connection too, since it needs no access outside the
  // database.
  options.locked_down = true;
  Connection con(options);
  con.execute("CREATE SCHEMA s; CREATE TABLE s.t (name VARCHAR, j JSON, x DOUBLE, ts TIMESTAMP, n BIGINT)");
  // The values need not match the column types exactly: the integer 2 goes into a DOUBLE, and text
  // goes into JSON and TIMESTAMP columns. The quote in "it's" needs no escaping.
  con.append_rows("s", "t", {{Value("it's"), Value("{\"k\": [1]}"), Value(int64_t{2}), Value(Timestamp{1000000, false}), Value()},
                             {Value(), Value(), Value(7.5), Value("2026-01-02 03:04:05"), Value(int64_t{3})}});
  // Ordering by x fixes the rows: 2.0 is the first appended row, 7.5 the second. The ->> operator
  // yields text, hence "1" rather than the number 1.
  auto r = con.query("SELECT name, j->>'$.k[0]', typeof(j), x, ts, n FROM s.t ORDER BY x");
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_TRUE(r.rows[0][0] == Value("it's"));
  EXPECT_TRUE(r.rows[0][1] == Value("1"));
  EXPECT_TRUE(r.rows[0][2] == Value("JSON"));
  EXPECT_TRUE(r.rows[0][3] == Value(2.0));
  EXPECT_TRUE(r.rows[0][4] == Value(Timestamp{1000000, false}));
  // DuckDB parses the same text itself here, so the expected value needs no hand-computed
  // microsecond count.
  EXPECT_TRUE(r.rows[1][4] == single(con, "TIMESTAMP '2026-01-02 03:04:05'"));

  // A row of the wrong width, a value the column cannot take, an unknown
  // table: nothing of the call stays, in or out of a transaction.
  const std::vector<std::vector<Value>> bad_width = {{Value("a"), Value(), Value(), Value(), Value()}, {Value("b")}};
  // As in bad_width, the first row is valid and the second fails, so a row already accepted has to
  // be taken back.
  const std::vector<std::vector<Value>> bad_value = {{Value("a"), Value(), Value(), Value(), Value()},
                                                     {Value("b"), Value(), Value(), Value(), Value("not a number")}};
  EXPECT_THROW(con.append_rows("s", "t", bad_width), DatabaseError);
  EXPECT_THROW(con.append_rows("s", "t", bad_value), DatabaseError);
  // The table is looked up even when there are no rows to append.
  EXPECT_THROW(con.append_rows("s", "missing", {}), DatabaseError);
  con.begin();
  EXPECT_THROW(con.append_rows("s", "t", bad_value), DatabaseError);
  con.rollback();
  // The two rows are those of the first, successful append.
  EXPECT_EQ(con.query("SELECT count(*) FROM s.t").rows[0][0].as_int(), 2);
  EXPECT_FALSE(con.in_transaction());
}

// Lists go into LIST columns as lists: empty ones, null elements, and
// elements the element type converts; a list into a column that is no list,
// or an element that does not convert, fails the whole call.
TEST(DuckDbAppender, AppendsLists) {
  ConnectionOptions options;
  options.locked_down = true;
  options.threads = 1;
  Connection con(options);
  con.execute("CREATE TABLE t (k BIGINT, names VARCHAR[], orders BIGINT[])");
  using L = ValueList;
  // The third row puts 7 and true into a VARCHAR list, which stores them as "7" and "true". Its
  // null orders must stay distinct from the empty list of the second row.
  con.append_rows("main", "t",
                  {{Value(int64_t{1}), Value(L{Value("a'b"), Value(), Value("é")}), Value(L{Value(int64_t{3}), Value(int64_t{1})})},
                   {Value(int64_t{2}), Value(L{}), Value(L{})},
                   {Value(int64_t{3}), Value(L{Value(int64_t{7}), Value(true)}), Value()}});
  // typeof shows that the columns hold real lists, not their text form.
  auto r = con.query("SELECT names, orders, typeof(names), typeof(orders) FROM t ORDER BY k");
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_TRUE(r.rows[0][0] == Value(L{Value("a'b"), Value(), Value("é")}));
  EXPECT_TRUE(r.rows[0][1] == Value(L{Value(int64_t{3}), Value(int64_t{1})}));
  EXPECT_TRUE(r.rows[0][2] == Value("VARCHAR[]"));
  EXPECT_TRUE(r.rows[0][3] == Value("BIGINT[]"));
  EXPECT_TRUE(r.rows[1][0] == Value(L{}));
  EXPECT_TRUE(r.rows[1][1] == Value(L{}));
  EXPECT_TRUE(r.rows[2][0] == Value(L{Value("7"), Value("true")}));
  EXPECT_TRUE(r.rows[2][1].is_null());

  // The three failures in turn: a list for the BIGINT column k, an element "x" that is no BIGINT,
  // and a list as an element of a VARCHAR list.
  EXPECT_THROW(con.append_rows("main", "t", {{Value(L{}), Value(L{}), Value(L{})}}), DatabaseError);
  EXPECT_THROW(con.append_rows("main", "t", {{Value(int64_t{4}), Value(), Value(L{Value("x")})}}), DatabaseError);
  EXPECT_THROW(con.append_rows("main", "t", {{Value(int64_t{4}), Value(L{Value(L{})}), Value()}}), DatabaseError);
  EXPECT_EQ(con.query("SELECT count(*) FROM t").rows[0][0].as_int(), 3);
}

TEST(DuckDbPrepared, ClassifiesConstraintErrors) {
  Connection con;
  con.execute("CREATE TABLE t (k VARCHAR PRIMARY KEY, v VARCHAR NOT NULL)");
  con.query("INSERT INTO t VALUES (?, ?)", {Value("a"), Value("1")});
  // Local to this test, it hides the Case of the mapping tests. The flag tells whether the error
  // must be reported as a constraint violation.
  struct Case {
    const char *sql;
    std::vector<Value> params;
    bool constraint;
  } cases[] = {
      {"INSERT INTO t VALUES (?, ?)", {Value("a"), Value("2")}, true},
      {"INSERT INTO t VALUES (?, ?)", {Value("b"), Value()}, true},
      {"SELECT * FROM missing_table WHERE k = ?", {Value("a")}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      con.query(c.sql, c.params);
      // Unlike FAIL, this does not return, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const DatabaseError &e) {
      EXPECT_EQ(e.is_constraint(), c.constraint) << e.what();
    }
  }
}

// The appender's failures are told apart as a statement's are, and a failed
// append inside a transaction leaves none of its rows.
TEST(DuckDbAppender, ClassifiesConstraintErrors) {
  Connection con;
  con.execute("CREATE TABLE t (k VARCHAR PRIMARY KEY, v VARCHAR NOT NULL)");
  con.append_rows("main", "t", {{Value("a"), Value("1")}});
  // The first two key cases begin with a row that is valid by itself, so they also show that it
  // does not survive the failure of the second.
  struct Case {
    const char *what;
    std::vector<std::vector<Value>> rows;
    bool constraint;
  } cases[] = {
      {"key stored before", {{Value("b"), Value("2")}, {Value("a"), Value("2")}}, true},
      {"key twice in the rows", {{Value("c"), Value("2")}, {Value("c"), Value("3")}}, true},
      {"null into NOT NULL", {{Value("d"), Value()}}, true},
      {"row of the wrong width", {{Value("e")}}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own transaction, ended by the rollback below even after the failure, so
    // the count and the next begin start afresh.
    con.begin();
    try {
      con.append_rows("main", "t", c.rows);
      ADD_FAILURE() << "no error";
    } catch (const DatabaseError &e) {
      EXPECT_EQ(e.is_constraint(), c.constraint) << e.what();
    }
    con.rollback();
    // Only the row "a" stored before the loop remains.
    EXPECT_EQ(con.query("SELECT count(*) FROM t").rows[0][0].as_int(), 1);
  }
}

TEST(DuckDbTransactions, CommitRollbackAndSharedFileHandle) {
  // The process id keeps test processes running at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("tw_db_tx_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ConnectionOptions options;
  options.path = (dir / "f.duckdb").string();
  auto db = tarnwick::db::open_shared_database(options);
  ConnectionOptions relative = options;
  // Opening the same path again while the first handle is alive returns that very handle, not a
  // second database on the file.
  EXPECT_EQ(tarnwick::db::open_shared_database(relative).get(), db.get());
  // Two connections on one database, each with its own transaction: b can observe what a has and
  // has not committed.
  Connection a(db), b(db);
  a.execute("CREATE TABLE t (k INTEGER)");
  a.begin();
  a.query("INSERT INTO t VALUES (?)", {Value(1)});
  EXPECT_EQ(b.query("SELECT count(*) FROM t").rows[0][0].as_int(), 0);  // not yet committed
  a.rollback();
  EXPECT_FALSE(a.in_transaction());
  EXPECT_EQ(a.query("SELECT count(*) FROM t").rows[0][0].as_int(), 0);
  a.begin();
  a.query("INSERT INTO t VALUES (?)", {Value(2)});
  a.commit();
  // One row, not two: the insert of 1 was rolled back and only the insert of 2 was committed.
  EXPECT_EQ(b.query("SELECT count(*) FROM t").rows[0][0].as_int(), 1);
  a.rollback();  // no transaction: nothing happens
  std::filesystem::remove_all(dir);
}

}  // namespace
