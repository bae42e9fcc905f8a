// The identity of a request (the "Bravik" identity context): who runs the
// request, in which project, and whether that identity may persist
// features. The host creates it and places it in the request context; the
// engine only reads it (id and project_id for events and registry rows,
// allow_persistence() before writing features) and reports it as the
// "user" output entry.
#pragma once

#include <memory>
#include <string>

#include "shared/value.h"

namespace tarnwick::shared {

class Bravik : public HostObject {
 public:
  Bravik(std::string id, std::string project_id, bool persistence_allowed = true)
      : id_(std::move(id)), project_id_(std::move(project_id)), persistence_allowed_(persistence_allowed) {}

  // The identity of a local single user.
  static std::shared_ptr<Bravik> local();

  const std::string &id() const { return id_; }
  const std::string &project_id() const { return project_id_; }
  bool allow_persistence() const { return persistence_allowed_; }
  // What the JSON writer writes for an identity: {"id": ..., "project_id": ...}.
  Value to_json() const;

  std::string type_name() const override { return "Bravik"; }
  std::string str() const override { return repr(); }
  std::string repr() const override;
  std::optional<Value> get_attr(std::string_view name) const override;

 private:
  std::string id_;
  std::string project_id_;
  bool persistence_allowed_;
};

// Whether `identity` (the request's user context) may persist features. An
// identity is any object of the identity protocol: `id`, `project_id` and
// a method `allow_persistence()` (the engine's own type is one of them); a
// mapping answers through its "allow_persistence" entry. No identity, or
// one without the method, may not.
bool identity_allows_persistence(const Value &identity);

}  // namespace tarnwick::shared
