// The source order of initialisation, the packaged/cache file format and
// its checks, and replacing the registry whole.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "components/registry/docs/display_order.h"
#include "components/registry/docs/registry.h"
#include "shared/exceptions.h"
#include "shared/logging.h"
#include "temp_tree.h"

namespace tarnwick::registry::docs {
namespace {

// Drives the registry loader against real files in a temporary tree and checks which source is
// used, what gets published and what is logged. The fixture publishes two "old" pages before each
// test, so a load that keeps the contents can be told from one that replaces them. Tests write a
// cache file, a packaged file or a source tree, call a loading function, then read back through
// get_docs_as_list or get_docs_dict. The published docs, the packaged path, the order source and
// the environment setting outlive a test, so SetUp and TearDown both reset them.
DocsMap make_docs(int count, const std::string &tag = "") {
  DocsMap docs;
  for (int k = 0; k < count; ++k) {
    const std::string name = "page" + std::to_string(k) + ".md";
    docs.set(name, std::make_shared<const DocMapping>(DocMapping{name, "DOC_PAGE", tag + "text", {k}}));
  }
  return docs;
}

// Keeps log order and drops records of other modules, so comparing the whole vector also proves
// that the registry logged nothing else.
std::vector<std::string> events(const shared::log::CapturedLogs &logs) {
  std::vector<std::string> out;
  for (const auto &r : logs.records())
    if (r.module == "components.registry.docs") out.push_back(r.event);
  return out;
}

// Each test runs in its own temporary working directory with no cache
// setting and the packaged file pointed into the tree.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    // The scan uses the relative path docs/website, so the working directory decides which tree it
    // finds.
    std::filesystem::current_path(tree_.root());
    ::unsetenv(kDocsCacheSetting);
    // Nothing exists at this path until a test calls write_bundled, so by default there is no
    // packaged file.
    set_bundled_docs_path_for_tests(tree_.root() / "pkg/data/docs_data.json.gz");
    publish_docs(make_docs(2, "old "));
    // An empty order source keeps display orders independent of the engine's real functions. The
    // cache is reset after the swap so that an order built from an earlier source is not reused.
    set_registry_order_source_for_tests([] { return OrderSource{}; });
    reset_registry_display_order_cache_for_tests();
  }
  void TearDown() override {
    // Leaves the temporary folder before tree_ is destroyed, which happens after TearDown, so the
    // folder is no longer the working directory when it is removed.
    std::filesystem::current_path(old_cwd_);
    ::unsetenv(kDocsCacheSetting);
    set_bundled_docs_path_for_tests(std::nullopt);
    set_registry_order_source_for_tests(nullptr);
    reset_registry_display_order_cache_for_tests();
    publish_docs({});
  }
  void write_bundled(const DocsMap &docs) { write_docs_data_file(tree_.root() / "pkg/data/docs_data.json.gz", docs); }
  // Gives a scan exactly two entries: the page 1-a.md and the example "s".
  void write_tree() { tree_.write("docs/website/authored/1-a.md", "A"), tree_.write("docs/website/authored/x.slt", "# s\nq"); }
  // at() throws on an empty list, so an unexpectedly empty registry fails the test instead of
  // reading out of range.
  static std::string first_content() { return get_docs_as_list().at(0)->content; }

  testing::TempTree tree_;
  std::filesystem::path old_cwd_;
};

// All three sources are present with different counts, so the result names its source: 0 from the
// cache, 5 from the packaged file, 2 from the tree. An empty cache is a valid answer and replaces
// the old pages.
TEST_F(LoaderTest, CacheComesFirstEvenWhenEmpty) {
  const auto cache = tree_.root() / "cache/docs.json.gz";
  write_docs_data_file(cache, {});
  write_bundled(make_docs(5));
  write_tree();
  ::setenv(kDocsCacheSetting, cache.c_str(), 1);
  shared::log::CapturedLogs logs;
  EXPECT_EQ(initialize_docs_dict(), 0u);
  EXPECT_TRUE(get_docs_as_list().empty());
  EXPECT_TRUE(events(logs).empty());

  // The second call must read the file again, as the same path now holds three pages.
  write_docs_data_file(cache, make_docs(3, "cached "));
  EXPECT_EQ(initialize_docs_dict(), 3u);
  EXPECT_EQ(first_content(), "cached text");
}

// A zero return does not mean an empty registry: here the two old pages stay published, and the
// valid packaged file with five pages is not used as a fallback.
TEST_F(LoaderTest, UnreadableCacheKeepsContentsAndTriesNothingElse) {
  const auto cache = tree_.write("cache.json.gz", "not gzip at all");
  write_bundled(make_docs(5));
  ::setenv(kDocsCacheSetting, cache.c_str(), 1);
  shared::log::CapturedLogs logs;
  EXPECT_EQ(initialize_docs_dict(), 0u);
  EXPECT_EQ(get_docs_as_list().size(), 2u);
  EXPECT_EQ(first_content(), "old text");
  const auto ev = events(logs);
  // ASSERT stops the test here, since ev[0] below needs an element.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_TRUE(ev[0].starts_with("Error initializing docs dictionary: not a gzip file")) << ev[0];
}

// The named file exists, is valid and would resolve from the working directory, so getting 4
// instead of 9 shows that the setting is refused for its form and loading goes on to the packaged
// file.
TEST_F(LoaderTest, RelativeCacheSettingIsIgnored) {
  write_docs_data_file(tree_.root() / "rel.json.gz", make_docs(9));
  write_bundled(make_docs(4));
  ::setenv(kDocsCacheSetting, "rel.json.gz", 1);
  shared::log::CapturedLogs logs;
  EXPECT_EQ(initialize_docs_dict(), 4u);
  EXPECT_EQ(logs.find("Ignoring docs cache setting: not an absolute path").size(), 1u);
}

// The source tree exists throughout, so each block shows whether the scan was reached. Each block
// captures its own logs, which keeps the exact event comparisons separate.
TEST_F(LoaderTest, BundledFileOrder) {
  write_tree();
  {
    write_bundled(make_docs(250));
    shared::log::CapturedLogs logs;
    EXPECT_EQ(initialize_docs_dict(), 250u);
    EXPECT_EQ(events(logs), std::vector<std::string>{"Loaded 250 docs from bundled data"});
  }
  {
    write_bundled({});  // empty: reported, then the tree is scanned
    shared::log::CapturedLogs logs;
    EXPECT_EQ(initialize_docs_dict(), 2u);
    EXPECT_EQ(events(logs), std::vector<std::string>{"Loaded 0 docs from bundled data"});
    // An example is keyed by its bare header name, while a page is keyed by its path without the
    // "authored/" prefix.
    EXPECT_TRUE(get_docs_dict().contains("s"));
    EXPECT_TRUE(get_docs_dict().contains("1-a.md"));
  }
  {
    // The block above replaced the fixture's pages, so they are published again to show that the
    // failed load leaves them alone.
    publish_docs(make_docs(2, "old "));
    // The first two bytes are the gzip magic number, so the file looks compressed but cannot be
    // unpacked.
    tree_.write("pkg/data/docs_data.json.gz", "\x1f\x8b broken");
    shared::log::CapturedLogs logs;
    EXPECT_EQ(initialize_docs_dict(), 0u);  // not scanned
    EXPECT_EQ(first_content(), "old text");
    ASSERT_EQ(events(logs).size(), 1u);
    EXPECT_TRUE(events(logs)[0].starts_with("Error initializing docs dictionary: "));
  }
}

// A load put off to the first read runs there once, with the sources'
// order; contents published before that read replace it.
TEST_F(LoaderTest, LoadOnFirstReadRunsOnceAtTheRead) {
  write_bundled(make_docs(3, "packaged "));
  {
    shared::log::CapturedLogs logs;
    load_docs_on_first_read();
    // Asking for the load must not perform it, so nothing is logged until the read below.
    EXPECT_TRUE(events(logs).empty());
    EXPECT_EQ(get_docs_as_list().size(), 3u);
    EXPECT_EQ(first_content(), "packaged text");
    // The file now holds five pages, so a second load would show up as 5 instead of 3.
    write_bundled(make_docs(5));
    EXPECT_EQ(get_docs_dict().size(), 3u);  // not loaded again
    EXPECT_EQ(events(logs), std::vector<std::string>{"Loaded 3 docs from bundled data"});
  }
  load_docs_on_first_read();
  // Publishing before the first read cancels the pending load. Had it still run, the read would
  // return the five packaged pages.
  publish_docs(make_docs(1, "given "));
  EXPECT_EQ(get_docs_as_list().size(), 1u);
  EXPECT_EQ(first_content(), "given text");
}

TEST_F(LoaderTest, PackagedFileLiesBesideTheBinary) {
  // Beside the file that holds the engine's code: this program when the
  // engine is linked in, the engine's shared library when it is not.
  set_bundled_docs_path_for_tests(std::nullopt);
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<const void *>(&bundled_docs_path), &info), 0);
  // dli_fname can be a relative name as given at program start, and the fixture has since changed
  // the working directory, so such a name is replaced by the running program's own link. canonical
  // then resolves symbolic links.
  const auto holder = std::filesystem::canonical(info.dli_fname[0] == '/' ? info.dli_fname : "/proc/self/exe");
  EXPECT_EQ(bundled_docs_path(), holder.parent_path() / "data/docs_data.json.gz");
}

// With no source the old pages stay, unlike a direct load_documentation_to_dict call on an absent
// folder, which empties the registry.
TEST_F(LoaderTest, NoSourceAtAll) {
  shared::log::CapturedLogs logs;
  EXPECT_EQ(initialize_docs_dict(), 0u);
  EXPECT_EQ(events(logs), std::vector<std::string>{"Documentation directory docs/website does not exist"});
  EXPECT_EQ(get_docs_as_list().size(), 2u);
}

TEST_F(LoaderTest, BadEntriesAreSkippedAndTheRestKept) {
  const std::string json =
      R"({"good.md": {"NAME": "good.md", "CATEGORY": "DOC_PAGE", "CONTENT": "g", "DISPLAY_ORDER": [1, 2]},)"
      R"( "no_category.md": {"NAME": "n", "CONTENT": "c", "DISPLAY_ORDER": []},)"
      R"( "bad_order.md": {"NAME": "b", "CATEGORY": "X", "CONTENT": "c", "DISPLAY_ORDER": [1.5]},)"
      R"( "huge_order.md": {"NAME": "h", "CATEGORY": "X", "CONTENT": "c", "DISPLAY_ORDER": [18446744073709551615]},)"
      R"( "not_object.md": [],)"
      R"( "sample.slt#001.s": {"NAME": "sample.slt#001.s", "CATEGORY": "CODE_SAMPLE", "CONTENT": "q", "DISPLAY_ORDER": []}})";
  tree_.write("pkg/data/docs_data.json.gz", gzip_text(json));

  shared::log::CapturedLogs logs;
  EXPECT_EQ(initialize_docs_dict(), 2u);
  // One warning for each bad entry: no CATEGORY, a fractional order number, an order number above
  // the signed 64-bit range, and a value that is not an object.
  EXPECT_EQ(logs.find("Skipping invalid docs entry").size(), 4u);
  const DocsMap by_id = get_docs_dict();
  ASSERT_EQ(by_id.size(), 2u);
  EXPECT_EQ(by_id.find("good.md")->get()->display_order, (DisplayOrder{1, 2}));
  // The key in the file is the full name, but the loaded map uses the id taken from it, so
  // "sample.slt#001.s" is found as "s".
  EXPECT_EQ(by_id.find("s")->get()->content, "q");
}

TEST_F(LoaderTest, FileRoundTripKeepsOrderAndText) {
  DocsMap docs;
  // "z.md" goes in before "a.md" to show that insertion order survives, not sorted order.
  // INT64_MAX has no exact double, so it would change if numbers passed through floating point.
  docs.set("z.md", std::make_shared<const DocMapping>(DocMapping{"z.md", "guide", "ü \"q\" \n\t", {INT64_MAX, -1}}));
  docs.set("a.md", std::make_shared<const DocMapping>(DocMapping{"a.md", "DOC_PAGE", "", {}}));
  // Neither folder exists yet, so the writer has to create both.
  const auto path = tree_.root() / "out/nested/docs.json.gz";
  write_docs_data_file(path, docs);
  const DocsMap back = read_docs_data_file(path);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.begin()->first, "z.md");
  EXPECT_EQ(*back.begin()->second, *docs.begin()->second);
  std::vector<std::string> left;
  for (const auto &e : std::filesystem::directory_iterator(path.parent_path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"docs.json.gz"});  // no temporary file remains
}

TEST_F(LoaderTest, ReadingRefusesMalformedFiles) {
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not gzip", "plain"},
      {"truncated gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)},
  };
  for (const auto &c : cases) EXPECT_THROW(parse_docs_data(c.bytes), DocsSourceError) << c.what;
  // From here the gzip layer is sound and the contents are wrong: a top-level array, cut-off JSON,
  // then a byte that is not valid UTF-8.
  EXPECT_THROW(read_docs_data_file(tree_.write("list.json.gz", gzip_text("[1, 2]"))), DocsSourceError);
  EXPECT_THROW(parse_docs_data(gzip_text("{\"a\": ")), DocsSourceError);
  EXPECT_THROW(parse_docs_data(gzip_text("{\"a\": \"\xff\"}")), DocsSourceError);
}

TEST_F(LoaderTest, DirectScanReplacesAndCountsDistinctNames) {
  tree_.write("root/authored/a.slt", "# same\nx\n# other\ny");
  tree_.write("root/authored/a.slt#001.same", "");  // not a page, not an example file
  tree_.write("root/authored/dup/p.md", "page");
  // Three distinct names: "same", "other" and the page dup/p.md. The repeated pattern matches
  // nothing and must do no harm.
  EXPECT_EQ(load_documentation_to_dict(tree_.root() / "root", {"zzz", "zzz"}), 3u);
  EXPECT_EQ(load_documentation_to_dict(tree_.root() / "missing"), 0u);
  EXPECT_TRUE(get_docs_as_list().empty());
}

TEST_F(LoaderTest, ReadersDuringReloadsSeeWholeMaps) {
  // Two trees, each of one kind of page; reloads alternate between them
  // (the page workers run meanwhile) while readers check every snapshot.
  const auto tree_a = tree_.root() / "a", tree_b = tree_.root() / "b";
  for (int k = 0; k < 50; ++k) tree_.write("a/authored/" + std::to_string(k) + ".md", "A");
  for (int k = 0; k < 80; ++k) tree_.write("b/authored/" + std::to_string(k) + ".md", "B");
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, seen{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      // A snapshot is whole when all its pages come from one tree and it
      // holds that tree's count (or is the fixture's own starting map).
      auto whole = [](const std::vector<const DocMapping *> &maps) {
        const std::string tag = maps.empty() ? "" : maps[0]->content;
        // The first page's text picks the expected count. An empty map expects 2 and so counts as
        // torn, because no step of this test publishes one.
        const size_t expected = tag == "A" ? 50 : tag == "B" ? 80 : 2;
        if (maps.size() != expected) return false;
        for (const auto *m : maps)
          if (m->content != tag) return false;
        return true;
      };
      while (!stop) {
        std::vector<const DocMapping *> from_list, from_dict;
        // The list and the map come from separate calls with a reload possibly between them, so
        // each is checked alone and never against the other. Both stay in scope while the raw
        // pointers taken from them are used.
        const auto list = get_docs_as_list();
        for (const auto &m : list) from_list.push_back(m.get());
        const auto dict = get_docs_dict();
        for (const auto &[id, m] : dict) from_dict.push_back(m.get());
        if (!whole(from_list) || !whole(from_dict)) ++torn;
        ++seen;
      }
    });
  }
  // Even rounds load tree b and odd rounds tree a, so each reload changes both the text and the
  // count.
  for (int round = 0; round < 20; ++round) load_documentation_to_dict(round % 2 ? tree_a : tree_b);
  stop = true;
  for (auto &r : readers) r.join();
  EXPECT_EQ(torn, 0);
  // Shows that at least one snapshot was checked, as zero torn maps would otherwise prove nothing.
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace tarnwick::registry::docs
