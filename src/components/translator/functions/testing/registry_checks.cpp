// Registry listing and call-table agreement.
#include "components/translator/functions/testing/registry_checks.h"

#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/translator/functions/library.h"
#include "datamodel/functions/registry.h"

namespace tarnwick::translator::functions::testing {

namespace dm = tarnwick::datamodel;

// Operators get an empty last column, so their lines keep the same four fields as the functions. A
// function without aliases ends in an empty field too.
std::string registry_listing_tsv() {
  const auto &registry = dm::get_global_function_registry();
  std::string out = "name\tkind\tmodule\taliases\n";
  for (const auto &[name, f] : registry.get_all_functions()) {
    std::string aliases;
    if (f->aliases)
      for (const auto &a : *f->aliases) aliases += (aliases.empty() ? "" : ",") + a;
    out += name + "\tfunction\t" + dm::declaration_module_of(name) + "\t" + aliases + "\n";
  }
  for (const auto &[name, _] : registry.operators()) out += name + "\toperator\t" + dm::declaration_module_of(name) + "\t\n";
  return out;
}

std::vector<std::string> call_table_disagreements() {
  const auto &registry = dm::get_global_function_registry();
  std::vector<std::string> out;
  for (const auto &call : parser::call_signatures()) {
    auto f = registry.get_function(call.name);
    // Names the registry does not hold are passed over: only names present on both sides can
    // disagree.
    if (!f) continue;
    // A longer call table is reported once and its names are not compared, because the loop below
    // indexes `positions` by the call table's length. A shorter one is accepted: with two
    // parameters against three positions, only indexes 0 and 1 are checked.
    if (call.params.size() > f->positions.size()) {
      out.push_back(call.name + ": the call table has " + std::to_string(call.params.size()) +
                    " parameters, the declaration " + std::to_string(f->positions.size()));
      continue;
    }
    for (size_t i = 0; i < call.params.size(); ++i)
      if (call.params[i].name != f->positions[i])
        out.push_back(call.name + ": parameter " + std::to_string(i) + " is '" + std::string(call.params[i].name) +
                      "' in the call table, '" + f->positions[i] + "' in the declaration");
  }
  return out;
}

}  // namespace tarnwick::translator::functions::testing
