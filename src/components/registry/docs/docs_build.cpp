// Reference pages from the declarations and the checks of the docs build.
#include "components/registry/docs/docs_build.h"

#include <set>

#include "components/registry/docs/error_codes.h"
#include "components/registry/docs/markdown.h"
#include "components/registry/docs/text_rules.h"
#include "datamodel/functions/registry.h"
#include "shared/enums.h"
#include "shared/exceptions.h"
#include "shared/unicode_tables.h"

namespace tarnwick::registry::docs {

namespace {

// Writes reference pages as markdown text from the documented declarations and merges them into
// the scanned documentation. A page's path puts its category and name folders where the
// display-order lookup expects them, and the page becomes an entry through the same
// make_page_entry that scanned pages use. The finished map is then checked for sample names from
// which no proper id can be cut, and one such name is enough to stop the build.
std::string signature_lines(const std::string &name, const std::vector<datamodel::DocSignature> &signatures) {
  std::string out;
  for (const auto &sig : signatures) {
    std::string params;
    for (const auto &p : sig.parameters) {
      // The text doubles as the separator test, because it is empty only before the first
      // parameter. A parameter s of type TEXT and an optional n of type INT with default 1 give "s
      // TEXT, n INT = 1".
      if (!params.empty()) params += ", ";
      params += p.name + " " + p.type;
      if (p.optional) params += p.default_value ? " = " + *p.default_value : " (optional)";
    }
    out += "- `" + (sig.label ? *sig.label : name) + "(" + params + ")";
    if (sig.return_type) out += " -> " + sig.return_type->type;
    out += "`\n";
    if (sig.description) out += "  " + *sig.description + "\n";
    for (const auto &p : sig.parameters)
      if (!p.description.empty()) out += "  - `" + p.name + "`: " + p.description + "\n";
  }
  return out;
}

// The name goes into the path, in lower case, and the title into the text, so an operator can be
// shown by its display name while its folder keeps the registered one.
template <class Doc>
ReferencePage page_for(const std::string &name, const std::string &title, shared::FunctionCategoryEnum category,
                       const Doc &doc) {
  namespace uc = shared::unicode;
  ReferencePage page;
  page.rel_path = std::string(kGeneratedKeepSubtree) + uc::lower(shared::category_name(category)) + "/" +
                  uc::lower(name) + "/+page.md";
  std::string &c = page.content;
  c = "---\ntitle: " + title + "\n---\n\n# " + title + "\n\n";
  if (doc.description) c += *doc.description + "\n\n";
  if (!doc.signatures.empty()) c += "## Signatures\n\n" + signature_lines(title, doc.signatures) + "\n";
  if (doc.notes) c += "## Notes\n\n" + *doc.notes + "\n\n";
  if (!doc.see_also.empty()) {
    c += "## See also\n\n";
    for (const auto &s : doc.see_also) c += "- " + s + "\n";
  }
  return page;
}

}  // namespace

std::vector<ReferencePage> generate_reference_pages() {
  std::vector<ReferencePage> pages;
  const auto &registry = datamodel::get_global_function_registry();
  for (const auto &[name, config] : registry.get_all_functions()) {
    // The doc pointer is tested first because the next line and the page_for call dereference it.
    if (!config->doc || !datamodel::is_function_public(*config)) continue;
    if (config->doc->tags.contains(datamodel::Tag::SKIP_DOC_GENERATION)) continue;
    pages.push_back(page_for(name, name, config->category, *config->doc));
  }
  for (const auto &[name, config] : registry.operators()) {
    if (!config->doc) continue;
    const std::string title = config->display_name && !config->display_name->empty() ? *config->display_name : name;
    pages.push_back(page_for(name, title, config->category, *config->doc));
  }
  return pages;
}

std::vector<std::string> check_code_sample_ids(const DocsMap &docs) {
  std::vector<std::string> problems;
  std::set<std::string> reported;
  for (const auto &[name, m] : docs) {
    if (m->category != kCodeSampleCategory) continue;
    // Well formed: "<path>.slt#NNN.<sample>" with the first "#" the one
    // before the number and the number below 1000. (The sample's own name
    // may hold anything, ".slt#" included, so the first marker counts.)
    const size_t marker = name.find(".slt#");
    const std::string file = marker == std::string::npos ? name : name.substr(0, marker + 4);
    const size_t hash = name.find('#');
    // In "a.slt#012.x" the marker is at 1 and the "#" at 5, which is marker + 4, and three digits
    // and a "." follow. "a.slt#1000.x" fails because a "0" stands where the "." is due. The size
    // test comes before the indexing, so name[hash + 4] exists.
    const bool ok = marker != std::string::npos && hash == marker + 4 && name.size() > hash + 4 &&
                    std::isdigit(static_cast<unsigned char>(name[hash + 1])) &&
                    std::isdigit(static_cast<unsigned char>(name[hash + 2])) &&
                    std::isdigit(static_cast<unsigned char>(name[hash + 3])) && name[hash + 4] == '.';
    // The set is touched only for a bad name, and a file already in it adds no second message.
    if (ok || !reported.insert(file).second) continue;
    problems.push_back(file + ": " +
                       (file.find('#') != std::string::npos
                            ? "the path holds \"#\", so its samples cannot be found by name"
                            : "more than 999 samples in one file, so the later ones cannot be found by name"));
  }
  return problems;
}

DocsMap build_docs_data(const std::filesystem::path &root) {
  DocsMap docs = scan_documentation(root);
  for (const auto &page : generate_reference_pages()) {
    const DocEntry entry = make_page_entry(page.rel_path, page.content);
    docs.set(entry.name(), std::make_shared<const DocMapping>(entry.to_dict()));
  }
  // The check needs the stored names, which still hold the number part that extract_id_from_name
  // cuts off. All problems go into one exception, and no map is returned in that case.
  const auto problems = check_code_sample_ids(docs);
  if (!problems.empty()) {
    std::string message = "example files break the code-sample id rule:";
    for (const auto &p : problems) message += "\n  " + p;
    throw shared::UserException(codes::kDocsSampleIdInvalid, message);
  }
  return docs;
}

}  // namespace tarnwick::registry::docs
