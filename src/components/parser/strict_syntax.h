// Strict-syntax collector: constructs that parse and run but that strict
// syntax refuses are recorded per request (never failing it) and reported
// beside the result. The dispatcher makes a fresh collector current for
// each request; the listener adds infringements while it walks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::parser {

struct StrictSyntaxInfringement {
  std::string code;
  std::string message;
  // Location records: maps with "line"/"column", or objects with those attributes.
  shared::ValueList location;

  shared::ValueMap to_dict() const;
  bool operator==(const StrictSyntaxInfringement &other) const {
    return code == other.code && message == other.message && shared::Value(location) == shared::Value(other.location);
  }
};

struct StrictSyntaxCollector {
  std::vector<StrictSyntaxInfringement> infringements;

  void add(StrictSyntaxInfringement infringement) { infringements.push_back(std::move(infringement)); }
  bool has_infringements() const { return !infringements.empty(); }
  shared::Value to_dict_list() const;
  std::string format_error_message() const;
  bool operator==(const StrictSyntaxCollector &) const = default;
};

// The current request's collector lives in request-scoped (thread-local) state.
std::shared_ptr<StrictSyntaxCollector> init_strict_syntax_collector();
std::shared_ptr<StrictSyntaxCollector> get_strict_syntax_collector();
void add_strict_infringement(StrictSyntaxInfringement infringement);
void reset_strict_syntax_collector();
bool is_non_strict_mode(std::string_view query);
// Collected infringements never fail a request.
inline void enforce_strict_syntax(std::string_view) {}

}  // namespace tarnwick::parser
