// `corvex format` run in process as the CLI runs it. Exit code 2 is an
// internal error, one that is not the text's fault: the FORMAT action's slot
// is emptied (a build without the statement actions) or stands for a
// formatter that fails; either way nothing goes to standard output and the
// error is reported as internal, not as an error in the query.
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_support.h"
#include "components/orchestrator/services.h"
#include "components/translator/functions/library.h"

namespace tarnwick::cli {
void add_format_command(CLI::App &app, int &status);
}

namespace tarnwick::cli {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome run_format(std::vector<std::string> args) {
  CLI::App app;
  int status = kExitOk;
  add_format_command(app, status);
  args.insert(args.begin(), "format");
  std::reverse(args.begin(), args.end());  // CLI11 reads the vector from the back
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  app.parse(args);
  Outcome r{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return r;
}

class FormatExitCodes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    datamodel::initialize_datamodel();
    orchestrator::register_engine_components();
  }
};

TEST_F(FormatExitCodes, InternalErrorsExitTwo) {
  EXPECT_EQ(run_format({"SELECT a + 1 AS b"}).status, kExitOk);

  struct Case {
    const char *what;
    std::function<void(orchestrator::EngineServices &)> break_it;
    const char *message;
  };
  const Case cases[] = {
      {"the FORMAT action is not registered",
       [](orchestrator::EngineServices &s) { s.get_formatted_query.clear(); },
       "internal error COMPONENT-NOT-REGISTERED: get_formatted_query is provided by the statement actions "
       "component, which is not registered\n"},
      {"the formatter fails",
       [](orchestrator::EngineServices &s) {
         s.get_formatted_query.bind([](auto &&...) -> std::optional<std::string> {
           throw std::logic_error("layout lost its place");
         });
       },
       "internal error: layout lost its place\n"},
  };
  for (const Case &c : cases) {
    orchestrator::ServicesOverride broken;
    c.break_it(broken.table());
    const Outcome r = run_format({"SELECT a + 1 AS b"});
    EXPECT_EQ(r.status, kExitInternalError) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.message) << c.what;
  }
  // A refusal of the text itself stays an error in the query.
  orchestrator::ServicesOverride broken;
  broken->get_formatted_query.clear();
  EXPECT_EQ(run_format({"SELECT a FROM"}).status, kExitUserError);
}

// Texts whose records do not carry all they say are laid out from their own
// text, found before or after the extraction; a text of other statements
// than SELECT is answered unchanged, once, however often it is formatted.
TEST_F(FormatExitCodes, EveryTextHasItsAnswer) {
  for (const auto &[text, answer] :
       {std::pair<const char *, const char *>{"EXPLAIN SELECT a", "EXPLAIN\nSELECT A\n"},
        {"SELECT A FROM T FOR B := C", "SELECT A\nFROM T\nFOR B := C\n"},
        {"DROP FEATURE x\n",
         "/* Formatting is not supported for this query: only SELECT queries can be formatted */\nDROP FEATURE x\n"}}) {
    const Outcome r = run_format({text});
    EXPECT_EQ(r.status, kExitOk) << text;
    EXPECT_EQ(r.out, answer) << text;
    EXPECT_EQ(run_format({r.out}).out, r.out) << text;
  }
}

}  // namespace
}  // namespace tarnwick::cli
