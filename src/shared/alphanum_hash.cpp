// Short hashes: SHA-256 digest re-encoded over a small alphabet.
#include "shared/alphanum_hash.h"

// The digest's own calls (below) are deprecated in favour of the provider's.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "shared/error_codes.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::shared {

namespace {

// The hash alphabet's characters by value (32 for any other character).
struct HashDigits {
  uint8_t of[256];
  constexpr HashDigits() : of() {
    for (auto &d : of) d = 32;
    for (size_t i = 0; i < kHashAlphabetUpper.size(); ++i)
      of[static_cast<unsigned char>(kHashAlphabetUpper[i])] = static_cast<uint8_t>(i);
  }
};
constexpr HashDigits kHashDigits;
constexpr size_t kGeneratedKeySize = 11;

}  // namespace

std::optional<uint64_t> pack_generated_key(std::string_view key) {
  if (key.size() != kGeneratedKeySize || key[0] != 'I' || key[1] != 'D' || key[2] != '_') return std::nullopt;
  const char *text = key.data();
  uint64_t bits = 0;
  for (size_t i = 3; i < kGeneratedKeySize; ++i) {
    const uint8_t d = kHashDigits.of[static_cast<unsigned char>(text[i])];
    if (d >= 32) return std::nullopt;
    bits = (bits << 5) | d;
  }
  return bits;
}

void unpack_generated_key(uint64_t bits, std::string &out) {
  // Written in place, then made a string once (within its short-string
  // room): a key is read back for every value of a request.
  char key[kGeneratedKeySize] = {'I', 'D', '_'};
  const char *alphabet = kHashAlphabetUpper.data();
  for (size_t i = kGeneratedKeySize; i-- > 3;) {
    key[i] = alphabet[bits & 31];
    bits >>= 5;
  }
  out = std::string(key, kGeneratedKeySize);
}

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

namespace {

using Digest = std::array<uint8_t, SHA256_DIGEST_LENGTH>;

// `v` written at `at`, its most significant byte first.
[[gnu::always_inline]] inline void put_big_endian(uint8_t *at, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(at, &v, sizeof v);
}

// The digest's own block functions: most hashed texts are short names and
// positions, on which the provider's look-ups and context set-up (the EVP
// calls) cost more than the digest itself. A text of up to 55 bytes is a
// single block once padded: it is padded here and the block function run
// on it once, without the buffering and padding of the update and final
// calls (which cost a good part of what the block does).
constexpr size_t kOneBlock = SHA256_CBLOCK - 9;  // room left by the 0x80 byte and the 64-bit length

// The state words after the one block of `input` (at most kOneBlock
// bytes): the digest is these words, big-endian.
void one_block_state(std::string_view input, SHA256_CTX &ctx) {
  if (SHA256_Init(&ctx) != 1) throw std::runtime_error("SHA-256 digest failed");
  unsigned char block[SHA256_CBLOCK] = {};
  if (!input.empty()) std::memcpy(block, input.data(), input.size());
  block[input.size()] = 0x80;
  // The length in bits, big-endian in the last eight bytes (it fits the
  // last four, the others stay zero).
  put_big_endian(block + SHA256_CBLOCK - 4, static_cast<uint32_t>(input.size() * 8));
  SHA256_Transform(&ctx, block);
}

Digest sha256(std::string_view input) {
  Digest digest;
  SHA256_CTX ctx;
  if (input.size() <= kOneBlock) {
    one_block_state(input, ctx);
    for (size_t i = 0; i < 8; ++i) put_big_endian(digest.data() + 4 * i, ctx.h[i]);
    return digest;
  }
  if (SHA256_Init(&ctx) != 1 || SHA256_Update(&ctx, input.data(), input.size()) != 1 ||
      SHA256_Final(digest.data(), &ctx) != 1)
    throw std::runtime_error("SHA-256 digest failed");
  return digest;
}

// Base 32 is 5 bits a digit: the digits are the 5-bit groups of the digest
// read as one big-endian number, most significant group first, leading
// zero groups left out (as a division would leave them out).
std::string base32_digits(const Digest &digest, size_t wanted) {
  constexpr size_t kBits = SHA256_DIGEST_LENGTH * 8;
  size_t top = kBits;  // bits up to the highest set one
  for (size_t i = 0; i < digest.size() && digest[i] == 0; ++i) top -= 8;
  if (top > 0) {
    const uint8_t lead = digest[(kBits - top) / 8];
    for (int b = 7; b >= 0 && !(lead >> b & 1); --b) --top;
  }
  const size_t count = top == 0 ? 1 : (top + 4) / 5;
  // The byte i from the least significant end, zero past the top.
  auto byte = [&](size_t i) -> unsigned { return i < digest.size() ? digest[digest.size() - 1 - i] : 0u; };
  std::string out;
  const size_t n = std::min(wanted, count);
  out.resize(n);
  for (size_t p = 0; p < n; ++p) {
    const size_t low = (count - 1 - p) * 5;  // the group's lowest bit
    const unsigned pair = byte(low / 8 + 1) << 8 | byte(low / 8);
    out[p] = kHashAlphabetUpper[pair >> (low % 8) & 31u];
  }
  return out;
}

// The first eight digits of a digest, as base32_digits reads them, five
// bits each, the first highest, from the digest's top 128 bits: where its
// top 64 bits are not all zero (all but one digest in 2^64), the digits lie
// there. False for any other digest.
bool leading_digits(unsigned __int128 high, uint64_t &out) {
  const auto top_word = static_cast<uint64_t>(high >> 64);
  if (top_word == 0) return false;
  const size_t top = 256 - static_cast<size_t>(__builtin_clzll(top_word));
  const size_t count = (top + 4) / 5;  // at least 39: the eighth digit lies above bit 127
  out = static_cast<uint64_t>(high >> ((count - 8) * 5 - 128)) & ((uint64_t{1} << 40) - 1);
  return true;
}
bool leading_digits(const uint8_t *bytes, uint64_t &out) {
  unsigned __int128 high = 0;
  for (size_t i = 0; i < 16; ++i) high = high << 8 | bytes[i];
  return leading_digits(high, out);
}

// The encoding repeats when it is shorter than asked for (52 digits in
// base 32, 44 in base 57, fewer only for digests with leading zeros).
std::string repeated_to(std::string encoded, size_t length) {
  if (encoded.size() >= length) {
    encoded.resize(length);
    return encoded;
  }
  std::string out;
  out.reserve(length);
  while (out.size() < length) out += encoded.substr(0, length - out.size());
  return out;
}

// The base-32 name of `length` (not zero) characters of a digest.
std::string base32_name(const Digest &digest, size_t length) {
  if (uint64_t digits = 0; length <= 8 && leading_digits(digest.data(), digits)) {
    std::string out(length, '\0');
    for (size_t p = 0; p < length; ++p) out[p] = kHashAlphabetUpper[(digits >> (5 * (7 - p))) & 31u];
    return out;
  }
  return repeated_to(base32_digits(digest, length), length);
}

}  // namespace

std::string alphanum_hash(std::string_view input, size_t length, bool case_sensitive) {
  if (length == 0) return "";
  const Digest digest = sha256(input);
  if (!case_sensitive) return base32_name(digest, length);
  return repeated_to(custom_base_encode(std::vector<uint8_t>(digest.begin(), digest.end()), kHashAlphabetMixed),
                     length);
}

uint64_t generated_key_bits(std::string_view input) {
  if (input.size() <= kOneBlock) {
    // A node's identity text, one block: the digits are read from the
    // state words, without writing the digest out.
    SHA256_CTX ctx;
    one_block_state(input, ctx);
    const unsigned __int128 high = static_cast<unsigned __int128>(uint64_t{ctx.h[0]} << 32 | ctx.h[1]) << 64 |
                                   (uint64_t{ctx.h[2]} << 32 | ctx.h[3]);
    if (uint64_t digits = 0; leading_digits(high, digits)) return digits;
  }
  const Digest digest = sha256(input);
  if (uint64_t digits = 0; leading_digits(digest.data(), digits)) return digits;
  return *pack_generated_key("ID_" + base32_name(digest, 8));
}

std::string alphanum_hash_of_digest(const uint8_t (&bytes)[32], size_t length) {
  if (length == 0) return "";
  Digest digest;
  std::copy(std::begin(bytes), std::end(bytes), digest.begin());
  return base32_name(digest, length);
}

std::string sha256_hex(std::string_view input) {
  static constexpr char kHex[] = "0123456789abcdef";
  const Digest digest = sha256(input);
  std::string out(digest.size() * 2, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

std::string hash_str(std::string_view input) { return sha256_hex(input).substr(0, 8); }

std::string alphanum_hash_value(const Value &input, int64_t length, bool case_sensitive) {
  if (input.is_null())
    throw ApplicationException(codes::ALPHANUMHASH_ON_NONE, "Input string cannot be None using alphanum_hash()");
  if (length < 0) throw ValueError("length must not be negative");
  if (input.is_list()) return alphanum_hash(to_json(input, JsonStyle::Standard), length, case_sensitive);
  if (const std::string *s = input.string_like()) return alphanum_hash(*s, length, case_sensitive);
  throw TypeError("alphanum_hash() expects a string or a tuple");
}

}  // namespace tarnwick::shared
