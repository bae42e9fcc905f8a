// Reading and writing the documentation data files.
#include "components/registry/docs/docs_data_file.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>


namespace tarnwick::registry::docs {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;  // keeps the file's entry order

namespace {

// Turns a map of documentation entries into gzip-compressed JSON and back. Reading goes from file
// to bytes to text to JSON, with the size cap applied to the file, the bytes and the growing
// output; a fault in the data as a whole raises DocsSourceError, while a fault in one entry only
// drops that entry. Writing builds the whole compressed text in memory before a file is touched.
std::string gunzip(std::string_view bytes) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw DocsSourceError("cannot start the gzip decoder");
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[1 << 16];
  int rc = Z_OK;
  // Frees the decoder state before throwing, as z_stream has no destructor to do it.
  auto fail = [&](const std::string &why) {
    inflateEnd(&zs);
    throw DocsSourceError(why);
  };
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef *>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) fail(std::string("not a gzip file: ") + (zs.msg ? zs.msg : "truncated data"));
    out.append(buffer, sizeof buffer - zs.avail_out);
    // Checked after every chunk, so a small input that expands enormously is stopped at most one
    // 64 KiB buffer past the cap.
    if (out.size() > kMaxDocsDataBytes) fail("docs data is larger than " + std::to_string(kMaxDocsDataBytes) + " bytes");
    // Input used up with room left in the buffer means that the stream broke off before its end. A
    // full buffer proves nothing, since inflate may still hold output, so the loop goes on.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) fail("not a gzip file: truncated data");
  }
  inflateEnd(&zs);
  return out;
}

// The entry mapping of one member, or nothing with the reason in `why`.
std::optional<DocMapping> checked_entry(const Json &value, std::string &why) {
  // The comma expression sets why and then yields std::nullopt; the other rejections below use the
  // same form.
  if (!value.is_object()) return why = "entry is not an object", std::nullopt;
  DocMapping m;
  for (auto [key, field] : {std::pair{"NAME", &m.name}, {"CATEGORY", &m.category}, {"CONTENT", &m.content}}) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string())
      return why = std::string("\"") + key + "\" is missing or not a string", std::nullopt;
    *field = it->get<std::string>();
  }
  auto order = value.find("DISPLAY_ORDER");
  if (order == value.end() || !order->is_array())
    return why = "\"DISPLAY_ORDER\" is missing or not a list", std::nullopt;
  for (const auto &n : *order) {
    // The parser stores non-negative integers as unsigned, and is_number_integer() is true for
    // both kinds. So -1 is taken here, while 7 goes to the next branch, which refuses values above
    // INT64_MAX. A fraction such as 1.5 matches neither.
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

}  // namespace

DocsMap parse_docs_data(std::string_view gzip_bytes, std::vector<SkippedEntry> *skipped) {
  // The cap also keeps the size within the uInt that gunzip casts it to.
  if (gzip_bytes.size() > kMaxDocsDataBytes) throw DocsSourceError("docs data file is too large");
  const std::string text = gunzip(gzip_bytes);
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception &e) {
    throw DocsSourceError(std::string("docs data is not JSON: ") + e.what());
  }
  if (!doc.is_object()) throw DocsSourceError("docs data is not a JSON object");
  DocsMap docs;
  for (const auto &[name, value] : doc.items()) {
    std::string why;
    if (auto mapping = checked_entry(value, why)) {
      docs.set(name, std::make_shared<const DocMapping>(std::move(*mapping)));
    } else if (skipped) {
      skipped->push_back({name, why});
    }
  }
  return docs;
}

DocsMap read_docs_data_file(const fs::path &path, std::vector<SkippedEntry> *skipped) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DocsSourceError("cannot open '" + path.string() + "'");
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  if (size < 0) throw DocsSourceError("cannot read '" + path.string() + "'");
  if (static_cast<size_t>(size) > kMaxDocsDataBytes)
    throw DocsSourceError("'" + path.string() + "' is larger than the docs data limit");
  in.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), size);
  // A read that comes up short, say because the file shrank after it was measured, sets the fail
  // bit.
  if (!in) throw DocsSourceError("cannot read '" + path.string() + "'");
  return parse_docs_data(bytes, skipped);
}

std::string gzip_text(std::string_view text) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw DocsSourceError("cannot start the gzip encoder");
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  std::string out;
  char buffer[1 << 16];
  int rc;
  // Z_OK means that the buffer filled up and more output waits. Z_STREAM_END or an error ends the
  // loop, and the encoder state is freed before the result is judged.
  do {
    zs.next_out = reinterpret_cast<Bytef *>(buffer);
    zs.avail_out = sizeof buffer;
    rc = deflate(&zs, Z_FINISH);
    out.append(buffer, sizeof buffer - zs.avail_out);
  } while (rc == Z_OK);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw DocsSourceError("gzip encoding failed");
  return out;
}

void write_docs_data_file(const fs::path &path, const DocsMap &docs) {
  Json doc = Json::object();
  for (const auto &[name, m] : docs) {
    doc[name] = Json{{"NAME", m->name}, {"CATEGORY", m->category}, {"CONTENT", m->content},
                     {"DISPLAY_ORDER", m->display_order}};
  }
  const std::string bytes = gzip_text(doc.dump());
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  fs::path temp = path;
  // The process id keeps two processes that write the same path off each other's temporary file.
  temp += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes, so the stream is tested only afterwards; a failed
    // open shows up there too.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw DocsSourceError("cannot write '" + temp.string() + "'");
    }
  }
  fs::rename(temp, path);
}

}  // namespace tarnwick::registry::docs
