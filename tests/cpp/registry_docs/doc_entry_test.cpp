// Entries, entry ids and the two lookups.
#include <gtest/gtest.h>

#include "components/registry/docs/doc_entry.h"
#include "components/registry/docs/registry.h"

namespace tarnwick::registry::docs {
namespace {

// Follows a documentation entry from its mapping form, through the short id cut from its name, to
// the two lookups over the published set. The last test publishes its own map, which replaces the
// shared one, and compares the view by id with the full list.
TEST(DocEntry, MappingKeepsFieldsAndOrder) {
  const DocEntry bare("a.md", "DOC_PAGE", "text");
  EXPECT_TRUE(bare.display_order().empty());
  EXPECT_EQ(bare.to_dict(), (DocMapping{"a.md", "DOC_PAGE", "text", {}}));
  const DocEntry ordered("b.md", "guide", "  body\n", {3, 1, 4});
  EXPECT_EQ(ordered.to_dict(), (DocMapping{"b.md", "guide", "  body\n", {3, 1, 4}}));
  EXPECT_EQ(ordered, DocEntry("b.md", "guide", "  body\n", {3, 1, 4}));
  EXPECT_NE(ordered, DocEntry("b.md", "guide", "  body\n", {3, 1}));
}

// For the exact category CODE_SAMPLE the id is what follows the first # after skipping four
// characters, the room of three digits and a dot. So #001.x#y.z gives x#y.z, a#b.slt#001.s loses
// b.sl and gives t#001.s, and fewer than four characters give an empty id. Without a # the name
// itself is the id.
TEST(DocEntry, ExtractIdFromName) {
  struct Case {
    const char *name, *category, *id;
  } cases[] = {
      {"10-guide/30-text.slt#001.upper_basic", "CODE_SAMPLE", "upper_basic"},
      {"a.slt#1000.big", "CODE_SAMPLE", ".big"},  // four digits: the rule cuts one short
      {"a.slt#001.x#y.z", "CODE_SAMPLE", "x#y.z"},
      {"a#b.slt#001.s", "CODE_SAMPLE", "t#001.s"},  // a "#" in the path splits there
      {"a.slt#00", "CODE_SAMPLE", ""},
      {"a.slt#001.", "CODE_SAMPLE", ""},
      {"page#anchor.md", "DOC_PAGE", "page#anchor.md"},
      {"plain_name", "CODE_SAMPLE", "plain_name"},
      {"a.slt#001.s", "code_sample", "a.slt#001.s"},
  };
  for (const auto &c : cases) EXPECT_EQ(extract_id_from_name(c.name, c.category), c.id) << c.name;
}

TEST(DocsLookups, IdsCollideAtFirstPositionAndListKeepsAll) {
  DocsMap docs;
  auto put = [&](const std::string &name, const std::string &category) {
    docs.set(name, std::make_shared<const DocMapping>(DocMapping{name, category, "content of " + name, {}}));
  };
  // Order matters: the first and third names both shorten to the id same, with another page
  // between them.
  put("a/x.slt#001.same", "CODE_SAMPLE");
  put("page.md", "DOC_PAGE");
  put("b/y.slt#001.same", "CODE_SAMPLE");
  publish_docs(docs);

  const DocsMap by_id = get_docs_dict();
  ASSERT_EQ(by_id.size(), 2u);
  auto it = by_id.begin();
  EXPECT_EQ(it->first, "same");
  // The later entry wins the value but keeps the place of the earlier one.
  EXPECT_EQ(it->second->name, "b/y.slt#001.same");
  EXPECT_EQ((++it)->first, "page.md");

  const auto list = get_docs_as_list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->name, "a/x.slt#001.same");
  EXPECT_EQ(list[2]->name, "b/y.slt#001.same");
  // The lookups share the stored mappings rather than copying them.
  EXPECT_EQ(list[2].get(), by_id.find("same")->get());

  // The published set outlives the test, so it is emptied again.
  publish_docs({});
  EXPECT_EQ(get_docs_dict().size(), 0u);
  EXPECT_TRUE(get_docs_as_list().empty());
}

}  // namespace
}  // namespace tarnwick::registry::docs
