// Temporary stand-ins for shared foundations (see standins.h).
#include "components/parser/standins.h"

#include <openssl/sha.h>
#include <spdlog/spdlog.h>

#include <array>

#include "shared/pyrepr.h"

namespace tarnwick::standin {

namespace {

// Maps enumeration members to names and shared host values, derives short text hashes, and writes
// log entries. The name tables are indexed by enumerator value, so each must list its names in the
// order of its enum in the header. The action names also feed the shared member objects, whose
// positions turn a host value back into an enumerator. Logging goes to spdlog and to the capture
// that is current on the calling thread, if there is one.
constexpr std::array<std::string_view, 21> kActionTypeNames = {
    "CREATE_FEATURE", "CREATE_FEATURES", "ALTER_FEATURE", "ALTER_FEATURES", "DROP_FEATURE",
    "DROP_FEATURES", "PREPARE_PREPARED_STATEMENT", "USE_GLOBAL_PROPERTIES", "SELECT_FEATURES",
    "SHOW_ENTITIES", "DESCRIBE", "SHOW_AVAILABLE_FEATURES", "SHOW_CREATE_FEATURES", "RUN_ANALYTICS",
    "SHOW_ANALYTICS", "RUN_INFERENCE", "LOAD_SAMPLE_DATA", "EXPLAIN", "FORMAT", "START_TRANSACTION",
    "COMMIT_TRANSACTION"};

constexpr std::array<std::string_view, 9> kLanguageNames = {
    "CORVEX", "SQL", "DUCKDB", "TRINO", "BIGQUERY", "SNOWFLAKE", "DATAFUSION", "DATAFUSION_ARROW", "QUERYPLAN"};

constexpr std::array<std::string_view, 4> kQueryModeNames = {"CORVEX", "SQL", "JDBC", "HYBRID"};

// Built once, on first use, and then kept, since action_type_of recognises a member by object
// identity and by its position here.
const std::vector<shared::Value> &action_type_members() {
  static const std::vector<shared::Value> members = [] {
    std::vector<shared::Value> out;
    for (size_t i = 0; i < kActionTypeNames.size(); ++i)
      out.emplace_back(std::make_shared<EnumMemberObject>("CorvexActionType", std::string(kActionTypeNames[i]),
                                                          static_cast<int>(i)));
    return out;
  }();
  return members;
}

// Not owned: it points at a LogCapture that clears or replaces it in its destructor.
thread_local LogCapture *t_capture = nullptr;

}  // namespace

// The index is unchecked, so the argument must be a declared enumerator.
std::string_view enum_name(CorvexActionType t) { return kActionTypeNames[static_cast<size_t>(t)]; }
std::string_view enum_name(LanguageEnum l) { return kLanguageNames[static_cast<size_t>(l)]; }
std::string_view enum_name(QueryModeEnum m) { return kQueryModeNames[static_cast<size_t>(m)]; }

// The match is exact and case-sensitive: "DESCRIBE" is found at index 10 and becomes that
// enumerator, while "describe" gives nullopt.
std::optional<CorvexActionType> action_type_from_name(std::string_view name) {
  for (size_t i = 0; i < kActionTypeNames.size(); ++i)
    if (kActionTypeNames[i] == name) return static_cast<CorvexActionType>(i);
  return std::nullopt;
}

shared::Value action_type_value(CorvexActionType t) { return action_type_members()[static_cast<size_t>(t)]; }

// Compares objects, not names, so a separately built EnumMemberObject with the same name yields
// nullopt.
std::optional<CorvexActionType> action_type_of(const shared::Value &v) {
  if (!v.is_object()) return std::nullopt;
  const auto &members = action_type_members();
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i].as_object() == v.as_object()) return static_cast<CorvexActionType>(i);
  return std::nullopt;
}

std::string alphanum_hash(std::string_view input, size_t length, bool case_sensitive) {
  static constexpr std::string_view kUpper = "123456789ABCDEFGHJKMNPQRSTUVWXYZ";
  static constexpr std::string_view kMixed = "123456789abcdefghjkmnpqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ";
  const std::string_view alphabet = case_sensitive ? kMixed : kUpper;
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char *>(input.data()), input.size(), digest.data());
  // Repeated division of the big-endian 256-bit number by the base.
  std::array<uint32_t, SHA256_DIGEST_LENGTH> num{};
  for (size_t i = 0; i < digest.size(); ++i) num[i] = digest[i];
  const uint32_t base = static_cast<uint32_t>(alphabet.size());
  std::string reversed;
  auto is_zero = [&] {
    for (auto d : num)
      if (d) return false;
    return true;
  };
  // An all-zero number would skip the division loop and leave the encoding empty, and the fill
  // loop at the end would then never finish.
  if (is_zero()) reversed.push_back(alphabet[0]);
  while (!is_zero()) {
    uint32_t rem = 0;
    // One long division by the base, most significant byte first; the remainder is the next digit,
    // lowest first. With base 32 and last bytes 1, 5 (261), the bytes become 0, 8 with remainder
    // 5, giving '6'; the next pass gives remainder 8, '9', so the reversed text is "96". As rem
    // stays below base, each quotient fits in a byte.
    for (auto &d : num) {
      uint32_t cur = (rem << 8) | d;
      d = cur / base;
      rem = cur % base;
    }
    reversed.push_back(alphabet[rem]);
  }
  std::string encoded(reversed.rbegin(), reversed.rend());
  std::string out;
  // Keeps the leading digits, and starts over from the first digit when length exceeds the
  // encoding.
  out.reserve(length);
  while (out.size() < length) out += encoded.substr(0, length - out.size());
  return out;
}

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  // Reached only by a value outside the four enumerators.
  return "info";
}

void log(std::string_view logger, LogLevel level, std::string message, shared::ValueMap fields) {
  // spdlog's default logger can be unset, and spdlog::log would dereference it; captures still get
  // the record.
  if (spdlog::default_logger_raw()) {
    std::string line = message;
    for (const auto &[k, v] : fields) line += " " + k + "=" + shared::py_repr(v);
    // Indexed by LogLevel, so the order must follow that enum.
    static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::debug, spdlog::level::info,
                                                            spdlog::level::warn, spdlog::level::err};
    spdlog::log(kLevels[static_cast<int>(level)], "[{}] {}", logger, line);
  }
  // The moves come last because the spdlog branch above still reads message and fields.
  if (t_capture) t_capture->records_.push_back({std::string(logger), level, std::move(message), std::move(fields)});
}

// Captures nest through previous_, so they must be destroyed in reverse order of creation, on the
// thread that created them.
LogCapture::LogCapture() : previous_(t_capture) { t_capture = this; }
LogCapture::~LogCapture() { t_capture = previous_; }

}  // namespace tarnwick::standin
