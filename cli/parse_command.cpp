// `corvex parse [QUERY | -f FILE | -]`: prints the action list of a Corvex
// text as JSON, or the syntax or user error with its line, column and a caret
// under the place it points at.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli_support.h"
#include "components/parser/selvane/parse_entry.h"
#include "shared/json_writer.h"

namespace tarnwick::cli {

void add_parse_command(CLI::App &app, int &status) {
  auto *cmd = app.add_subcommand("parse", "Print the action list of a Corvex text as JSON");
  auto input = add_text_input(cmd);
  cmd->callback([input, &status] {
    const std::string text = read_text_input(*input);
    start_engine();
    status = run_guarded(text, [&] {
      const auto result = parser::selvane::parse_actions(text, parser::ParserOpts{});
      if (!result) return print_user_error(text, result.error());
      std::cout << shared::to_json(result.value().to_dict_list(), shared::JsonStyle::Indented) << "\n";
      return kExitOk;
    });
  });
}

}  // namespace tarnwick::cli
