// Text input, exit codes and error rendering of the corvex commands.
#include "cli_support.h"

#include "cli_logging.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "components/parser/error_display.h"
#include "components/translator/functions/library.h"

namespace tarnwick::cli {

// CLI11 keeps references to the two strings and fills them while parsing, so the command's
// callback must hold the returned pointer to keep them alive once this function returns.
std::shared_ptr<TextInput> add_text_input(CLI::App *cmd) {
  auto input = std::make_shared<TextInput>();
  auto *query = cmd->add_option("query", input->query, "Corvex text, or - to read it from standard input");
  auto *file = cmd->add_option("-f,--file", input->file, "Read the Corvex text from FILE")->check(CLI::ExistingFile);
  // Giving both forms fails in the parser itself; giving neither passes it and is refused by
  // read_text_input.
  query->excludes(file);
  add_verbose_flag(cmd);
  cmd->footer(kExitCodesHelp);
  return input;
}

std::string read_text_input(const TextInput &input) {
  if (!input.file.empty()) {
    std::ifstream in(input.file, std::ios::binary);
    if (!in) throw CLI::ValidationError("--file", "cannot read " + input.file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Empty standard input yields an empty text, since the check below looks only at the argument.
  if (input.query == "-") return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (input.query.empty()) throw CLI::ValidationError("query", "give the Corvex text as QUERY, -f FILE or -");
  return input.query;
}

void keep_until_exit(std::shared_ptr<const void> made) {
  // Never freed: the process ends without running destructors.
  static auto *const kept = new std::vector<std::shared_ptr<const void>>();
  kept->push_back(std::move(made));
}

void start_engine() {
  // The initialiser runs on the first call alone; if it throws, the next call tries again.
  static const bool started = [] {
    datamodel::initialize_datamodel();
    return true;
  }();
  (void)started;
}

db::ConnectionOptions run_database_options(const std::string &path) {
  db::ConnectionOptions options;
  options.path = path.empty() ? ":memory:" : path;
  return options;
}

int print_user_error(const std::string &text, const shared::UserException &e) {
  std::cerr << parser::render_user_error(e, text);
  return kExitUserError;
}

// Rethrows the error to choose by its type. CLI::Error derives from std::exception, so its handler
// must stand before that one, or a usage error would be printed as internal. Handlers without a
// return fall through to exit code 2.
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
    // A ValidationError, for example, passes through run_guarded to main, which exits with 64.
    throw;  // usage errors are CLI11's to report
  } catch (const std::exception &e) {
    std::cerr << "internal error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "internal error\n";
  }
  return kExitInternalError;
}

}  // namespace tarnwick::cli
