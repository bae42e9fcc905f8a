// The SQL template wrapper: process-wide cache keyed by the template text,
// the environment's global functions, and the logged render failure.
#include "template/template_compiled.h"

#include <openssl/evp.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "shared/enums.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "template/ops.h"

namespace tarnwick::shared {

namespace {

// Raised by remove_quotes; the code belongs to the parser support's identifier checks.
constexpr const char *kIdentifierTypeNotValid = "IDENTIFIER-TYPE-NOT-VALID";

// Holds the wrappers' compiled templates apart from the cache behind tmpl::compile, so
// compile_cache_size() does not count them. The mutex guards `entries`; `compiles` is atomic, so
// it can be raised and read without the lock. Nothing erases an entry, so the map grows with each
// distinct text.
struct TemplateCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const tmpl::Template>> entries;
  std::atomic<uint64_t> compiles{0};
};

TemplateCache &template_cache() {
  // A function-local static is built on first use, and C++ makes that initialisation thread-safe.
  static TemplateCache cache;
  return cache;
}

// Per-language type names. Languages without an entry use the language's own names.
const std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::string_view>> &type_mappings() {
  // The outer key is the name of a LanguageEnum member, the inner key the type name. The views
  // point at string literals, which live as long as the process.
  static const std::unordered_map<std::string_view, std::unordered_map<std::string_view, std::string_view>> table = {
      {"DUCKDB", {{"INT", "INTEGER"}}},
      {"BIGQUERY",
       {{"TINYINT", "INT8"}, {"SMALLINT", "INT16"}, {"INT", "INT32"}, {"BIGINT", "INT64"}, {"FLOAT", "FLOAT32"},
        {"DOUBLE", "FLOAT64"}, {"DECIMAL", "NUMERIC"}, {"VARCHAR", "STRING"}}},
      {"DATAFUSION_ARROW",
       {{"TINYINT", "Int8"}, {"SMALLINT", "Int16"}, {"INT", "Int32"}, {"BIGINT", "Int64"}, {"FLOAT", "Float32"},
        {"DOUBLE", "Float64"}, {"VARCHAR", "Utf8"}}},
  };
  return table;
}

// The result refers to text owned by the argument's value, so it must not be used after `args` is
// gone.
const std::string &text_param(const CallArgs &args, std::string_view name, size_t index, const char *function) {
  const Value *v = args.get(name, index);
  if (!v) throw TypeError(std::string(function) + "() missing required argument: '" + std::string(name) + "'");
  if (!v->is_string()) {
    // A value that is not a string but has a text form, such as an enumeration member, is accepted
    // through that text.
    if (const std::string *s = v->string_like()) return *s;
    throw TypeError(std::string(function) + "() argument '" + std::string(name) + "' must be str, not " +
                    tmpl::python_type_name(*v));
  }
  return v->as_string();
}

Value abs_global(const CallArgs &args) {
  if (args.positional.size() != 1 || !args.keyword.empty())
    throw TypeError("abs() takes exactly one argument (" + std::to_string(args.positional.size()) + " given)");
  const Value &v = args.positional[0];
  // Negating the lowest 64-bit integer in C++ overflows, so the sign change goes through the
  // engine's own multiplication: -7 is multiplied by -1 to give 7, and 7 by 1.
  if (v.is_int()) return tmpl::binary(tmpl::BinaryOp::Mul, v, Value(v.as_int() < 0 ? -1 : 1));
  // A bool counts as a number here, so true gives the integer 1.
  if (v.is_bool()) return Value(int64_t{v.as_bool()});
  if (v.is_float()) return Value(v.as_float() < 0 ? -v.as_float() : v.as_float());
  throw TypeError("bad operand type for abs(): '" + tmpl::python_type_name(v) + "'");
}

// The environment's own globals, added once before the first template compiles.
void install_globals() {
  static std::once_flag once;
  // Threads that arrive during the first installation wait for it to finish. If it throws, the
  // flag stays unset and the next caller tries again.
  std::call_once(once, [] {
    tmpl::set_global("abs", Value::callable("abs", abs_global));
    tmpl::set_global("get_data_type_string", Value::callable("get_data_type_string", [](const CallArgs &args) {
                       // Any value may be the type; only a text (or text-like member) can have a mapping.
                       const Value *type_ = args.get("type_", 0);
                       if (!type_) throw TypeError("get_data_type_string() missing required argument: 'type_'");
                       const std::string &language = text_param(args, "language", 1, "get_data_type_string");
                       const std::string *name = type_->string_like();
                       if (!name) {
                         // Called only for its exception: an unknown language is refused even when
                         // the type has no text to map and comes back as it is.
                         enum_from_value<LanguageEnum>(language);
                         return *type_;
                       }
                       return Value(get_data_type_string(*name, language));
                     }));
    tmpl::set_global("remove_quotes", Value::callable("remove_quotes", [](const CallArgs &args) {
                       // A missing argument is not a separate error: it takes the same path as a
                       // value without text and is reported as NoneType.
                       const Value *v = args.get("input_string", 0);
                       const std::string *text = v ? v->string_like() : nullptr;
                       if (!text)
                         throw ApplicationException(kIdentifierTypeNotValid,
                                                    "Input must be a string, not <class '" +
                                                        (v ? tmpl::python_type_name(*v) : std::string("NoneType")) +
                                                        "'>");
                       return Value(remove_quotes(*text));
                     }));
  });
}

}  // namespace

std::string template_digest(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Sets `size` to 32 for SHA-256, which gives the 64 digits below.
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  static const char *hex = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte comes first, so 0xA7 is written as "a7".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0xF];
  }
  return out;
}

TemplateCompiled::TemplateCompiled(std::string source) : source_(std::move(source)) {
  // Must come before any render of this template, because a render takes its snapshot of the
  // global names when it starts.
  install_globals();
  TemplateCache &cache = template_cache();
  // Keyed by the text itself: a wrapper is made for each use of a function's
  // template, and a look-up must cost no more than reading the text once.
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(source_);
    if (it != cache.entries.end()) {
      template_ = it->second;
      return;
    }
  }
  // Compiled outside the lock: a syntax error leaves nothing behind, and when
  // two threads compile the same text the entry stored first is the one used.
  auto compiled = tmpl::compile_uncached(source_);
  // Reached only when compilation succeeded. A thread that then loses the race below has still
  // been counted, so the count can exceed the number of entries.
  cache.compiles.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(cache.mutex);
  // When the text is already present, emplace keeps the stored entry and returns it, so wrappers
  // made by racing threads share one template.
  template_ = cache.entries.emplace(source_, std::move(compiled)).first->second;
}

void log_render_failure(const std::string &source, const std::exception &e) {
  log::get_logger("shared.exceptions")
      .error("Error rendering template", {{"template", Value(source)}, {"error", Value(std::string(e.what()))}});
  // A bare throw raises the exception being handled with its full type; `throw e` would cut it
  // down to std::exception. Outside a handler it would end the process through std::terminate.
  throw;
}

std::string TemplateCompiled::render(const ValueMap &values) const {
  try {
    return tmpl::render(*template_, values);
  } catch (const std::exception &e) {
    // Does not return, so this path needs no result. Anything thrown that does not derive from
    // std::exception bypasses this handler and is not logged.
    log_render_failure(source_, e);
  }
}

std::string TemplateCompiled::render(const tmpl::ContextSource &values) const {
  try {
    return tmpl::render(*template_, values);
  } catch (const std::exception &e) {
    log_render_failure(source_, e);
  }
}

size_t template_cache_size() {
  TemplateCache &cache = template_cache();
  // Another thread may be inserting, and the map's size cannot be read during that without the
  // lock.
  std::lock_guard lock(cache.mutex);
  return cache.entries.size();
}

uint64_t template_compile_count() { return template_cache().compiles.load(); }

void add_template_global(const std::string &name, Value value) {
  // The environment's own names go in first, so a later first use of a wrapper cannot install them
  // over a name added here.
  install_globals();
  tmpl::set_global(name, std::move(value));
}

std::string get_data_type_string(const std::string &type_, const std::string &language) {
  // Turns the language text into its member, throwing for an unknown one; the table is searched by
  // the member's name, not by the text passed in.
  LanguageEnum member = enum_from_value<LanguageEnum>(language);
  const auto &table = type_mappings();
  auto it = table.find(enum_name(member));
  if (it == table.end()) return type_;
  // The match is exact, including case. For DUCKDB, "INT" becomes "INTEGER", while "int" and
  // "VARCHAR" have no entry and come back unchanged.
  auto entry = it->second.find(type_);
  return entry == it->second.end() ? type_ : std::string(entry->second);
}

std::string remove_quotes(const std::string &s) {
  // front() and back() below need at least one character.
  if (s.empty()) return s;
  char q = s.front();
  if ((q != '\'' && q != '`' && q != '"') || s.back() != q) return s;
  // A lone quote is both first and last character, passes the test above and yields empty text.
  std::string inner = s.size() < 2 ? std::string() : s.substr(1, s.size() - 2);
  // Text from single quotes keeps its inner quotes as written, so a pair that is already doubled
  // is not doubled again.
  if (q == '\'') return inner;
  std::string out;
  out.reserve(inner.size());
  for (char c : inner) {
    out += c;
    // With double quotes or backticks around it, it's becomes it''s.
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace tarnwick::shared
