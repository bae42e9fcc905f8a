// The renderer: walks a parsed template with a chain of variable frames and
// writes the output into one string.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "template/ast.h"
#include "template/objects.h"
#include "template/template.h"

namespace tarnwick::tmpl {

// Nested renders and macro calls deeper than this are refused. Feature
// expansion in the SQL writer nests one render per level and stops itself
// at 400 levels, below this bound.
inline constexpr int kMaxRenderDepth = 450;

// What a render reads besides its own frames.
struct RenderScope {
  const ValueMap *context = nullptr;
  std::shared_ptr<const ValueMap> globals;
  const ContextSource *source = nullptr;  // read after `context`
};

// Variables of one scope: the template's top level, one for loop, one macro
// call. Inner frames see outer ones through `parent`.
struct Frame : std::enable_shared_from_this<Frame> {
  Frame(std::shared_ptr<Frame> parent, RenderScope *scope) : parent(std::move(parent)), scope(scope) {}

  const Value *find(std::string_view name) const;
  void set(const std::string &name, Value value);

  std::vector<std::pair<std::string, Value>> vars;
  std::shared_ptr<Frame> parent;
  RenderScope *scope;
};

// Renders `body` into `out` in `frame`.
void render_nodes(const NodeList &body, Frame &frame, std::string &out);

// Counts nesting of renders and macro calls on this thread.
class DepthGuard {
 public:
  explicit DepthGuard(int line);
  ~DepthGuard();
};

}  // namespace tarnwick::tmpl
