// Items of long literal lists read without making their maps.
#include "components/translator/antlr/literal_lists.h"

namespace tarnwick::translator::antlr {

// Refills one scratch entry vector per item and locates the keys only when the record table
// changes, so that one scan serves plain_literal and the position-based accessors for a whole run.
void ListItemReader::read(const ListItem &item) {
  item.records->fill(item.index, entries_);
  if (item.records == source_) return;
  source_ = item.records;
  value_at_ = type_at_ = style_at_ = npos;
  plain_ = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string_view key = entries_[i].first;
    if (key == "value") value_at_ = i;
    else if (key == "type") type_at_ = i;
    else if (key == "stylistic_details") style_at_ = i;
    else if (key == "function") plain_ = plain_ && entries_[i].second == shared::Value("FEATURE_LITERAL");
    else if (key == "feature_used" || key == "as_name" || key == "expression" || key == "nested_query_name")
      plain_ = false;
  }
}

// For a table already scanned this answers without reading, so the entries stay those of the
// earlier item until read is called.
bool ListItemReader::plain_literal(const ListItem &item) {
  if (item.records != source_) read(item);
  return plain_;
}

}  // namespace tarnwick::translator::antlr
