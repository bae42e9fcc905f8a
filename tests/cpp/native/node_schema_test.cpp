// The node-schema table generated from the parser header against the
// published listing (node_schema_listing.txt), class by class and name by
// name, with the kind of every name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "antlr4-runtime.h"
#include "native/ast/node_schema.h"

namespace tarnwick::native {
namespace {

struct ListedClass {
  std::vector<std::string> attributes;  // name[:mark]
  std::vector<std::string> methods;
};

std::vector<std::string> words(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::map<std::string, ListedClass> read_listing() {
  std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/node_schema_listing.txt");
  EXPECT_TRUE(in.good());
  std::map<std::string, ListedClass> listing;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('|'), b = line.find('|', a + 1);
    std::string key = words(line.substr(0, a)).at(0);
    listing[key] = {words(line.substr(a + 1, b - a - 1)), words(line.substr(b + 1))};
  }
  return listing;
}

std::string marked(const SchemaEntry &e, bool attribute) {
  switch (e.kind) {
    case ChildKind::rule_list: return e.name + ":list";
    case ChildKind::token: return attribute ? e.name + ":token" : e.name;
    case ChildKind::rule:
      // An implicit member is named after its rule: <rule>Context.
      return attribute && e.name.ends_with("Context") ? e.name + ":implicit" : e.name;
  }
  return e.name;
}

TEST(NodeSchema, GeneratedRowsEqualTheListing) {
  auto listing = read_listing();
  ASSERT_EQ(listing.size(), 221u);
  std::map<std::string, ListedClass> generated;
  for (const ClassSchema &row : all_class_schemas()) {
    if (row.methods.empty()) {
      EXPECT_TRUE(row.attributes.empty()) << row.key;
      continue;
    }
    ListedClass &c = generated[row.key];
    for (const SchemaEntry &e : row.attributes) c.attributes.push_back(marked(e, true));
    for (const SchemaEntry &e : row.methods) c.methods.push_back(marked(e, false));
  }
  ASSERT_EQ(generated.size(), listing.size());
  for (const auto &[key, expected] : listing) {
    auto it = generated.find(key);
    ASSERT_NE(it, generated.end()) << key;
    EXPECT_EQ(it->second.attributes, expected.attributes) << key;
    EXPECT_EQ(it->second.methods, expected.methods) << key;
  }
}

TEST(NodeSchema, NameTablesAndCounts) {
  const NameTable &attributes = context_attributes();
  const NameTable &methods = context_methods();
  size_t attribute_names = 0, method_names = 0;
  for (const auto &[key, names] : attributes) {
    attribute_names += names.size();
    EXPECT_TRUE(methods.count(key)) << key;
  }
  for (const auto &[key, names] : methods) {
    method_names += names.size();
    std::set<std::string> seen(names.begin(), names.end());
    EXPECT_EQ(seen.size(), names.size()) << key;  // no name twice in a class
    if (auto a = attributes.find(key); a != attributes.end()) {
      for (const std::string &n : a->second) EXPECT_FALSE(seen.count(n)) << key << " " << n;
    }
  }
  EXPECT_EQ(attributes.size(), 98u);
  EXPECT_EQ(attribute_names, 235u);
  EXPECT_EQ(methods.size(), 221u);
  EXPECT_EQ(method_names, 1056u);
  // The bases of labeled alternatives have no row; the labels do.
  EXPECT_FALSE(methods.count("Statement"));
  EXPECT_EQ(methods.at("OffsetLimit"),
            (std::vector<std::string>{"LIMIT", "OFFSET", "ROW", "ROWS", "COMMA"}));
  EXPECT_EQ(attributes.at("Property_"), std::vector<std::string>{"position"});
}

TEST(NodeSchema, EveryContextClassHasARowAndOneKey) {
  std::set<std::string> keys;
  for (const ClassSchema &row : all_class_schemas()) keys.insert(row.key);
  EXPECT_EQ(keys.size(), 250u);
  EXPECT_EQ(all_class_schemas().size(), 250u);
}

}  // namespace
}  // namespace tarnwick::native
