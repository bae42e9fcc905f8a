/*
 * Walks four sample SELECT statements and prints the rendered values of each store for reading by
 * eye; with no expectations set, it fails only when a walk or a render throws.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "listener_fixture.h"
namespace tarnwick::parser::testing {
TEST(Smoke, Dump) {
  for (const char *q : {"SELECT a + 1 AS total WHERE b > 2", "SELECT (a + b), x IN (1,2), CASE WHEN c THEN 1 END", "SELECT CAST(a AS ARRAY<ROW<a BIGINT, b LIST<VARCHAR>>>)", "SELECT f(a, 'x').g(b), $3, ROW(1 AS a, 2), LIST[1,2]"}) {
    Walked w = walk_text(q);
    std::cout << q << "\n" << render(w, w.store->values()) << "\n\n";
  }
}
}
