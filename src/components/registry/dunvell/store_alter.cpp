// Altering features: descriptions, statuses and "position_info" of stored
// features, and their positions within their namespace (highest first,
// placed between neighbours by halving; no position hides a feature).
//
// Every feature is read and its alterations checked before the first
// write. A refused alteration (an unknown property, a status that is not
// one) is contained: the feature gets ("ERROR", "Failed to alter feature")
// and nothing of it is written, the others go on. A missing feature is
// refused with the request ("ALTER-FEATURES-NOT-FOUND") before anything is
// written. A position entry that cannot be carried out raises
// "FEATURE-ALTER-POSITION-FAILED"; the caller rolls back.
#include <cmath>

#include "components/registry/dunvell/error_codes.h"
#include "components/registry/dunvell/registry_rows.h"
#include "components/registry/dunvell/store_support.h"
#include "shared/enum_base.h"
#include "shared/enums.h"
#include "shared/pyrepr.h"

namespace tarnwick::registry {

using shared::ApplicationException;
using shared::UserException;

namespace {

// Rank stands for both the POSITION and the ABSOLUTE word, so those two behave the same from
// parsing onwards.
enum class Move { Hide, First, Last, After, Before, Rank };

// One parsed entry of a feature's "positions" list. parse_entry has already refused a rank below
// 1, so compute may use rank - 1 as an index; reference and rank keep their defaults for the moves
// that do not use them.
struct PositionEntry {
  Move move;
  std::string reference;  // AFTER, BEFORE
  int64_t rank = 0;       // POSITION, ABSOLUTE
};

// The outcome of one move. An empty value means the feature ends up without a position, as HIDE
// asks. The integer flag changes only the text shown in the results; update_position is given
// value alone.
struct NewPosition {
  std::optional<double> value;
  bool integer = false;  // the fall-back 1, printed "1"
  std::string text() const {
    if (!value) return "None";
    if (integer) return "1";
    return shared::py_repr_float(*value);
  }
};

// What the reading pass of alter_features learned about one stored feature, kept for the writing
// pass. A feature that is not stored gets no plan, while a refused one gets a plan with refused
// set, which the writing pass steps over.
struct Plan {
  std::string name;
  std::string id;
  bool found = false;
  bool refused = false;
  std::vector<std::pair<std::string, std::string>> alterations;  // property, value
  std::vector<PositionEntry> positions;
  std::string namespace_prefix;  // "ns." of the feature
};

// The listener keeps a quote written twice inside a quoted value; the
// stored value has it once.
std::string unquote(const std::string &value) {
  // Pairs are folded from the left: it''s becomes it's, and three quotes in a row become two,
  // because the first two form a pair and the third stands alone.
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    if (value[i] == '\'' && i + 1 < value.size() && value[i + 1] == '\'') ++i;
  }
  return out;
}

bool is_feature_status(const std::string &value) { return shared::enum_has_value<shared::FeatureStatusEnum>(value); }

// The dot stays in the prefix: "a.b.c" gives "a.b.", which does not match a name such as "a.bc.x".
// A name without a dot gives "", and starts_with then accepts every name of the project.
std::string namespace_prefix_of(const std::string &name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(0, dot + 1);
}

// Reads a rank leniently but never guesses: 2.9 is cut to 2, and the text "3" gives 3. No value
// comes back for other types, and parse_entry turns that into an out-of-range refusal.
std::optional<int64_t> rank_of(const Value &parameter) {
  if (parameter.is_int()) return parameter.as_int();
  if (parameter.is_float()) return static_cast<int64_t>(std::trunc(parameter.as_float()));
  if (parameter.is_string()) {
    const std::string &t = parameter.as_string();
    size_t used = 0;
    try {
      int64_t v = std::stoll(t, &used);
      // stoll stops at the first character that is no digit, so "3x" would pass as 3 without this
      // comparison (used is 1, the size is 2). Text without digits or too large for the type makes
      // stoll throw, which ends in no value as well.
      if (used == t.size()) return v;
    } catch (...) {
    }
  }
  return std::nullopt;
}

// Wraps the precise reason in the general position error. The cause is thrown and caught first
// because throw_with_nested attaches the exception being handled at that moment; its code is also
// put in the details under "cause".
[[noreturn]] void refuse_position(const std::string &feature_name, const UserException &cause) {
  try {
    throw cause;
  } catch (...) {
    std::throw_with_nested(UserException(codes::kFeatureAlterPositionFailed,
                                         "Failed to alter feature '" + feature_name + "'.", Value(),
                                         Value(shared::ValueMap{{"feature_name", Value(feature_name)},
                                                                {"cause", Value(cause.code())}})));
  }
}

// An entry is a list of an action word and an optional parameter, such as ["AFTER", "ns.f"]. An
// entry that is no list, or an empty one, leaves the word empty, matches no move and is refused as
// an unknown action. The words are compared exactly, so "first" is unknown too.
PositionEntry parse_entry(const std::string &feature_name, const Value &entry) {
  const Value *action = nullptr;
  Value parameter;
  if (entry.is_list() && !entry.as_list().empty()) {
    action = &entry.as_list()[0];
    if (entry.as_list().size() > 1) parameter = entry.as_list()[1];
  }
  std::string word = action ? text_of(*action).value_or("") : "";
  static const std::pair<const char *, Move> kMoves[] = {{"HIDE", Move::Hide},         {"FIRST", Move::First},
                                                         {"LAST", Move::Last},         {"AFTER", Move::After},
                                                         {"BEFORE", Move::Before},     {"POSITION", Move::Rank},
                                                         {"ABSOLUTE", Move::Rank}};
  for (const auto &[name, move] : kMoves) {
    if (word != name) continue;
    PositionEntry e{move, "", 0};
    // A missing reference becomes the text "None" and is then looked up like a name, so the
    // refusal comes from the reference check and not from here.
    if (move == Move::After || move == Move::Before)
      e.reference = parameter.is_null() ? "None" : text_of(parameter).value_or(shared::py_str(parameter));
    if (move == Move::Rank) {
      // A missing rank counts as 0 and so fails the same lower bound as an explicit 0 or a
      // negative number.
      std::optional<int64_t> rank = parameter.is_null() ? std::optional<int64_t>(0) : rank_of(parameter);
      if (!rank || *rank < 1)
        refuse_position(feature_name, UserException(codes::kFeatureAlterPositionOutOfRange,
                                                    "Position " + shared::py_str(parameter) +
                                                        " is out of range: positions count from 1"));
      e.rank = *rank;
    }
    return e;
  }
  refuse_position(feature_name, UserException(codes::kFeatureAlterPositionActionUnknown,
                                              "Unknown position action '" + word +
                                                  "'; expected HIDE, FIRST, LAST, AFTER, BEFORE or POSITION"));
}

// Reads positions among the features of one project whose names start with one prefix. Nothing is
// cached: each call queries the session again, so a move sees the positions that earlier moves of
// the same transaction wrote. It holds the session by reference and must not outlive it.
class PositionReader {
 public:
  PositionReader(RegistrySession &s, std::string project, std::string prefix)
      : s_(s), project_(std::move(project)), prefix_(std::move(prefix)) {}

  // Returns the first position in the given order, or none when no row matches. condition and
  // order are pasted into the SQL, so they must be fixed text from this code; a value goes in
  // through bound, and condition must hold one "?" exactly when bound is given.
  std::optional<double> first(const char *condition, const char *order, std::optional<double> bound = std::nullopt) {
    std::vector<Value> params{Value(project_), Value(prefix_)};
    if (bound) params.push_back(Value(*bound));
    Value v = s_.scalar(std::string("SELECT position FROM features WHERE project_id = ? AND starts_with(name, ?) "
                                    "AND position IS NOT NULL") +
                            condition + " ORDER BY position " + order + " LIMIT 1",
                        params);
    return number(v);
  }
  // Up to limit positive positions, highest first. Features without a position or at 0 are left
  // out, so they do not count when a rank is worked out.
  std::vector<double> highest(int64_t limit) {
    Rows r = s_.execute(
        "SELECT position FROM features WHERE project_id = ? AND starts_with(name, ?) AND position > 0 "
        "ORDER BY position DESC LIMIT ?",
        {Value(project_), Value(prefix_), Value(limit)});
    std::vector<double> out;
    for (const Row &row : r.rows)
      if (auto n = number(row.at(0))) out.push_back(*n);
    return out;
  }
  // The reference's row: none when it is not stored in the namespace.
  std::optional<std::optional<double>> reference(const std::string &name) {
    // The two layers of the result mean different things: an empty outer value says the feature is
    // not stored in the namespace, an empty inner one says it is stored but has no position. Test
    // the outer layer before reading the inner one.
    std::optional<Row> row = s_.one_or_none(
        "SELECT position FROM features WHERE project_id = ? AND starts_with(name, ?) AND name = ?",
        {Value(project_), Value(prefix_), Value(name)});
    if (!row) return std::nullopt;
    return number(row->at(0));
  }

 private:
  static std::optional<double> number(const Value &v) {
    if (v.is_float()) return v.as_float();
    if (v.is_int()) return static_cast<double>(v.as_int());
    return std::nullopt;
  }
  RegistrySession &s_;
  std::string project_, prefix_;
};

// Treats 0 like a missing value, so the fallback is used for both.
double or_else(std::optional<double> x, double y) { return x && *x != 0 ? *x : y; }

// Works out the new position without writing it. A higher number stands earlier in the order, so
// "after" means a smaller number. The feature being moved is not left out of the reads, so its own
// present position can be one of the neighbours.
NewPosition compute(PositionReader &reader, const PositionEntry &e) {
  switch (e.move) {
    case Move::Hide: return {};
    case Move::First: {
      // One above the highest position: 5 gives 6. With no position stored, or a highest one of 0,
      // the result is 1 and is shown as "1".
      std::optional<double> max = reader.first("", "DESC");
      if (!max || *max == 0) return {1.0, true};
      return {*max + 1, false};
    }
    // Half of the lowest positive position, so 1 gives 0.5 and the result stays above 0. With none
    // stored the fallback 2 is halved to 1.
    case Move::Last: return {or_else(reader.first(" AND position > 0", "ASC"), 2) / 2, false};
    case Move::After:
    case Move::Before: {
      std::optional<std::optional<double>> ref = reader.reference(e.reference);
      if (!ref)
        throw UserException(codes::kFeatureAlterPositionRef,
                            "Reference feature '" + e.reference + "' is not stored in this namespace");
      if (!*ref)
        throw UserException(codes::kFeatureAlterPositionRef, "Reference feature '" + e.reference + "' has no position");
      // Halfway between the reference and its neighbour on the wanted side. With the reference at
      // 4, AFTER with a next lower position of 2 gives 3, and with none lower gives 2; BEFORE with
      // a next higher position of 6 gives 5, and with none higher uses 8 and gives 6.
      const double at = **ref;
      if (e.move == Move::After) return {(at + or_else(reader.first(" AND position < ?", "DESC", at), 0)) / 2, false};
      return {(at + or_else(reader.first(" AND position > ?", "ASC", at), 2 * at)) / 2, false};
    }
    case Move::Rank: {
      // One more position than the rank is read, since the result lies between the position at
      // that rank and the one below it. For 8, 4 and 2, rank 2 gives (4 + 2) / 2 = 3, and rank 3
      // has nothing below it and gives (2 + 0) / 2 = 1.
      std::vector<double> sorted = reader.highest(e.rank + 1);
      const int64_t k = static_cast<int64_t>(sorted.size());
      // A rank beyond the stored positions goes below the lowest of them: rank 5 among 8, 4 and 2
      // gives 1.
      if (e.rank > k) {
        if (sorted.empty()) return {1.0, true};
        return {sorted.back() / 2, false};
      }
      double upper = sorted[e.rank - 1];
      double lower = e.rank < k ? sorted[e.rank] : 0;
      return {(upper + lower) / 2, false};
    }
  }
  return {};
}

}  // namespace

// Works in two passes over the request. The first reads each feature and builds its Plan; the
// second writes the plans in the same order. Refusals that concern the whole request are thrown
// from the first pass, so at that point nothing needs undoing in the database.
ChangeResults RegistryStore::alter_features(const ChangeRequest &features) {
  ChangeResults results;
  // An empty request returns before the changer is looked up and before a transaction is opened.
  if (features.size() == 0) return results;
  const detail::Changer who = detail::current_changer();
  RegistrySession &s = *session_;
  s.begin();

  // Reads and checks.
  std::vector<Plan> plans;
  std::vector<std::string> not_found;
  for (const auto &[name, details] : features.entries()) {
    Plan plan{name};
    std::optional<Row> row = s.one_or_none(
        "SELECT CAST(id AS VARCHAR) FROM features WHERE project_id = ? AND name = ? LIMIT 1",
        {Value(who.project), Value(name)});
    if (!row) {
      // With if_exists a missing feature is only reported as skipped; without it the name is
      // collected, and the request is refused once the loop has seen the rest.
      if (detail::detail(details, "if_exists").truthy()) {
        results.set(name, {status::kSkipped, "Feature skipped as not exists"});
      } else {
        results.set(name, {status::kNotFound, "Feature not found"});
        not_found.push_back(name);
      }
      continue;
    }
    plan.found = true;
    plan.id = row->at(0).as_string();
    // This try covers the alterations alone. A bad position entry is parsed after it, so its
    // exception leaves the method and ends the whole request instead of refusing one feature.
    try {
      // An absent "alterations" key means there is nothing to alter, which is normal for a request
      // that only moves a feature. A value that is present but is not a mapping refuses the
      // feature.
      Value alterations = details.is_map() && !details.as_map().contains("alterations") ? Value::map()
                                                                                        : detail::detail(details, "alterations");
      if (!alterations.is_map()) throw shared::TypeError("alterations must be a mapping");
      for (const auto &[property, value] : alterations.as_map()) {
        // Property names are matched without regard to case. If a request spells one property in
        // two ways, both are kept and the later one wins when the plan is written.
        std::string lower = property;
        for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::optional<std::string> text = text_of(value);
        if (lower != "description" && lower != "status" && lower != "position_info") {
          detail::store_logger().error("Invalid property for ALTER FEATURE",
                                       {{"property_name", Value(lower)}, {"feature_name", Value(name)}});
          throw UserException(codes::kInvalidFeatureProperty,
                              "Property '" + lower + "' cannot be altered. Valid properties are: description, status.");
        }
        if (!text) throw shared::TypeError("the value of '" + lower + "' must be text");
        // Doubled quotes are folded before the status check, so the text that is checked is the
        // very text that is stored.
        std::string stored = unquote(*text);
        if (lower == "status" && !is_feature_status(stored))
          throw UserException(codes::kInvalidFeatureStatus,
                              "'" + stored + "' is not a feature status. Valid statuses are: TMP, DEV, BETA, ACTIVE, "
                              "DEPRECATED, HARD_DEPRECATED.");
        plan.alterations.emplace_back(lower, stored);
      }
      // Takes the feature's place in the result order; the writing pass replaces the empty status.
      results.set(name, {"", ""});
    } catch (const std::exception &e) {
      detail::store_logger().error("Error while altering feature",
                                   {{"feature_name", Value(name)}, {"error", Value(std::string(e.what()))}});
      results.set(name, {status::kError, "Failed to alter feature"});
      // The plan may already hold alterations that passed before the bad one. This flag keeps them
      // from being written, and the continue below leaves the feature's positions unread.
      plan.refused = true;
      plans.push_back(std::move(plan));
      continue;
    }
    Value positions = detail::detail(details, "positions");
    if (positions.is_list()) {
      // The prefix is filled in only when there is a list of positions. The writing pass still
      // builds a reader from an empty prefix otherwise, but with no entries that reader makes no
      // query.
      plan.namespace_prefix = namespace_prefix_of(name);
      for (const Value &entry : positions.as_list()) plan.positions.push_back(parse_entry(name, entry));
      PositionReader reader(s, who.project, plan.namespace_prefix);
      // An unknown reference is found here, ahead of the writes. A reference that is stored
      // without a position is not refused yet: compute raises for it later, after earlier moves of
      // this request have had the chance to give it one.
      for (const PositionEntry &e : plan.positions)
        if ((e.move == Move::After || e.move == Move::Before) && !reader.reference(e.reference))
          refuse_position(name, UserException(codes::kFeatureAlterPositionRef,
                                              "Reference feature '" + e.reference + "' is not stored in this namespace"));
    }
    plans.push_back(std::move(plan));
  }
  // Checked after the loop so that the error can name each missing feature and not just the first.
  if (!not_found.empty()) {
    shared::ValueList names;
    for (const auto &n : not_found) names.push_back(Value(n));
    detail::store_logger().error("ALTER FEATURE failed - features not found", {{"features", Value(std::move(names))}});
    std::string joined;
    for (const auto &n : not_found) joined += (joined.empty() ? "" : ", ") + n;
    throw UserException(codes::kAlterFeaturesNotFound, "Cannot alter features that do not exist: " + joined);
  }

  // Writes, feature by feature in request order.
  const Value now = now_timestamp();
  for (const Plan &plan : plans) {
    if (plan.refused) continue;
    try {
      // A feature that is only moved skips this UPDATE, so updated_at and updated_by are not
      // touched here.
      if (!plan.alterations.empty()) {
        // The UPDATE below sets description, status and meta together, so the present values are
        // read first and those not altered are written back as they were. Dereferencing the result
        // relies on the row found in the first pass still being there in this transaction.
        Row current = *s.one_or_none("SELECT description, status, CAST(meta AS VARCHAR) FROM features "
                                     "WHERE project_id = ? AND id = ?",
                                     {Value(who.project), Value(plan.id)});
        Value description = current.at(0), status_value = current.at(1), meta = json_column(current.at(2));
        // A meta that is null or not a mapping is replaced by an empty one, so that position_info
        // can be set. An existing mapping keeps its other keys.
        if (!meta.is_map()) meta = Value::map();
        for (const auto &[property, value] : plan.alterations) {
          if (property == "description") description = Value(value);
          else if (property == "status") status_value = Value(value);
          else meta.as_map().set("position_info", Value(value));
        }
        s.execute("UPDATE features SET description = ?, status = ?, meta = ?, updated_at = ?, updated_by = ? "
                  "WHERE project_id = ? AND id = ?",
                  {description, status_value, json_param(meta), now, Value(who.id), Value(who.project), Value(plan.id)});
      }
    } catch (const RegistryDatabaseError &e) {
      // The error status is recorded before raising because the exception carries a copy of the
      // results up to this point.
      results.set(plan.name, {status::kError, "Failed to alter feature"});
      detail::store_logger().error("Error while altering feature",
                                   {{"feature_name", Value(plan.name)}, {"error", Value(std::string(e.what()))}});
      detail::raise_with_cause(ApplicationException(
          codes::kFeatureAlterFailed, "Failed to alter feature '" + plan.name + "': " + e.what(), Value(),
          Value(shared::ValueMap{{"feature_name", Value(plan.name)}, {"feature_results", detail::results_value(results)}})));
    }
    // Also set when the feature had no alterations. If positions follow, each of them replaces
    // this status with NEW_POSITION.
    results.set(plan.name, {status::kAltered, "Feature successfully altered"});

    PositionReader reader(s, who.project, plan.namespace_prefix);
    // Entries are applied in order, and each is computed only after the one before it was written.
    // The results keep one entry per feature, so they show the last position alone.
    for (const PositionEntry &e : plan.positions) {
      try {
        NewPosition p = compute(reader, e);
        results.set(plan.name, {status::kNewPosition, p.text()});
        update_position(plan.name, p.value);
      } catch (const std::exception &error) {
        results.set(plan.name, {status::kError, "Failed to alter feature position"});
        detail::store_logger().error("Error while altering feature position",
                                     {{"feature_name", Value(plan.name)}, {"error", Value(std::string(error.what()))}});
        std::string cause_code;
        if (auto *coded = dynamic_cast<const shared::CodedException *>(&error)) cause_code = coded->code();
        detail::raise_with_cause(UserException(
            codes::kFeatureAlterPositionFailed, "Failed to alter feature '" + plan.name + "'.", Value(),
            Value(shared::ValueMap{{"feature_name", Value(plan.name)},
                                   {"cause", cause_code.empty() ? Value() : Value(cause_code)},
                                   {"feature_results", detail::results_value(results)}})));
      }
    }
  }
  return results;
}

}  // namespace tarnwick::registry
