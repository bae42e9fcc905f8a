// `corvex parse "<text>"`: prints the action list of a Corvex text as JSON,
// or the syntax or user error with its line, column and a caret under the
// place it points at.
#include <CLI/CLI.hpp>

#include <iostream>

#include "components/parser/error_display.h"
#include "components/parser/selvane/parse_entry.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::cli {

namespace {

int report_error(const std::string &text, const shared::UserException &e) {
  std::cerr << parser::render_user_error(e, text);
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
