// Wiring of the query module: the pretty-printer's literal display and the
// formula formatter, the query writer in the create_query slot and the
// writers of its main-road layers.
#include "components/translator/query/register.h"

#include "components/orchestrator/services.h"
#include "components/translator/format/doc.h"
#include "components/translator/format/format_lookups.h"
#include "components/translator/format/jexpr_format.h"
#include "components/translator/functions/shared/template_globals.h"
#include "components/translator/query/create_query.h"
#include "components/translator/query/formula.h"
#include "components/translator/query/literal_display.h"
#include "components/translator/query_sql/row_layers.h"
#include "components/translator/query_sql/writers.h"
#include "datamodel/expr_and_features/expr.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::query {

namespace {

// The pretty-printer's expression formatter and layout, bound to a local
// feature set that it keeps alive.
class PrettyPrinterFormula final : public FormulaFormatter {
 public:
  PrettyPrinterFormula(datamodel::LocalFeaturesPtr lf, const std::vector<std::string> &names)
      : lf_(std::move(lf)), formatter_(format::jexpr_format_factory(lf_.get(), names)) {}
  std::string format_top_level(const datamodel::ExprPtr &expr, int width) const override {
    return format::pretty_print(formatter_(expr, true), width);
  }

 private:
  datamodel::LocalFeaturesPtr lf_;
  format::JexprFormatter formatter_;
};

}  // namespace

void register_sql_writer_query_component() {
  // Keep the members other components installed; replace the literal display.
  format::FormatLookups lookups = format::format_lookups();
  lookups.display_literal_token = [](const datamodel::Expr &node) {
    auto self = std::const_pointer_cast<shared::HostObject>(node.shared_from_this());
    return display_literal_token(shared::Value(std::move(self)), shared::LanguageEnum::CORVEX);
  };
  format::set_format_lookups(std::move(lookups));
  set_formula_formatter_factory([](const datamodel::LocalFeaturesPtr &lf, const std::vector<std::string> &names) {
    return std::make_shared<const PrettyPrinterFormula>(lf, names);
  });
  // The writer's own comments use the library's comment-text global; it is
  // bound here too so that they do not depend on the library's load order.
  shared::add_template_global("sql_comment_text", functions::sql_comment_text_global());
  orchestrator::registration_table().display_literal_token.bind(&display_literal_token);
  query_sql::register_main_road_writers();
  query_sql::register_row_layer_writers();
  bind_create_query_slot();
}

}  // namespace tarnwick::translator::query
