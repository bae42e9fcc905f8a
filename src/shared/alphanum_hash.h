// Short deterministic alphanumeric hashes, from which generated names
// (table-expression prefixes, entry suffixes, feature names) are made.
// The hash is the SHA-256 digest of the UTF-8 text, read as a big-endian
// 256-bit number and written in base 32 ("123456789ABCDEFGHJKMNPQRSTUVWXYZ")
// or, case-sensitive, base 57; the result is the first `length` characters
// of that encoding repeated endlessly. Generated names depend on these exact
// values: do not change the alphabets or the digest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/value.h"

namespace tarnwick::shared {

inline constexpr std::string_view kHashAlphabetUpper = "123456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::string_view kHashAlphabetMixed = "123456789abcdefghjkmnpqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ";

// A generated key, "ID_" and eight characters of kHashAlphabetUpper, packed
// in the low 40 bits (five per character), or nullopt for any other text.
std::optional<uint64_t> pack_generated_key(std::string_view key);
// The text of the key packed in the low 40 bits of `bits`, written over `out`.
void unpack_generated_key(uint64_t bits, std::string &out);

std::string alphanum_hash(std::string_view input, size_t length = 8, bool case_sensitive = false);
// The generated key "ID_" + alphanum_hash(input), packed as
// pack_generated_key packs it, without writing its text.
uint64_t generated_key_bits(std::string_view input);

// What alphanum_hash (base 32) makes of the 32 bytes of `digest`, read as
// the digest of a text: a name of the same kind for bytes that come from
// elsewhere (a random draw) and need no hashing.
std::string alphanum_hash_of_digest(const uint8_t (&digest)[32], size_t length = 8);

// Host-value form: a string is hashed directly, a list (a tuple of the host)
// through its standard JSON text; null raises ApplicationException
// "ALPHANUMHASH-ON-NONE"; a negative length raises ValueError.
std::string alphanum_hash_value(const Value &input, int64_t length = 8, bool case_sensitive = false);

// The SHA-256 digest of the UTF-8 text as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view input);
// The first 8 of them: the short hash of literal digests, prepared-statement
// ids and stored feature definitions.
std::string hash_str(std::string_view input);

// The non-negative number held in `big_endian` bytes written over
// `alphabet` (at least two characters), most significant digit first.
std::string custom_base_encode(std::vector<uint8_t> big_endian, std::string_view alphabet);
std::string custom_base_encode(uint64_t num, std::string_view alphabet);

}  // namespace tarnwick::shared
