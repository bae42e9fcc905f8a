// Short hashes: the fixed vectors that generated names depend on.
#include "shared/alphanum_hash.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <random>

#include "shared/exceptions.h"

namespace tarnwick::shared {
namespace {

TEST(AlphanumHash, KnownVectors) {
  EXPECT_EQ(alphanum_hash("abc"), "2FMS3UZS");
  EXPECT_EQ(alphanum_hash("abc", 16, true), "ux8rGnISeVZsCTdC");
  EXPECT_EQ(alphanum_hash("abc", 0), "");
  std::string full = alphanum_hash("abc", 52);
  EXPECT_EQ(full.substr(0, 8), "2FMS3UZS");
  // Longer than the encoding: the encoding repeats from its start.
  std::string sixty = alphanum_hash("abc", 60);
  ASSERT_EQ(sixty.size(), 60u);
  size_t enc_len = sixty.find("2FMS3UZS", 1);
  ASSERT_NE(enc_len, std::string::npos);
  EXPECT_LE(enc_len, 52u);
  EXPECT_EQ(sixty.substr(0, enc_len), full.substr(0, enc_len));
}

// The hash as first written: a one-shot digest, divided down digit by digit.
std::string reference_hash(std::string_view input, size_t length, bool case_sensitive) {
  std::vector<uint8_t> digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char *>(input.data()), input.size(), digest.data());
  std::string encoded =
      custom_base_encode(std::move(digest), case_sensitive ? kHashAlphabetMixed : kHashAlphabetUpper);
  std::string out;
  while (out.size() < length) out += encoded.substr(0, length - out.size());
  return out;
}

TEST(AlphanumHash, SameAsTheDivisionOverRandomInputs) {
  std::mt19937_64 rng(20261217);
  const size_t lengths[] = {8, 8, 8, 1, 16, 51, 52, 60};
  for (int i = 0; i < 100'000; ++i) {
    std::string input(rng() % 40, '\0');
    for (char &c : input) c = static_cast<char>(rng());
    const size_t length = lengths[rng() % std::size(lengths)];
    const bool mixed = rng() % 8 == 0;
    ASSERT_EQ(alphanum_hash(input, length, mixed), reference_hash(input, length, mixed)) << i;
  }
}

// A generated key packed straight from the digest is the key text packed,
// over texts shaped as node identities and random bytes.
TEST(AlphanumHash, GeneratedKeyBitsAsTheKeyText) {
  std::mt19937_64 rng(20261230);
  for (int i = 0; i < 20'000; ++i) {
    std::string input;
    if (i % 2 == 0) {
      input = "rule-" + std::to_string(rng() % 5000) + "-" + std::to_string(rng() % 200) + "-" +
              std::to_string(rng() % 5000) + "-" + std::to_string(rng() % 200);
    } else {
      input.assign(rng() % 40, '\0');
      for (char &c : input) c = static_cast<char>(rng());
    }
    ASSERT_EQ(generated_key_bits(input), pack_generated_key("ID_" + reference_hash(input, 8, false))) << i;
  }
}

// Bytes given as a digest read as the digest of a text does, leading zero
// bytes and bits included.
TEST(AlphanumHash, OfDigestAsTheDivision) {
  std::mt19937_64 rng(20261229);
  for (int i = 0; i < 2'000; ++i) {
    uint8_t digest[32];
    for (uint8_t &b : digest) b = static_cast<uint8_t>(rng());
    const size_t zeros = i % 40 == 0 ? 32 : i % 4 == 0 ? rng() % 32 : 0;
    for (size_t z = 0; z < zeros; ++z) digest[z] = 0;
    if (zeros < 32 && i % 2) digest[zeros] >>= rng() % 8;
    const std::string encoded = custom_base_encode(std::vector<uint8_t>(digest, digest + 32), kHashAlphabetUpper);
    for (const size_t length : {size_t{0}, size_t{1}, size_t{8}, size_t{60}}) {
      std::string want;
      while (want.size() < length) want += encoded.substr(0, length - want.size());
      ASSERT_EQ(alphanum_hash_of_digest(digest, length), want) << i << " " << length;
    }
  }
}

// The digest as the library's one-shot call takes it, for every length
// around the one padded block (55 bytes and under), two blocks and more.
TEST(Sha256Hex, AsTheOneShotDigestAcrossBlockBounds) {
  std::mt19937_64 rng(20261230);
  for (size_t length = 0; length <= 200; ++length) {
    std::string input(length, '\0');
    for (char &c : input) c = static_cast<char>(rng());
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(input.data()), input.size(), digest);
    std::string want;
    for (const unsigned char b : digest) {
      want += "0123456789abcdef"[b >> 4];
      want += "0123456789abcdef"[b & 15];
    }
    ASSERT_EQ(sha256_hex(input), want) << length;
  }
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(AlphanumHash, HostValueForms) {
  EXPECT_EQ(alphanum_hash_value(Value("abc")), "2FMS3UZS");
  // A tuple hashes as its standard JSON text.
  Value tuple = Value::list({"a", 1});
  EXPECT_EQ(alphanum_hash_value(tuple), alphanum_hash("[\n    \"a\",\n    1\n]"));
  EXPECT_EQ(alphanum_hash_value(Value::list()), alphanum_hash("[]"));
  try {
    alphanum_hash_value(Value(), 0);
    FAIL();
  } catch (const ApplicationException &e) {
    EXPECT_EQ(e.code(), "ALPHANUMHASH-ON-NONE");
    EXPECT_EQ(e.message(), "Input string cannot be None using alphanum_hash()");
  }
  EXPECT_THROW(alphanum_hash_value(Value("abc"), -1), ValueError);
}

TEST(CustomBaseEncode, Digits) {
  EXPECT_EQ(custom_base_encode(uint64_t{0}, kHashAlphabetUpper), "1");
  EXPECT_EQ(custom_base_encode(uint64_t{32}, kHashAlphabetUpper), "21");
  EXPECT_EQ(custom_base_encode(uint64_t{31}, kHashAlphabetUpper), "Z");
  EXPECT_EQ(custom_base_encode(uint64_t{255}, "01"), "11111111");
  EXPECT_EQ(custom_base_encode(std::vector<uint8_t>{1, 0}, "0123456789"), "256");
}

}  // namespace
}  // namespace tarnwick::shared
