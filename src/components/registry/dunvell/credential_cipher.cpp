// AES-256-GCM sealing of credential-holding registry rows.
#include "components/registry/dunvell/credential_cipher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "components/registry/dunvell/error_codes.h"
#include "components/registry/dunvell/registry_rows.h"
#include "shared/exceptions.h"
#include "shared/redaction.h"

namespace tarnwick::registry {

using shared::ApplicationException;
using shared::UserException;

namespace {

// Encrypts the columns of registry rows that hold credentials, and opens or masks them on the way
// out. check_before_write rejects a masked credential and resolves the key; seal_rows replaces
// params, unnamed_dependencies, properties and formula with marked ciphertext; open_rows reverses
// that, and redact_rows opens a row and then masks it. They take the key from key(), which keeps
// it in key_ after the first lookup. Each ciphertext is bound to the row's project, id and column,
// so these must be the same at sealing and at opening.
constexpr const char *kSealedKey = "tw_sealed";
// The formula is a text column, so its mark is a prefix; the JSON columns use a map whose single
// key is kSealedKey.
constexpr const char *kSealedTextPrefix = "tw_sealed:";
// In bytes: the AES-256 key, the usual 96-bit GCM nonce and the full 128-bit tag. Nonce and tag
// lengths also fix where open_text cuts the stored bytes.
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

std::string base64(const std::string &bytes) {
  // Four characters for every three bytes begun, plus the NUL that EVP_EncodeBlock writes: 28
  // bytes need 41, and the resize to n = 40 drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                          reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

std::optional<std::string> unbase64(const std::string &text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                          reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes. 28 bytes are stored as 40 characters
  // ending in "==", which decode to 30, so 2 are cut off again.
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// Frees the context on every way out, exceptions included. Creation can fail, so the users test
// ctx before their first call with it.
struct CipherCtx {
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// The result is "v1:" and the base64 of nonce, ciphertext and tag in that order. GCM does not pad,
// so 5 bytes of text make 12 + 5 + 16 = 33 bytes, or 44 characters after the "v1:".
std::string seal_text(const std::vector<unsigned char> &key, const std::string &plain, const std::string &aad) {
  unsigned char nonce[kNonceBytes];
  // A new nonce for each text: using one twice under the same key breaks both the secrecy and the
  // authentication of GCM.
  if (RAND_bytes(nonce, sizeof nonce) != 1) throw std::runtime_error("no random bytes for a nonce");
  CipherCtx c;
  std::string out(reinterpret_cast<char *>(nonce), kNonceBytes);
  std::string cipher(plain.size(), '\0');
  int len = 0;
  // The update with a null output feeds in the associated data, which is authenticated but not
  // stored; it has to come before the text. The tag exists only after the final call.
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(cipher.data()), &len,
                              reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size())) == 1;
  int final_len = 0;
  unsigned char tag[kTagBytes];
  ok = ok && EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(cipher.data()) + len, &final_len) == 1 &&
       EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
  if (!ok) throw std::runtime_error("credential encryption failed");
  out += cipher;
  out.append(reinterpret_cast<char *>(tag), kTagBytes);
  return "v1:" + base64(out);
}

// Returns nothing for an unknown version mark, bad base64, too few bytes or a failed tag check
// alike; the callers turn that into kRegistryDecryptionFailed.
std::optional<std::string> open_text(const std::vector<unsigned char> &key, const std::string &sealed,
                                     const std::string &aad) {
  if (sealed.rfind("v1:", 0) != 0) return std::nullopt;
  std::optional<std::string> raw = unbase64(sealed.substr(3));
  // Nonce and tag alone make 28 bytes, the sealed form of an empty text. The test also keeps the
  // subtraction for cipher_len from wrapping around.
  if (!raw || raw->size() < kNonceBytes + kTagBytes) return std::nullopt;
  const auto *bytes = reinterpret_cast<const unsigned char *>(raw->data());
  size_t cipher_len = raw->size() - kNonceBytes - kTagBytes;
  std::string plain(cipher_len, '\0');
  CipherCtx c;
  int len = 0, final_len = 0;
  unsigned char tag[kTagBytes];
  std::copy(bytes + kNonceBytes + cipher_len, bytes + raw->size(), tag);
  // The tag must be set before the final call, because that call compares it.
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.data(), bytes) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(plain.data()), &len, bytes + kNonceBytes,
                              static_cast<int>(cipher_len)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(plain.data()) + len, &final_len) == 1;
  // `plain` is filled before the tag has been checked, so its content must not leave this function
  // when the check fails.
  if (!ok) return std::nullopt;
  return plain;
}

// Ties a ciphertext to its place: one copied to another row or column fails to open. Changing this
// format or a column name makes the rows sealed so far unreadable.
std::string aad_of(const std::string &project, const std::string &id, const char *column) {
  return project + "\n" + id + "\n" + column;
}

bool holds_placeholder(const Value &v) {
  std::vector<std::string> texts;
  parser::stored_literal_texts(v, texts);
  // A substring test, so a longer literal that contains the placeholder counts too.
  for (const std::string &t : texts)
    if (t.find(shared::kRedactedSecret) != std::string::npos) return true;
  return false;
}

// The mark must be the map's only key; a map with further keys beside it is taken as plain data.
bool is_sealed_json(const Value &v) {
  return v.is_map() && v.as_map().size() == 1 && v.as_map().contains(kSealedKey);
}

// Keys of in-memory registries live as long as the process.
std::vector<unsigned char> &process_key() {
  static std::vector<unsigned char> key;
  static std::once_flag once;
  // When the random source fails, the exception leaves the flag unset and the next caller tries
  // again.
  std::call_once(once, [] {
    key.resize(kKeyBytes);
    if (RAND_bytes(key.data(), kKeyBytes) != 1) throw std::runtime_error("no random bytes for a key");
  });
  return key;
}

std::vector<unsigned char> parse_key(const std::string &content, const std::string &path) {
  std::string text = content;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::vector<unsigned char> key;
  // Hexadecimal form: 64 digits and a line feed are 65 bytes, trimmed to 64. The raw form below is
  // measured on the untrimmed content, because a raw key may well end in a byte that counts as
  // white space.
  if (text.size() == 2 * kKeyBytes &&
      std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    for (size_t i = 0; i < kKeyBytes; ++i) key.push_back(static_cast<unsigned char>(std::stoi(text.substr(2 * i, 2), nullptr, 16)));
  } else if (content.size() == kKeyBytes) {
    key.assign(content.begin(), content.end());
  } else {
    throw ApplicationException(codes::kRegistryKeyNotConfigured,
                               "The registry key file '" + path + "' must hold 32 bytes or 64 hexadecimal digits");
  }
  return key;
}

// Returns nothing only when the file cannot be opened. A file that opens but has too wide a mode
// or malformed content raises instead, so callers do not mistake it for a missing one.
std::optional<std::vector<unsigned char>> read_key_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // As ssh does with a private key: a key others may read is no secret.
  struct stat st {};
  // Any group or other bit is enough to refuse: 0640 leaves 040 after the mask, 0600 leaves 0.
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw UserException(codes::kRegistryKeyFileTooOpen,
                        std::string("Permissions ") + mode + " for the registry key file '" + path +
                            "' are too open: it must not be accessible by group or others (chmod 600 '" + path + "')");
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parse_key(buffer.str(), path);
}

// Creates the key file with owner-only access; a file made meanwhile by
// another writer wins.
std::vector<unsigned char> create_key_file(const std::string &path) {
  std::vector<unsigned char> key(kKeyBytes);
  if (RAND_bytes(key.data(), kKeyBytes) != 1) throw std::runtime_error("no random bytes for a key");
  // O_EXCL lets one of several concurrent writers create the file; the others fail here and read
  // the winner's key. The mode is set at creation, so the file is at no time open to others.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (auto existing = read_key_file(path)) return *existing;
    throw ApplicationException(codes::kRegistryKeyNotConfigured, "Could not create the registry key file '" + path + "'");
  }
  static const char *hex = "0123456789abcdef";
  std::string text;
  // Writes the form that parse_key reads back, high half first: the byte 0xA7 becomes "a7".
  for (unsigned char b : key) {
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  text += "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close() stands first so that it runs even after a failed write; its own error counts as well,
  // since a write error may be reported only there.
  ok = ::close(fd) == 0 && ok;
  if (!ok) throw ApplicationException(codes::kRegistryKeyNotConfigured, "Could not write the registry key file '" + path + "'");
  return key;
}

}  // namespace

CredentialCipher::CredentialCipher(const RegistrySession &session) : session_(session) {}

// An empty result means that the row is stored in plain form. It reads the row's params, so a
// sealed row has to be opened first.
std::vector<std::string> CredentialCipher::credential_texts(const datamodel::SQLMFeature &row) {
  return parser::definition_credentials(row.function, row.params, row.unnamed_dependencies);
}

// The first source that applies decides: the key already held, the file named by the setting, the
// process key of an ephemeral session, the session's default file. `create` matters for the last
// one only; a configured file that cannot be opened is an error and is not created.
const std::vector<unsigned char> &CredentialCipher::key(bool create) {
  if (!key_.empty()) return key_;
  if (const char *configured = std::getenv(kRegistryKeyFileSetting); configured && *configured) {
    auto key = read_key_file(configured);
    if (!key)
      throw ApplicationException(codes::kRegistryKeyNotConfigured,
                                 "The registry key file named by " + std::string(kRegistryKeyFileSetting) +
                                     " cannot be read: '" + configured + "'");
    key_ = std::move(*key);
    return key_;
  }
  if (session_.ephemeral()) {
    key_ = process_key();
    return key_;
  }
  std::string path = session_.default_key_file();
  if (path.empty())
    throw ApplicationException(codes::kRegistryKeyNotConfigured,
                               "Storing credentials needs a registry key: set " + std::string(kRegistryKeyFileSetting));
  // Without `create` a missing file raises: a newly made key could not open rows sealed under the
  // lost one.
  if (auto existing = read_key_file(path)) key_ = std::move(*existing);
  else if (create) key_ = create_key_file(path);
  else
    throw UserException(codes::kRegistryKeyNotConfigured,
                        "The registry key file '" + path + "' is missing; stored credentials cannot be read. The key " +
                            "is looked for in the file named by " + kRegistryKeyFileSetting + ", else in '" + path +
                            "' beside the registry file");
  return key_;
}

void CredentialCipher::check_before_write(const std::string &feature_name, const datamodel::SQLMFeature &row) {
  std::vector<std::string> texts = credential_texts(row);
  const parser::CallSignature *sig = parser::find_call_signature(row.function);
  // The placeholder check needs named parameters, so it is passed over for a function without a
  // known signature or params that are not a map.
  if (sig && row.params.is_map()) {
    for (const parser::CallParam &p : sig->params) {
      const Value *expr = row.params.as_map().find(p.name);
      if (expr && (p.secret || p.user_info) && holds_placeholder(*expr))
        throw UserException(codes::kCredentialPlaceholderNotAllowed,
                            "Feature '" + feature_name + "' holds the placeholder " + shared::kRedactedSecret +
                                " in its " + std::string(p.name) +
                                "; write the credential itself, not the text shown in its place");
    }
  }
  // Resolves the key now, creating the default file if need be, so that a key problem surfaces in
  // this check. A row without credentials needs no key.
  if (!texts.empty()) key(true);
}

void CredentialCipher::seal_rows(datamodel::SQLMFeature &row, datamodel::SQLMFeatureComputed &computed) {
  // The test must precede the sealing, which hides the params it reads. One credential is enough
  // to seal all the columns below.
  if (credential_texts(row).empty()) return;
  const auto &k = key(true);
  auto seal_json = [&](Value &column, const char *name) {
    // A null column stays null and unmarked; open_value later passes it through unchanged.
    if (column.is_null()) return;
    std::string plain = json_param(column).as_string();
    column = Value(shared::ValueMap{{kSealedKey, Value(seal_text(k, plain, aad_of(row.project_id, row.id, name)))}});
  };
  seal_json(row.params, "params");
  seal_json(row.unnamed_dependencies, "unnamed_dependencies");
  seal_json(computed.properties, "properties");
  if (computed.formula)
    computed.formula = kSealedTextPrefix + seal_text(k, *computed.formula, aad_of(row.project_id, row.id, "formula"));
}

Value CredentialCipher::open_value(const Value &column, const std::string &project_id, const std::string &id,
                                   const char *name) {
  // Plain columns come back as they are, without a key lookup.
  if (!is_sealed_json(column)) return column;
  const Value &sealed = *column.as_map().find(kSealedKey);
  std::optional<std::string> plain;
  // A mark whose value is not a string leaves `plain` empty and ends in the same error as a failed
  // tag check.
  if (sealed.is_string()) plain = open_text(key(false), sealed.as_string(), aad_of(project_id, id, name));
  if (!plain)
    throw ApplicationException(codes::kRegistryDecryptionFailed,
                               "The stored " + std::string(name) + " of a registry row failed authentication (id " + id +
                                   "): the registry key does not match or the row was altered");
  return json_column(Value(*plain));
}

void CredentialCipher::open_rows(datamodel::SQLMFeature &row, datamodel::SQLMFeatureComputed &computed) {
  // The params decide for the whole row: when they are not sealed, nothing else is looked at. This
  // also makes a second call on an opened row do nothing.
  if (!is_sealed_json(row.params)) return;
  row.params = open_value(row.params, row.project_id, row.id, "params");
  row.unnamed_dependencies = open_value(row.unnamed_dependencies, row.project_id, row.id, "unnamed_dependencies");
  computed.properties = open_value(computed.properties, row.project_id, row.id, "properties");
  // Cutting off the 10 characters of "tw_sealed:" leaves the text from "v1:" on, which open_text
  // expects.
  if (computed.formula && computed.formula->rfind(kSealedTextPrefix, 0) == 0) {
    std::optional<std::string> plain = open_text(key(false), computed.formula->substr(std::string(kSealedTextPrefix).size()),
                                                 aad_of(row.project_id, row.id, "formula"));
    if (!plain)
      throw ApplicationException(codes::kRegistryDecryptionFailed,
                                 "The stored formula of a registry row failed authentication (id " + row.id +
                                     "): the registry key does not match or the row was altered");
    computed.formula = *plain;
  }
}

void CredentialCipher::redact_rows(datamodel::SQLMFeature &row, datamodel::SQLMFeatureComputed &computed) {
  // Plain rows too: a row kept before its credentials were known as such
  // (a password in a DSN's parameters) is shown masked all the same.
  open_rows(row, computed);
  // Collected once, after opening and before the first masking: once params are masked, the
  // credentials could no longer be read from them to mask the other columns.
  const std::vector<std::string> secrets = credential_texts(row);
  if (secrets.empty()) return;
  row.params = shared::mask_credentials_in_value(row.params, secrets);
  row.unnamed_dependencies = shared::mask_credentials_in_value(row.unnamed_dependencies, secrets);
  computed.properties = shared::mask_credentials_in_value(computed.properties, secrets);
  if (computed.formula) computed.formula = shared::mask_credentials(*computed.formula, secrets);
}

}  // namespace tarnwick::registry
