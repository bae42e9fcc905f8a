// `corvex parse [QUERY | -f FILE | -]`: prints the action list of a Corvex
// text as JSON, or the syntax or user error with its line, column and a caret
// under the place it points at.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <string_view>

#include "cli_support.h"
#include "components/parser/selvane/parse_entry.h"
#include "shared/json_writer.h"

namespace tarnwick::cli {

namespace {

// Text on its way to `sink`, handed over a block at a time.
struct Output {
  std::ostream &sink;
  std::string text;
  void flush() {
    sink.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  }
  void flush_if_full() {
    if (text.size() >= (size_t{1} << 20)) flush();
  }
};

// Writes `value` as shared::to_json with JsonStyle::Indented writes it, at
// the indentation of `depth`, one piece at a time: the outer `levels` of
// lists and maps are laid out here and what they hold is written one item
// after the other, so the JSON of a statement with half a million records is
// never held whole. Line breaks in that layout are all between values (a
// string's own are escaped), so an item's text is indented by its lines.
void write_indented(Output &out, const shared::Value &value, int depth, int levels) {
  const std::string inner(static_cast<size_t>(4 * (depth + 1)), ' ');
  const std::string_view outer(inner.data(), inner.size() - 4);
  if (levels > 0 && value.is_list() && !value.as_list().empty()) {
    const shared::ValueList &items = value.as_list();
    out.text += "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
      out.text += inner;
      write_indented(out, items[i], depth + 1, levels - 1);
      out.text += i + 1 < items.size() ? ",\n" : "\n";
      out.flush_if_full();
    }
    out.text += outer;
    out.text += "]";
    return;
  }
  if (levels > 0 && value.is_map() && !value.as_map().empty()) {
    const shared::ValueMap &entries = value.as_map();
    out.text += "{\n";
    size_t left = entries.size();
    for (const auto &[key, item] : entries) {
      out.text += inner;
      out.text += shared::json_quote(key);
      out.text += ": ";
      write_indented(out, item, depth + 1, levels - 1);
      out.text += --left > 0 ? ",\n" : "\n";
      out.flush_if_full();
    }
    out.text += outer;
    out.text += "}";
    return;
  }
  const std::string text = shared::to_json(value, shared::JsonStyle::Indented);
  size_t from = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    out.text.append(text, from, nl + 1 - from);
    out.text += outer;
    from = nl + 1;
  }
  out.text.append(text, from, text.size() - from);
}

}  // namespace

void add_parse_command(CLI::App &app, int &status) {
  auto *cmd = app.add_subcommand("parse", "Print the action list of a Corvex text as JSON");
  auto input = add_text_input(cmd);
  cmd->callback([input, &status] {
    const std::string text = read_text_input(*input);
    start_engine();
    status = run_guarded(text, [&] {
      const auto result = parser::selvane::parse_actions(text, parser::ParserOpts{});
      if (!result) return print_user_error(text, result.error());
      // The action list, each action and its feature list are laid out
      // here; the records they hold are written one at a time.
      Output out{std::cout, {}};
      write_indented(out, result.value().to_dict_list(), 0, 3);
      out.text += "\n";
      out.flush();
      return kExitOk;
    });
  });
}

}  // namespace tarnwick::cli
