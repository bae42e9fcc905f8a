/*
 * Prints what the listener registers for a spread of call texts, and then the whole store after
 * one chained TRANSFORM, so that the rendered forms can be read in the test output; it holds no
 * expectation, so only an exception or a crash makes it fail.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "calls_fixture.h"
namespace tarnwick::parser::testing {
TEST(Probe, Dump) {
  for (const char *q : {"COALESCE(a, b, c)", "ZIP(a AS x, b)", "a || b || c", "CAST(a AS BIGINT)", "x::BIGINT::VARCHAR",
                        "SUM(x) FILTER (WHERE c) GROUP BY k1, k2", "ARRAY_AGG(x ORDER BY y DESC NULLS LAST LIMIT 5)",
                        "SUM(x) OVER (PARTITION BY k ORDER BY t ROWS BETWEEN 3 PRECEDING AND CURRENT ROW)",
                        "TRANSFORM(a USING (SELECT  x   FROM t) KEY k METHOD LAMBDA IMPORT i1, i2)",
                        "EXTRACT(DOW FROM d)", "a[x, y AS z]", "a[1:2]", "PREPARED_STATEMENT(F USING INPUTS A, (B, C), D)",
                        "EXTEND(r WITH f AS n, g VIA k BIND TO q)",
                        "SOURCE_HTTP('dsn' WITH (TIMEOUT = 3, \"METHOD\" = 'GET', HEADERS = DEFAULT))", "SOURCE_JDBC('dsn' WITH (TIMEOUT = DEFAULT))"}) {
    std::cout << q << "\n  " << call_of(q) << "\n";
  }
  // Rendering the whole store, not one call, also shows the keys the nodes are stored under.
  Walked w = walk_text("SELECT a.TRANSFORM(SELECT x FROM t) AS y");
  std::cout << w.render(w.store->values()) << "\n";
}
}
