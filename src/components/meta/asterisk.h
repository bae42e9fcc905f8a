// The SHOW expansion: «*(entities)» outside quoted text stands for
// the names that «SHOW entities» lists, joined with ", ".
#pragma once

#include <functional>
#include <string>

#include "components/meta/scanners.h"

namespace tarnwick::meta {

// Receives the text between the parentheses (untrimmed).
using TransformFn = std::function<std::string(const std::string &)>;

Text replace_asterisk_pattern(TextView text, const TransformFn &transform_func);

// The names that "SHOW " + `show_text` lists, joined with ", ".
std::string get_features_str_from_show_text(const std::string &show_text);

}  // namespace tarnwick::meta
