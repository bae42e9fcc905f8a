// Plain-data form of an arbitrary value graph for the local debug dump:
// maps and lists converted member by member, objects as a map of their
// public data attributes, enum members and scalars as "<class 'X'>" plus
// their text. A container reached again while it is being converted (a
// cycle) becomes "<circular_ref>"; a container shared by several parents is
// converted at each place. Nesting is bounded (ApplicationException
// "VALUE-TOO-DEEP").
#pragma once

#include "shared/value.h"

namespace tarnwick::shared {

Value serialize_object_for_logging(const Value &obj);

// Stands where a converted host structure referred back to itself; the
// serializer writes it as "<circular_ref>".
class CircularRef : public HostObject {
 public:
  std::string type_name() const override { return "circular_ref"; }
  std::string str() const override { return "<circular_ref>"; }
};

// The host's name of a value's class, as "<class 'int'>" prints it: int,
// str, float, bool, NoneType, list, dict, datetime.date, uuid.UUID, ... and
// the type name of engine objects.
std::string host_class_name(const Value &v);

}  // namespace tarnwick::shared
