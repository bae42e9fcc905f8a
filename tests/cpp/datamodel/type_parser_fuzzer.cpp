// Fuzz entry for the type-text reader: any bytes must be read or refused
// with the reader's own error, and what is read must write itself back.
// Built into the test program (which replays the seed corpus below) and,
// with clang's -fsanitize=fuzzer, as a libFuzzer target.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "datamodel/types/type_parser.h"
#include "shared/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace tarnwick::datamodel;
  std::string text(reinterpret_cast<const char *>(data), size);
  try {
    TypePtr t = deserialize_type(text);
    std::string written = t->serialize(tarnwick::shared::LanguageEnum::CORVEX);
    if (deserialize_type(written)->serialize(tarnwick::shared::LanguageEnum::CORVEX) != written) __builtin_trap();
  } catch (const tarnwick::shared::UserException &e) {
    if (e.code() != "TYPE-DESERIALIZATION-FAILED") __builtin_trap();
  }
  return 0;
}

#ifndef TW_FUZZING
#include <gtest/gtest.h>

TEST(TypeParserFuzzer, SeedCorpusReplays) {
  int replayed = 0;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(TW_TEST_DATA_DIR) + "/type_parser_corpus")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string bytes = buffer.str();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    ++replayed;
  }
  EXPECT_GE(replayed, 5);
}
#endif
