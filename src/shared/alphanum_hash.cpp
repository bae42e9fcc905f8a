// Short hashes: SHA-256 digest re-encoded over a small alphabet.
#include "shared/alphanum_hash.h"

#include <openssl/sha.h>

#include <algorithm>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::shared {

std::string custom_base_encode(std::vector<uint8_t> num, std::string_view alphabet) {
  if (alphabet.size() < 2) throw ValueError("alphabet must have at least two characters");
  const uint32_t base = static_cast<uint32_t>(alphabet.size());
  std::string digits;
  // Schoolbook division of the big-endian byte string by the base until zero.
  size_t start = 0;
  while (start < num.size() && num[start] == 0) ++start;
  while (start < num.size()) {
    uint32_t rem = 0;
    for (size_t i = start; i < num.size(); ++i) {
      uint32_t cur = (rem << 8) | num[i];
      num[i] = static_cast<uint8_t>(cur / base);
      rem = cur % base;
    }
    digits += alphabet[rem];
    while (start < num.size() && num[start] == 0) ++start;
  }
  if (digits.empty()) return std::string(1, alphabet[0]);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string custom_base_encode(uint64_t num, std::string_view alphabet) {
  std::vector<uint8_t> bytes(8);
  for (int i = 7; i >= 0; --i, num >>= 8) bytes[i] = static_cast<uint8_t>(num & 0xFF);
  return custom_base_encode(std::move(bytes), alphabet);
}

std::string alphanum_hash(std::string_view input, size_t length, bool case_sensitive) {
  std::vector<uint8_t> digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char *>(input.data()), input.size(), digest.data());
  std::string encoded =
      custom_base_encode(std::move(digest), case_sensitive ? kHashAlphabetMixed : kHashAlphabetUpper);
  std::string out;
  out.reserve(length);
  while (out.size() < length) out += encoded.substr(0, length - out.size());
  return out;
}

std::string alphanum_hash_value(const Value &input, int64_t length, bool case_sensitive) {
  if (input.is_null())
    throw ApplicationException(codes::ALPHANUMHASH_ON_NONE, "Input string cannot be None using alphanum_hash()");
  if (length < 0) throw ValueError("length must not be negative");
  if (input.is_list()) return alphanum_hash(to_json(input, JsonStyle::Standard), length, case_sensitive);
  if (const std::string *s = input.string_like()) return alphanum_hash(*s, length, case_sensitive);
  throw TypeError("alphanum_hash() expects a string or a tuple");
}

}  // namespace tarnwick::shared
