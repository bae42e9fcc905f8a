// The translation workloads set beside other compilers, over a table
// orders(customer_id BIGINT, amount BIGINT, ts TIMESTAMP, country VARCHAR):
//   reference     per customer, orders of country 'DE': count, sum, avg,
//                 max ts, sum/count and a three-branch CASE bucket
//   features/N    feature_i := SUM(amount * i + i) per customer, i = 1..N
// bench/translate_workloads.py writes the same texts for the Python module.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::bench {

inline const char *kWorkloadHead =
    "WITH customer_id := INPUT(BIGINT), amount := INPUT(BIGINT), ts := INPUT(TIMESTAMP), "
    "country := INPUT(VARCHAR),\n";
inline const char *kWorkloadBind =
    "FOR (customer_id, amount, ts, country) := "
    "BIND_COLUMNS(customer_id, amount, ts, country FROM TABLE(orders))";

inline std::string reference_text() {
  const std::string de = "FILTER (WHERE country = 'DE') GROUP BY customer_id";
  return std::string(kWorkloadHead) + "  n_orders := COUNT(amount) " + de + ",\n  total_amount := SUM(amount) " + de +
         ",\n  avg_amount := AVG(amount) " + de + ",\n  last_ts := MAX(ts) " + de +
         ",\n  amount_per_order := total_amount / n_orders,\n"
         "  avg_bucket := CASE WHEN total_amount >= 100 * n_orders THEN 'high' "
         "WHEN total_amount >= 20 * n_orders THEN 'mid' ELSE 'low' END\n"
         "SELECT customer_id, n_orders, total_amount, avg_amount, last_ts, amount_per_order, avg_bucket\n" +
         kWorkloadBind;
}

// The N definitions of features/N, one per line.
inline std::string feature_defs(int64_t n) {
  std::string defs;
  for (int64_t i = 1; i <= n; ++i) {
    if (i > 1) defs += ",\n";
    defs += "  feature_" + std::to_string(i) + " := SUM(amount * " + std::to_string(i) + " + " + std::to_string(i) +
            ") GROUP BY customer_id";
  }
  return defs;
}

inline std::string features_text(int64_t n) {
  std::string names;
  for (int64_t i = 1; i <= n; ++i) names += ", feature_" + std::to_string(i);
  return std::string(kWorkloadHead) + feature_defs(n) + "\nSELECT customer_id" + names + "\n" + kWorkloadBind;
}

}  // namespace tarnwick::bench
