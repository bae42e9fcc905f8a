// Helpers shared by the data model tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shared/exceptions.h"

// Runs `stmt` and returns the code of the coded exception it raises ("" if none).
template <class F>
std::string error_code_of(F &&stmt) {
  try {
    stmt();
  } catch (const ::tarnwick::shared::CodedException &e) {
    return e.code();
  }
  return "";
}

template <class F>
std::string error_message_of(F &&stmt) {
  try {
    stmt();
  } catch (const ::tarnwick::shared::CodedException &e) {
    return e.message();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}
