// `corvex parse "<text>"`: prints the action list of a Corvex text as JSON,
// or the syntax or user error with its line, column and a caret under the
// place it points at.
#include <CLI/CLI.hpp>

#include <iostream>
#include <sstream>

#include "components/parser/selvane/parse_entry.h"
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
  if (loc.is_list() && !loc.as_list().empty()) {
    // A location is a record with "line" and "column" (a map, or an engine
    // object answering those attributes).
    const shared::Value &first = loc.as_list().front();
    auto field = [&](const char *name) -> shared::Value {
      if (first.is_map()) {
        const shared::Value *v = first.as_map().find(name);
        return v ? *v : shared::Value();
      }
      if (first.is_object()) return first.as_object()->get_attr(name).value_or(shared::Value());
      return shared::Value();
    };
    const shared::Value line_value = field("line"), column_value = field("column");
    const shared::Value *line = &line_value, *column = &column_value;
    if (line->is_int() && column->is_int()) {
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
    int status = 0;
    try {
      const auto result = parser::selvane::parse_actions(*text, parser::ParserOpts{});
      if (result) {
        std::cout << shared::to_json(result.value().to_dict_list(), shared::JsonStyle::Indented) << "\n";
      } else {
        status = report_error(*text, result.error());
      }
    } catch (const shared::UserException &e) {
      status = report_error(*text, e);
    } catch (const shared::CodedException &e) {
      // Not the text's fault: an internal error, reported as such.
      std::cerr << "internal error " << e.code() << ": " << e.message() << "\n";
      status = 2;
    } catch (const std::exception &e) {
      std::cerr << "internal error: " << e.what() << "\n";
      status = 2;
    }
    if (status != 0) throw CLI::RuntimeError(status);
  });
}

}  // namespace tarnwick::cli
