// `corvex format [QUERY | -f FILE | -] [--width N] [--fix] [--escaped]`:
// prints a Corvex text laid out again by the FORMAT action. The text is the
// user's own, so credentials print as written. A text the action does not
// format (several statements of different kinds, or no SELECT) prints the
// action's own answer, the text behind a comment naming the reason, and
// still exits 0.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "cli_support.h"
#include "components/actions/error_codes.h"
#include "components/actions/format_features.h"
#include "components/orchestrator/dispatcher.h"
#include "components/orchestrator/services.h"
#include "components/parser/selvane/parse_entry.h"
#include "components/translator/format/redaction.h"
#include "shared/bravik.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"

namespace tarnwick::cli {

namespace {

struct FormatFlags {
  int64_t width = 80;
  bool fix = false;
  bool escaped = false;
};

// The answer as it is printed: with one line break at its end (a text read
// from a file brings its own).
int print_answer(const std::string &answer) {
  std::cout << answer << (answer.ends_with('\n') ? "" : "\n");
  return kExitOk;
}

int format_text(const std::string &text, const FormatFlags &flags) {
  struct ContextReset {
    ContextReset() { shared::reset_context_vars(); }
    ~ContextReset() { shared::reset_context_vars(); }
  } reset;
  // Formatting reads no stored feature: the local identity, no registry.
  shared::UserContextScope identity{shared::Value(shared::Bravik::local())};
  format::RedactionModeScope show_credentials(false);

  auto parsed = parser::selvane::parse_actions(text, parser::ParserOpts{});
  if (!parsed) return print_user_error(text, parsed.error());
  const parser::AntlrActions &actions = parsed.value();
  if (const std::optional<std::string> reason = actions::request_form_reason(actions))
    return print_answer(actions::unchanged_answer(*reason, text));
  const actions::FormatSettings settings{flags.width, flags.escaped, flags.fix};
  // A text whose records say less than it does is laid out from its own
  // text, before any feature is extracted from them.
  if (actions::formatting_unsupported_reason(actions))
    return print_answer(actions::format_answer(actions, nullptr, text, settings, {}, true));
  const orchestrator::EngineServices &s = orchestrator::services();
  shared::Value global_properties = s.use_global_properties(actions);
  if (!global_properties.is_map()) global_properties = shared::Value::map();
  global_properties.as_map().set("query", text);
  // As for a FORMAT statement: names are printed as written, never resolved.
  const orchestrator::FeatureDetailsPtr details =
      s.get_feature_details_from_antlr_actions(actions, global_properties, true);
  if (details && details->local_features) orchestrator::check_feature_names(*details->local_features);
  const int status = print_answer(actions::format_answer(actions, details, text, settings, {}, true));
  leave_to_exit(details);
  leave_to_exit(std::move(parsed));
  return status;
}

}  // namespace

void add_format_command(CLI::App &app, int &status) {
  auto *cmd = app.add_subcommand("format", "Print a Corvex text laid out again by FORMAT");
  auto input = add_text_input(cmd);
  auto flags = std::make_shared<FormatFlags>();
  cmd->add_option("--width", flags->width, "Line width of the layout (default 80)")->check(CLI::PositiveNumber);
  cmd->add_flag("--fix", flags->fix, "Apply the strict-syntax fixes");
  cmd->add_flag("--escaped", flags->escaped, "Escape line breaks and tabs of each statement");
  cmd->callback([input, flags, &status] {
    const std::string text = read_text_input(*input);
    start_engine();
    status = run_guarded(text, [&] { return format_text(text, *flags); });
  });
}

}  // namespace tarnwick::cli
