// Format-before-execute settings, the re-run flag and the comparison log.
#include "components/orchestrator/format_settings.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace tarnwick::orchestrator {

namespace {

// Holds the format settings, the per-thread re-run flag and the comparison log. FormatRerunScope
// raises the flag, and format_before_exec_active then answers false on that thread alone, which
// stops a re-run from starting another. The flag does not follow work handed to a different
// thread.
thread_local bool t_in_rerun = false;

std::string_view trim_trailing_newlines(std::string_view s) {
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

void append_to(const std::filesystem::path &file, const std::string &text) {
  std::ofstream out(file, std::ios::out | std::ios::app | std::ios::binary);
  if (!out) throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
  out << text;
  // Closed before the test because buffered text may reach the disk only now, and a failed flush
  // would otherwise go unnoticed.
  out.close();
  if (out.fail()) throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
}

}  // namespace

FormatBeforeExecSettings &format_before_exec() {
  static FormatBeforeExecSettings settings;
  return settings;
}

bool in_format_rerun() { return t_in_rerun; }

bool format_before_exec_active() { return format_before_exec().enabled() && !t_in_rerun; }

// Saving the old value lets scopes nest: an inner one restores true, not false.
FormatRerunScope::FormatRerunScope() : previous_(t_in_rerun) { t_in_rerun = true; }
FormatRerunScope::~FormatRerunScope() { t_in_rerun = previous_; }

std::string format_compare_marker(std::string_view original) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(original.data(), original.size(), digest, &len, EVP_md5(), nullptr);
  static const char *hex = "0123456789abcdef";
  std::string short_hex;
  // Four bytes give eight digits, high half first: 0xA7 becomes `a7`.
  for (unsigned int i = 0; i < 4 && i < len; ++i) {
    short_hex += hex[digest[i] >> 4];
    short_hex += hex[digest[i] & 0xF];
  }
  return "--* QUERY " + short_hex + " *--\n";
}

void log_format_compare(std::string_view original, std::string_view formatted, const std::filesystem::path &dir) {
  std::filesystem::create_directories(dir);
  // Hashed before trimming, so texts differing only in trailing newlines get different markers.
  // The same marker heads all three blocks, which lets a reader match them across files.
  const std::string marker = format_compare_marker(original);
  const std::string_view o = trim_trailing_newlines(original);
  const std::string_view f = trim_trailing_newlines(formatted);
  append_to(dir / "original.txt", marker + std::string(o) + "\n\n");
  append_to(dir / "formatted.txt", marker + std::string(f) + "\n\n");
  append_to(dir / "original_formatted.txt", marker + "\n--- ORIGINAL ---\n" + std::string(o) + "\n" +
                                                "\n--- FORMATTED ---\n" + std::string(f) + "\n\n");
}

}  // namespace tarnwick::orchestrator
