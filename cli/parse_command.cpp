// `corvex parse [QUERY | -f FILE | -]`: prints the action list of a Corvex
// text as JSON, or the syntax or user error with its line, column and a caret
// under the place it points at.
#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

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

void write_indented(Output &out, const shared::Value &value, int depth, int levels);

// A string as shared::to_json writes it: printable ASCII other than the
// quote and the backslash is copied as it is.
void write_string(Output &out, std::string_view s) {
  static constexpr std::array<bool, 256> kCopied = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return t;
  }();
  for (const char ch : s) {
    if (!kCopied[static_cast<unsigned char>(ch)]) {
      out.text += shared::json_quote(s);
      return;
    }
  }
  const size_t at = out.text.size();
  if (out.text.capacity() < at + s.size() + 2) out.text.reserve(2 * (at + s.size() + 2));
  out.text.append(s.size() + 2, '"');
  std::memcpy(out.text.data() + at + 1, s.data(), s.size());
}

// A plain value as shared::to_json writes it; false for any other.
bool write_plain(Output &out, const shared::Value &value) {
  switch (value.kind()) {
    case shared::Value::Kind::Null: out.text += "null"; return true;
    case shared::Value::Kind::Bool: out.text += value.as_bool() ? "true" : "false"; return true;
    case shared::Value::Kind::Int: {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, value.as_int()).ptr;
      out.text.append(digits, end);
      return true;
    }
    case shared::Value::Kind::String: write_string(out, value.as_string()); return true;
    default: return false;
  }
}

// A map's entries as shared::to_json with JsonStyle::Indented writes the
// map at the indentation of `depth`, their values laid out to `levels`.
void write_entries(Output &out, const std::vector<shared::ValueMap::Entry> &entries, int depth, int levels) {
  if (entries.empty()) {
    out.text += "{}";
    return;
  }
  const size_t indent = static_cast<size_t>(4 * (depth + 1));
  out.text += '{';
  bool first = true;
  for (const auto &[key, item] : entries) {
    out.text += first ? "\n" : ",\n";
    first = false;
    out.text.append(indent, ' ');
    write_string(out, key);
    out.text += ": ";
    write_indented(out, item, depth + 1, levels - 1);
  }
  out.text += '\n';
  out.text.append(indent - 4, ' ');
  out.text += '}';
}

// Writes `value` as shared::to_json with JsonStyle::Indented writes it, at
// the indentation of `depth`, one piece at a time: the outer `levels` of
// lists and maps are laid out here and what they hold is written one item
// after the other, so the JSON of a statement with half a million records is
// never held whole. Line breaks in that layout are all between values (a
// string's own are escaped), so an item's text is indented by its lines.
void write_indented(Output &out, const shared::Value &value, int depth, int levels) {
  if (levels >= 0 && value.is_map()) {
    // A deferred map (a long list's item) is written from its source, so
    // that writing the list does not make every item's entries at once.
    const shared::ValueMap &map = value.as_map();
    if (const shared::ValueMapSource *source = map.deferred_source()) {
      thread_local std::vector<shared::ValueMap::Entry> scratch;
      source->fill(map.deferred_index(), scratch);
      write_entries(out, scratch, depth, levels);
      return;
    }
    write_entries(out, map.entries(), depth, levels);
    return;
  }
  if (levels > 0 && value.is_list() && !value.as_list().empty()) {
    const std::string inner(static_cast<size_t>(4 * (depth + 1)), ' ');
    const shared::ValueList &items = value.as_list();
    out.text += "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
      out.text += inner;
      write_indented(out, items[i], depth + 1, levels - 1);
      out.text += i + 1 < items.size() ? ",\n" : "\n";
      out.flush_if_full();
    }
    out.text.append(inner, 0, inner.size() - 4);
    out.text += "]";
    return;
  }
  if (write_plain(out, value)) return;
  const std::string outer(static_cast<size_t>(4 * depth), ' ');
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
      auto result = parser::selvane::parse_actions(text, parser::ParserOpts{});
      if (!result) return print_user_error(text, result.error());
      // Laid out here down to the items of a constructor's parameter lists
      // (action list, action, feature list, feature, parameters, a list
      // parameter): a long list's records and names are written one at a time.
      Output out{std::cout, {}};
      shared::Value actions = result.value().to_dict_list();
      write_indented(out, actions, 0, 6);
      out.text += "\n";
      out.flush();
      leave_to_exit(std::move(actions));
      leave_to_exit(std::move(result));
      return kExitOk;
    });
  });
}

}  // namespace tarnwick::cli
