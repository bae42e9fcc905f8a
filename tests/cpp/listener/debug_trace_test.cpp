// The trace of a debug walk, against a golden text. Set TW_UPDATE_GOLDEN=1
// to rewrite the golden file on purpose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "components/parser/antlr/lorvask/debug_listener.h"
#include "listener_fixture.h"

namespace tarnwick::parser::testing {
namespace {

// Checks the listener that records a walk for debugging. trace_of parses a text, walks the
// listener over the tree with an in-memory sink and returns the sink's log, which is compared byte
// for byte with a stored text. The path of open nodes must be empty after the walk, which shows
// that enters and exits balance.
std::string trace_of(const std::string &text, DebugListener **out = nullptr) {
  HostParse parsed = parse_host_tree(text);
  auto sink = std::make_shared<VarDebuggerSink>();
  DebugListener listener(sink);
  walk(listener, parsed.tree->root(), true);
  EXPECT_TRUE(listener.global_path.empty());
  return sink->get_logs();
}

TEST(DebugTrace, MatchesGolden) {
  const std::string golden_path = std::string(TW_TEST_DATA_DIR) + "/debug_trace.golden.txt";
  const std::string trace = trace_of("SELECT A < 'x''<y'");
  // The unnamed stream is closed at the end of this statement, so the file is complete before it
  // is opened for reading below. An update run therefore compares the trace with itself.
  if (std::getenv("TW_UPDATE_GOLDEN")) std::ofstream(golden_path, std::ios::binary) << trace;
  std::ifstream in(golden_path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(trace, golden.str());
}

TEST(DebugTrace, NodeRecordsAndTerminalIds) {
  HostParse parsed = parse_host_tree("SELECT A, A");
  auto sink = std::make_shared<VarDebuggerSink>();
  DebugListener listener(sink);
  walk(listener, parsed.tree->root(), true);
  // This must be an ASSERT, because the lines below index the list and would read past its end if
  // the test went on.
  ASSERT_GE(listener.global_nodes.size(), 3u);
  const shared::ValueMap &root = listener.global_nodes[0].as_map();
  const shared::ValueMap &second = listener.global_nodes[1].as_map();
  EXPECT_EQ(root.at("len"), Value(0));
  EXPECT_EQ(root.at("parent"), Value(""));
  EXPECT_EQ(second.at("len"), Value(1));
  EXPECT_EQ(second.at("parent"), root.at("hash"));
  // The path runs from the root down to the node itself, so a node at len 1 has two hashes.
  EXPECT_EQ(second.at("local_path"), Value::list({root.at("hash"), second.at("hash")}));
  // Equal token texts give equal terminal ids.
  EXPECT_EQ(terminal_text_hash("A"), terminal_text_hash("A"));
  EXPECT_NE(terminal_text_hash("A"), terminal_text_hash("B"));
}

}  // namespace
}  // namespace tarnwick::parser::testing
