// The texts the round-trip tests run over.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "format_support.h"

namespace tarnwick::format::roundtrip {

std::vector<CorpusText> listener_corpus() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(TW_TEST_DATA_DIR) / ".." / "listener_statements" / "corpus";
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps the texts in the same order on each
  // run and machine.
  std::sort(files.begin(), files.end());
  std::vector<CorpusText> out;
  for (const fs::path &file : files) {
    std::ifstream in(file);
    const nlohmann::json rows = nlohmann::json::parse(in);
    // The last field is true when the recorded result has no "error" key. A row without "text" or
    // "result" throws from at().
    for (const auto &row : rows)
      out.push_back({file.stem().string(), row.at("text").get<std::string>(), !row.at("result").contains("error")});
  }
  return out;
}

std::vector<std::string> parse_shape_texts() {
  std::ifstream in(std::filesystem::path(TW_TEST_DATA_DIR) / ".." / "grammar" / "parse_shape_test.cpp");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string src = ss.str();
  std::vector<std::string> out;
  // Captures the row kind, the text and the expected shape, stepping over escaped quotes inside
  // each literal. The pattern itself contains a quote after a parenthesis, hence the raw string's
  // own delimiter.
  static const std::regex row(R"re(\{(kExpr|kSingle|kMulti),\s*"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator(src.begin(), src.end(), row); it != std::sregex_iterator(); ++it) {
    if ((*it)[3].str().find("syntax error") != std::string::npos) continue;
    // An expression row is not a statement by itself, so a + b becomes SELECT a + b; the other two
    // kinds are used as written.
    std::string text = (*it)[1].str() == "kExpr" ? "SELECT " : "";
    const std::string raw = (*it)[2].str();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        const char c = raw[++i];
        // Undoes the C++ escapes: \n and \t become the control characters, and another escaped
        // character stands for itself, so \" gives a plain quote.
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        text += raw[i];
      }
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace tarnwick::format::roundtrip
