/*
 * Builds the source text of railroad diagrams by joining strings; nothing is drawn or checked
 * here. The aggregate generators differ only in their name and argument lines, which they pass to
 * one shared frame that adds the parentheses and the optional FILTER and GROUP BY branches. The
 * variadic form has its own text without those branches. No state is kept, so the calls are
 * independent of each other.
 */
#include "components/translator/functions/shared/railroad.h"

namespace tarnwick::translator::functions {

namespace {

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

// The aggregate diagram around `arguments`, the lines between "(" and ")"
// of the call, each indented by four blanks and ending in a line feed.
std::string aggregation_railroad(const std::string &function_name, const std::string &arguments) {
  // The arguments are pasted in as they come, so they must bring their own trailing comma and line
  // feed. Choice(0, Skip(), ...) makes leaving the clause out the default path.
  return "\nDiagram(\n"
         "  Sequence(\n"
         "    Terminal(" + quoted(function_name) + "),\n"
         "    Terminal(\"(\"),\n" +
         arguments +
         "    Terminal(\")\"),\n"
         "    Choice(0, Skip(),\n"
         "      Sequence(\n"
         "        Terminal(\"FILTER\"),\n"
         "        Terminal(\"(\"),\n"
         "        Terminal(\"WHERE\"),\n"
         "        NonTerminal(\"condition\"),\n"
         "        Terminal(\")\")\n"
         "      )\n"
         "    ),\n"
         "    Choice(0, Skip(),\n"
         "      Sequence(\n"
         "        Terminal(\"GROUP BY\"),\n"
         "        OneOrMore(NonTerminal(\"feature\"), Terminal(\",\"))\n"
         "      )\n"
         "    )\n"
         "  )\n"
         ")";
}

std::string two_arguments(const std::string &first, const std::string &second) {
  // Indentation and the final comma match what aggregation_railroad expects between its
  // parentheses.
  return "    NonTerminal(" + quoted(first) + "),\n    Terminal(\",\"),\n    NonTerminal(" + quoted(second) + "),\n";
}

}  // namespace

std::string generate_unbounded_railroad(const std::string &function_name, const std::string &value_name) {
  // The value name appears twice, once alone and once inside OneOrMore, which is what sets the
  // minimum of two.
  return "\nDiagram(\n"
         "  Sequence(\n"
         "    Terminal(" + quoted(function_name) + "),\n"
         "    Terminal(\"(\"),\n"
         "    NonTerminal(" + quoted(value_name) + "),\n"
         "    Terminal(\",\"),\n"
         "    OneOrMore(NonTerminal(" + quoted(value_name) + "), Terminal(\",\")),\n"
         "    Terminal(\")\"),\n"
         "  )\n"
         ")";
}

std::string generate_aggregation_railroad(const std::string &function_name) {
  return aggregation_railroad(function_name, "    NonTerminal(\"expr\"),\n");
}

std::string generate_aggregation_railroad_two_args(const std::string &function_name) {
  return aggregation_railroad(function_name, two_arguments("expr_y", "expr_x"));
}

std::string generate_aggregation_railroad_approx_percentile() {
  return aggregation_railroad("APPROX_PERCENTILE", two_arguments("expr", "percentile"));
}

}  // namespace tarnwick::translator::functions
