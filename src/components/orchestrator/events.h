// Query events: small immutable records marking the notable moments of a
// request (received, parsed, echo detected, features persisted, transpiled,
// passed through). `emit_event` writes one structured log entry per event;
// nothing else is done with them. The engine emits `QueryParsed`; the other
// kinds are built by the host.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "components/parser/antlr/models.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::orchestrator {

using shared::LanguageEnum;

enum class QueryEventKind {
  QueryEvent, QueryReceived, QueryParsed, EchoQueryDetected, FeaturesPersisted,
  QueryTranspiled, HybridQueryTranspiled, JDBCQueryTranspiled, SQLPassedThrough,
};

struct QueryEvent {
  QueryEvent(std::string user_id, std::string project_id, std::string query, LanguageEnum language)
      : user_id(std::move(user_id)), project_id(std::move(project_id)), query(std::move(query)), language(language) {}
  virtual ~QueryEvent() = default;
  virtual QueryEventKind kind() const { return QueryEventKind::QueryEvent; }
  // The fields that the kind adds to the log entry, in order.
  virtual void add_fields(shared::ValueMap &) const {}
  virtual bool same_added(const QueryEvent &) const { return true; }
  bool operator==(const QueryEvent &o) const {
    return kind() == o.kind() && user_id == o.user_id && project_id == o.project_id && query == o.query &&
           language == o.language && same_added(o);
  }

  const std::string user_id;
  const std::string project_id;
  const std::string query;
  const LanguageEnum language;
};

struct QueryReceived : QueryEvent {
  QueryReceived(std::string u, std::string p, std::string q, LanguageEnum l, std::string user_agent)
      : QueryEvent(std::move(u), std::move(p), std::move(q), l), user_agent(std::move(user_agent)) {}
  QueryEventKind kind() const override { return QueryEventKind::QueryReceived; }
  void add_fields(shared::ValueMap &f) const override;
  bool same_added(const QueryEvent &o) const override {
    return user_agent == static_cast<const QueryReceived &>(o).user_agent;
  }
  const std::string user_agent;
};

struct QueryParsed : QueryEvent {
  // The request's own action list, shared, not copied.
  QueryParsed(std::string u, std::string p, std::string q, LanguageEnum l,
              std::shared_ptr<const parser::AntlrActions> actions);
  QueryEventKind kind() const override { return QueryEventKind::QueryParsed; }
  void add_fields(shared::ValueMap &f) const override;
  bool same_added(const QueryEvent &o) const override {
    return *actions == *static_cast<const QueryParsed &>(o).actions;
  }
  const std::shared_ptr<const parser::AntlrActions> actions;
};

struct EchoQueryDetected : QueryEvent {
  using QueryEvent::QueryEvent;
  QueryEventKind kind() const override { return QueryEventKind::EchoQueryDetected; }
};

struct FeaturesPersisted : QueryEvent {
  // `feature_names` must be a list value.
  FeaturesPersisted(std::string u, std::string p, std::string q, LanguageEnum l, shared::Value feature_names);
  QueryEventKind kind() const override { return QueryEventKind::FeaturesPersisted; }
  void add_fields(shared::ValueMap &f) const override;
  bool same_added(const QueryEvent &o) const override {
    return feature_names == static_cast<const FeaturesPersisted &>(o).feature_names;
  }
  const shared::Value feature_names;
};

// The three transpiled kinds and the pass-through share one shape: one SQL text.
template <QueryEventKind K>
struct SqlTextEvent : QueryEvent {
  SqlTextEvent(std::string u, std::string p, std::string q, LanguageEnum l, std::string sql)
      : QueryEvent(std::move(u), std::move(p), std::move(q), l), sql_text(std::move(sql)) {}
  QueryEventKind kind() const override { return K; }
  void add_fields(shared::ValueMap &f) const override;
  bool same_added(const QueryEvent &o) const override {
    return sql_text == static_cast<const SqlTextEvent &>(o).sql_text;
  }
  // `transpiled_sql`, or `sql` for SQLPassedThrough.
  const std::string sql_text;
};
using QueryTranspiled = SqlTextEvent<QueryEventKind::QueryTranspiled>;
using HybridQueryTranspiled = SqlTextEvent<QueryEventKind::HybridQueryTranspiled>;
using JDBCQueryTranspiled = SqlTextEvent<QueryEventKind::JDBCQueryTranspiled>;
using SQLPassedThrough = SqlTextEvent<QueryEventKind::SQLPassedThrough>;

std::string_view event_type_name(QueryEventKind kind);

// Writes the event's log entry: the base fields ("user_id", "project_id",
// "query" — sanitized — and "language") followed by the kind's own fields.
void emit_event(const QueryEvent &event);

// A one-line, credential-free form of SQL or Corvex text for logs: the values
// of credential properties (USERNAME = ..., PASSWORD = ..., HEADERS = ...,
// any name of a secret) and the credentials of connection texts (user-info,
// secret parameters) are replaced by the one placeholder (shared/redaction.h);
// line feeds, tabs and carriage returns become \n, \t and \r.
std::string sanitize_sql_for_logging(std::string_view sql);

}  // namespace tarnwick::orchestrator
