// The items of long literal lists as the list tests write them: quoted
// strings, and integers, strings and decimals in turn.
#pragma once

#include <string>

namespace tarnwick::testing {

// 'v0','v1',...
inline std::string quoted_strings(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ",'v" : "'v") + std::to_string(i) + "'";
  return out;
}

// 0,'s1',2.5,3,...
inline std::string mixed_literals(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    out += (i ? "," : "") + (i % 3 == 0 ? k : i % 3 == 1 ? "'s" + k + "'" : k + ".5");
  }
  return out;
}

}  // namespace tarnwick::testing
