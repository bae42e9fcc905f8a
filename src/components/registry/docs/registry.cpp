// State, lookups and loaders of the documentation registry.
#include "components/registry/docs/registry.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "components/registry/docs/markdown.h"
#include "components/registry/docs/slt.h"
#include "components/registry/docs/text_rules.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

namespace tarnwick::registry::docs {

namespace fs = std::filesystem;

namespace {

const shared::log::Logger &logger() {
  static const auto &l = shared::log::get_logger("components.registry.docs");
  return l;
}

struct State {
  std::mutex mutex;
  std::shared_ptr<const DocsMap> docs = std::make_shared<const DocsMap>();
  std::optional<fs::path> bundled_override;
};

State &state() {
  static State s;
  return s;
}

std::string gunzip(std::string_view bytes) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw shared::ValueError("cannot start gzip decoder");
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[1 << 16];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef *>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw shared::ValueError(std::string("not a gzip file: ") + (zs.msg ? zs.msg : "truncated data"));
    }
    out.append(buffer, sizeof buffer - zs.avail_out);
    if (out.size() > kMaxDocsDataBytes) {
      inflateEnd(&zs);
      throw shared::ValueError("docs data is larger than " + std::to_string(kMaxDocsDataBytes) + " bytes");
    }
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      inflateEnd(&zs);
      throw shared::ValueError("not a gzip file: truncated data");
    }
  }
  inflateEnd(&zs);
  return out;
}

}  // namespace

std::string gzip_text(std::string_view text) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw shared::ValueError("cannot start gzip encoder");
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  std::string out;
  char buffer[1 << 16];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef *>(buffer);
    zs.avail_out = sizeof buffer;
    rc = deflate(&zs, Z_FINISH);
    out.append(buffer, sizeof buffer - zs.avail_out);
  } while (rc == Z_OK);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw shared::ValueError("gzip encoding failed");
  return out;
}

namespace {

// The entry mapping of one member, or the reason it is refused.
std::optional<DocMapping> checked_entry(const nlohmann::ordered_json &value, std::string &why) {
  if (!value.is_object()) return why = "entry is not an object", std::nullopt;
  DocMapping m;
  for (auto [key, field] : {std::pair{"NAME", &m.name}, {"CATEGORY", &m.category}, {"CONTENT", &m.content}}) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return why = std::string("\"") + key + "\" is missing or not a string", std::nullopt;
    *field = it->get<std::string>();
  }
  auto order = value.find("DISPLAY_ORDER");
  if (order == value.end() || !order->is_array()) return why = "\"DISPLAY_ORDER\" is missing or not a list", std::nullopt;
  for (const auto &n : *order) {
    if (n.is_number_integer() && !n.is_number_unsigned()) {
      m.display_order.push_back(n.get<int64_t>());
    } else if (n.is_number_unsigned() && n.get<uint64_t>() <= uint64_t(INT64_MAX)) {
      m.display_order.push_back(static_cast<int64_t>(n.get<uint64_t>()));
    } else {
      return why = "\"DISPLAY_ORDER\" holds a value that is not a 64-bit integer", std::nullopt;
    }
  }
  return m;
}

std::string read_file_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw shared::ValueError("cannot open '" + path.string() + "'");
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0) throw shared::ValueError("cannot read '" + path.string() + "'");
  if (static_cast<size_t>(size) > kMaxDocsDataBytes)
    throw shared::ValueError("'" + path.string() + "' is larger than the docs data limit");
  in.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), size);
  if (!in) throw shared::ValueError("cannot read '" + path.string() + "'");
  return bytes;
}

std::optional<fs::path> cache_path() {
  const char *value = std::getenv(kDocsCacheSetting);
  if (!value || !*value) return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) {
    logger().warning("Ignoring docs cache setting: not an absolute path",
                     {{"setting", shared::Value(std::string(kDocsCacheSetting))}, {"path", shared::Value(std::string(value))}});
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::shared_ptr<const DocsMap> docs_snapshot() {
  std::lock_guard lock(state().mutex);
  return state().docs;
}

void publish_docs(DocsMap docs) {
  auto next = std::make_shared<const DocsMap>(std::move(docs));
  std::lock_guard lock(state().mutex);
  state().docs = std::move(next);
}

DocsMap get_docs_dict() {
  const auto docs = docs_snapshot();
  DocsMap result;
  for (const auto &[name, mapping] : *docs) result.set(extract_id_from_name(name, mapping->category), mapping);
  return result;
}

std::vector<DocMappingPtr> get_docs_as_list() {
  const auto docs = docs_snapshot();
  std::vector<DocMappingPtr> result;
  result.reserve(docs->size());
  for (const auto &[name, mapping] : *docs) result.push_back(mapping);
  return result;
}

DocsMap parse_docs_data(std::string_view gzip_bytes) {
  const std::string text = gunzip(gzip_bytes);
  nlohmann::ordered_json doc;
  try {
    doc = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::ordered_json::exception &e) {
    throw shared::ValueError(std::string("docs data is not JSON: ") + e.what());
  }
  if (!doc.is_object()) throw shared::ValueError("docs data is not a JSON object");
  DocsMap docs;
  for (const auto &[name, value] : doc.items()) {
    std::string why;
    if (auto mapping = checked_entry(value, why)) {
      docs.set(name, std::make_shared<const DocMapping>(std::move(*mapping)));
    } else {
      logger().warning("Skipping invalid docs entry", {{"name", shared::Value(name)}, {"error", shared::Value(why)}});
    }
  }
  return docs;
}

DocsMap read_docs_data_file(const fs::path &path) { return parse_docs_data(read_file_bytes(path)); }

void write_docs_data_file(const fs::path &path, const DocsMap &docs) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto &[name, m] : docs) {
    doc[name] = nlohmann::ordered_json{
        {"NAME", m->name}, {"CATEGORY", m->category}, {"CONTENT", m->content}, {"DISPLAY_ORDER", m->display_order}};
  }
  const std::string bytes = gzip_text(doc.dump());
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw shared::ValueError("cannot write '" + temp.string() + "'");
    }
  }
  fs::rename(temp, path);
}

fs::path bundled_docs_path() {
  {
    std::lock_guard lock(state().mutex);
    if (state().bundled_override) return *state().bundled_override;
  }
  Dl_info info{};
  fs::path binary;
  if (dladdr(reinterpret_cast<void *>(&bundled_docs_path), &info) && info.dli_fname && *info.dli_fname) {
    binary = info.dli_fname;
  }
  std::error_code ec;
  if (binary.empty() || !binary.has_parent_path()) binary = fs::read_symlink("/proc/self/exe", ec);
  fs::path resolved = fs::canonical(binary, ec);
  if (ec) resolved = binary;
  return resolved.parent_path() / "data" / "docs_data.json.gz";
}

void set_bundled_docs_path_for_tests(std::optional<fs::path> path) {
  std::lock_guard lock(state().mutex);
  state().bundled_override = std::move(path);
}

DocsMap scan_documentation(const fs::path &root, const std::vector<std::string> &skip) {
  const SkipPatterns patterns(skip.begin(), skip.end());
  DocsMap docs;
  auto store = [&](DocEntry &&entry) {
    docs.set(entry.name(), std::make_shared<const DocMapping>(entry.to_dict()));
  };
  collect_slt_examples(root, patterns, store);
  MarkdownCollector pages(root, patterns);
  while (auto entry = pages.next()) store(std::move(*entry));
  return docs;
}

size_t load_documentation_to_dict(const fs::path &root, const std::vector<std::string> &skip) {
  DocsMap docs = scan_documentation(root, skip);
  const size_t count = docs.size();
  publish_docs(std::move(docs));
  return count;
}

size_t load_bundled_docs() {
  const fs::path path = bundled_docs_path();
  if (!fs::exists(path)) return 0;
  DocsMap docs = read_docs_data_file(path);
  const size_t count = docs.size();
  publish_docs(std::move(docs));
  logger().info("Loaded " + std::to_string(count) + " docs from bundled data");
  return count;
}

size_t initialize_docs_dict() {
  try {
    if (auto cache = cache_path(); cache && fs::exists(*cache)) {
      DocsMap docs = read_docs_data_file(*cache);
      const size_t count = docs.size();
      publish_docs(std::move(docs));
      return count;
    }
    if (size_t bundled = load_bundled_docs(); bundled > 0) return bundled;
    if (!fs::exists(kDocsTreeRoot)) {
      logger().warning(std::string("Documentation directory ") + kDocsTreeRoot + " does not exist");
      return 0;
    }
    return load_documentation_to_dict(kDocsTreeRoot);
  } catch (const std::exception &e) {
    logger().error(std::string("Error initializing docs dictionary: ") + e.what());
    return 0;
  }
}

}  // namespace tarnwick::registry::docs
