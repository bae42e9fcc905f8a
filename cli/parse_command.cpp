// `corvex parse "<text>"`: prints the action list of a Corvex text as JSON,
// or the syntax or user error with its line, column and a caret under the
// place it points at.
#include <CLI/CLI.hpp>

#include <iostream>
#include <sstream>

#include "components/parser/antlr/lorvask/statements/statement_walk.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::cli {

namespace {

// The line of `text` numbered `line` (from 1).
std::string line_of(const std::string &text, int64_t line) {
  std::istringstream in(text);
  std::string s;
  for (int64_t i = 1; std::getline(in, s); ++i) {
    if (i == line) return s;
  }
  return "";
}

int report_error(const std::string &text, const shared::UserException &e) {
  std::cerr << "error " << e.code() << ": " << e.message() << "\n";
  const shared::Value &loc = e.location();
  if (loc.is_list() && !loc.as_list().empty() && loc.as_list().front().is_map()) {
    const auto &m = loc.as_list().front().as_map();
    const shared::Value *line = m.find("line"), *column = m.find("column");
    if (line && column && line->is_int() && column->is_int()) {
      std::cerr << "  at line " << line->as_int() << ", column " << column->as_int() << "\n";
      std::cerr << "  " << line_of(text, line->as_int()) << "\n";
      std::cerr << "  " << std::string(static_cast<size_t>(std::max<int64_t>(0, column->as_int())), ' ') << "^\n";
    }
  }
  return 1;
}

}  // namespace

void add_parse_command(CLI::App &app) {
  auto *cmd = app.add_subcommand("parse", "Print the action list of a Corvex text as JSON");
  auto text = std::make_shared<std::string>();
  cmd->add_option("text", *text, "Corvex text")->required();
  cmd->callback([text] {
    try {
      auto actions = parser::lorvask::parse_statement_actions(*text);
      std::cout << shared::to_json(actions.to_dict_list(), shared::JsonStyle::Indented) << "\n";
    } catch (const shared::UserException &e) {
      throw CLI::RuntimeError(report_error(*text, e));
    }
  });
}

}  // namespace tarnwick::cli
