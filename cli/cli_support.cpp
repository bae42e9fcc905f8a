// Text input, exit codes and error rendering of the corvex commands.
#include "cli_support.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "db/duckdb_connection.h"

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

shared::Value location_field(const shared::Value &loc, const char *name) {
  if (loc.is_map()) {
    const shared::Value *v = loc.as_map().find(name);
    return v ? *v : shared::Value();
  }
  if (loc.is_object() && loc.as_object()) return loc.as_object()->get_attr(name).value_or(shared::Value());
  return shared::Value();
}

}  // namespace

std::shared_ptr<TextInput> add_text_input(CLI::App *cmd) {
  auto input = std::make_shared<TextInput>();
  auto *query = cmd->add_option("query", input->query, "Corvex text, or - to read it from standard input");
  auto *file = cmd->add_option("-f,--file", input->file, "Read the Corvex text from FILE")->check(CLI::ExistingFile);
  query->excludes(file);
  cmd->footer(kExitCodesHelp);
  return input;
}

std::string read_text_input(const TextInput &input) {
  if (!input.file.empty()) {
    std::ifstream in(input.file, std::ios::binary);
    if (!in) throw CLI::ValidationError("--file", "cannot read " + input.file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (input.query == "-") return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (input.query.empty()) throw CLI::ValidationError("query", "give the Corvex text as QUERY, -f FILE or -");
  return input.query;
}

int print_user_error(const std::string &text, const shared::UserException &e) {
  std::cerr << "error " << e.code() << ": " << e.message() << "\n";
  const shared::Value &locations = e.location();
  if (!locations.is_list()) return kExitUserError;
  for (const shared::Value &loc : locations.as_list()) {
    const shared::Value line = location_field(loc, "line"), column = location_field(loc, "column");
    if (!line.is_int() || !column.is_int()) continue;
    std::cerr << "  at line " << line.as_int() << ", column " << column.as_int() << "\n";
    std::cerr << "  " << line_of(text, line.as_int()) << "\n";
    std::cerr << "  " << std::string(static_cast<size_t>(std::max<int64_t>(0, column.as_int())), ' ') << "^\n";
  }
  return kExitUserError;
}

int report_error(const std::string &text, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const shared::UserException &e) {
    return print_user_error(text, e);
  } catch (const shared::CodedException &e) {
    // Not the text's fault: an internal error, reported as such.
    std::cerr << "internal error " << e.code() << ": " << e.message() << "\n";
  } catch (const db::DatabaseError &e) {
    std::cerr << "error: " << e.what() << "\n";
    return kExitUserError;
  } catch (const CLI::Error &) {
    throw;  // usage errors are CLI11's to report
  } catch (const std::exception &e) {
    std::cerr << "internal error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "internal error\n";
  }
  return kExitInternalError;
}

}  // namespace tarnwick::cli
