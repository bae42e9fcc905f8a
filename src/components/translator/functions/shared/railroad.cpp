#include "components/translator/functions/shared/railroad.h"

namespace tarnwick::translator::functions {

std::string unbounded_railroad(const std::string &name, const std::string &param) {
  return "\nDiagram(\n  Sequence(\n    Terminal(\"" + name + "\"),\n    Terminal(\"(\"),\n    NonTerminal(\"" + param +
         "\"),\n    Terminal(\",\"),\n    OneOrMore(NonTerminal(\"" + param +
         "\"), Terminal(\",\")),\n    Terminal(\")\"),\n  )\n)";
}

}  // namespace tarnwick::translator::functions
