// Test support: parse a Corvex text with the recognizer, walk the listener
// over the tree, and render store entries as JSON in which node ids read as
// the text they stand for ("#A+B"), so expectations stay readable.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "../common/listener_walk.h"

namespace tarnwick::parser::testing {

using Walked = ListenerWalk;

// Parses and walks; fails the test on syntax errors. Listener errors
// propagate to the caller.
Walked walk_text(const std::string &text, bool clean = true);

// The root node of the first SELECT item's expression.
Value first_item_expression(const Walked &w);
// The first node of a class in pre-order, or null.
Value find_node(const Walked &w, const std::string &class_name);

// JSON of a value, node ids replaced by "#" + node text, types by their text.
// Keys in `drop` are left out of every map.
std::string render(const Walked &w, const Value &v, const std::set<std::string> &drop = {});
// Keys of positions and declaration order, which most table tests leave out.
const std::set<std::string> &layout_keys();

// The last entry registered for a node (expression entry, else token entry).
Value last_entry(const Walked &w, const Value &node);
// The rendered shape (layout keys dropped) of the first SELECT item's entry.
std::string item_shape(const std::string &text);

// "CODE|message|locations|extensions" of the user error a text raises, or "".
std::string user_error(const std::string &text);
// "CODE: message @line:col" of each infringement a text records.
std::vector<std::string> infringements(const std::string &text);

}  // namespace tarnwick::parser::testing
