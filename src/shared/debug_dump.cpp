// Local debug dump of a request's output record (see debug_dump.h).
#include "shared/debug_dump.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>

#include "shared/alphanum_hash.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/log_serialize.h"
#include "shared/logging.h"
#include "shared/pyrepr.h"
#include "shared/rewrite_summary.h"

namespace tarnwick::shared {

namespace fs = std::filesystem;

namespace {

const log::Logger &logger() {
  static const log::Logger &l = log::get_logger("shared.context_vars");
  return l;
}

// Three digits are a minimum, not a limit: 7 gives "007" and 1234 gives "1234". Names therefore
// sort in numeric order up to 999.
std::string pad3(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(n));
  return buf;
}

std::string utc_stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
  return buf;
}

void write_file(const fs::path &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot open " + path.string() + " for writing");
  out << content;
  // Closing flushes the buffer, so an error such as a full disk shows in the check below; left to
  // the destructor, it would pass unnoticed.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool plain_value(const Value &v) {
  return v.is_null() || v.is_bool() || v.is_int() || v.is_float() || v.is_string() || v.kind() == Value::Kind::BigInt;
}

// Turns each backslash followed by "n" into a real line break, so that escaped text reads as
// lines: the four characters a, \, n, b become three. A backslash at the very end is kept.
std::string text_content(const Value &v) {
  std::string text = py_str(v), out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Makes one path component of any name: "a/b" becomes "a_b", and ".." becomes "_..", which no
// longer leads to the parent directory.
std::string safe_file_component(std::string_view name) {
  std::string out;
  for (char c : name) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  if (out.find_first_not_of('.') == std::string::npos) out = "_" + out;  // "", ".", "..", "..."
  constexpr size_t kMaxBytes = 180;
  if (out.size() > kMaxBytes) {
    // out[cut] is the first byte dropped, so the cut moves back until that byte begins a
    // character. With a three-byte character at bytes 179 to 181, byte 180 is a continuation byte
    // and the cut lands on 179.
    size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
    // The hash is taken from the whole original name, so long names that differ only after the cut
    // still get different endings. The result has at most 180 + 1 + 8 = 189 bytes, which leaves
    // room for the number and extension within the usual 255-byte limit.
    out = out.substr(0, cut) + "_" + alphanum_hash(name, 8);
  }
  return out;
}

fs::path write_output_to_files(const fs::path &base) {
  const fs::path dump_dir = base / ("request_" + utc_stamp());
  Value::MapPtr record = get_output_record();
  // The path is returned even when nothing is written, so a caller cannot take it as proof that
  // the directory exists.
  if (!record || record->empty()) return dump_dir;

  // Full entry name -> order number (last position wins).
  std::map<std::string, int64_t, std::less<>> numbers;
  ValueMap index_mapping;
  if (const Value *metadata = record->find("metadata"); metadata && metadata->is_map()) {
    if (const Value *numbering = metadata->as_map().find("numbering"); numbering && numbering->is_list()) {
      const ValueList &list = numbering->as_list();
      for (size_t i = 0; i < list.size(); ++i) numbers[py_str(list[i])] = static_cast<int64_t>(i) + 1;
    }
  }
  // The same numbers as padded text, the form handed to the rewrite summary.
  for (const auto &[name, n] : numbers) index_mapping.set(name, pad3(n));

  for (const auto &[ns, entries_value] : *record) {
    if (ns == "metadata" || !entries_value.is_map()) continue;
    const ValueMap &entries = entries_value.as_map();
    // -1 means that no numbered entry has been seen yet; real numbers start at 1. Entries numbered
    // 2 and 5 in namespace "ns" give the directory "002-005.ns".
    int64_t lo = -1, hi = -1;
    for (const auto &[name, value] : entries) {
      auto it = numbers.find(ns + "." + name);
      if (it == numbers.end()) continue;
      lo = lo < 0 ? it->second : std::min(lo, it->second);
      hi = std::max(hi, it->second);
    }
    // A namespace without any numbered entry is left out entirely. In one that is written, an
    // unnumbered entry gets "000" and so sorts before the others.
    if (lo < 0) continue;
    const fs::path ns_dir = dump_dir / (pad3(lo) + "-" + pad3(hi) + "." + safe_file_component(ns));
    fs::create_directories(ns_dir);
    for (const auto &[name, value] : entries) {
      auto it = numbers.find(ns + "." + name);
      const std::string number = it == numbers.end() ? "000" : pad3(it->second);
      const std::string stem = number + "." + safe_file_component(name);
      if (plain_value(value)) {
        write_file(ns_dir / (stem + (name == "query_sql" ? ".sql" : ".txt")), text_content(value));
      } else {
        std::string json = to_json(serialize_object_for_logging(value), JsonStyle::Indented);
        write_file(ns_dir / (stem + ".json"), json);
      }
    }
    // Only the summary is guarded: if it fails, a warning is logged and the next namespace
    // follows. Errors from creating the directory or writing the entries above pass to the caller
    // and end the dump.
    try {
      SummarySteps summary = process_local_features_for_summary(entries, index_mapping, ns);
      if (summary.steps.empty() || !summary.last_number) continue;
      const std::string prefix = pad3(*summary.last_number) + ".local_features rewrites summary";
      write_file(ns_dir / (prefix + ".txt"), generate_rewrite_summary_txt(summary.steps));
      write_file(ns_dir / (prefix + ".json"), to_json(generate_rewrite_summary_json(summary.steps), JsonStyle::Indented));
    } catch (const std::exception &e) {
      logger().warning("Failed to generate local_features summary", {{"error", e.what()}, {"namespace", ns}});
    }
  }
  return dump_dir;
}

void write_output_to_files_if_local(bool debug_mode) {
  const char *env = std::getenv("ENV");
  // The null test must come before the comparison, because building a string_view from a null
  // pointer is undefined. The dump needs both the debug switch and ENV set to exactly "local".
  if (!debug_mode || !env || std::string_view(env) != "local") return;
  write_output_to_files(kDebugDumpBase);
}

}  // namespace tarnwick::shared
