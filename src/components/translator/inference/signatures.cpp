// Signature matching over family names.
#include "components/translator/inference/signatures.h"

#include <algorithm>

namespace tarnwick::translator::inference {

namespace {

// Maps only a to z and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string ascii_upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Turns families into names so that the enum overload can use the matcher written for strings.
// Order is kept, since matching goes by index.
std::vector<std::string> names_of(const std::vector<shared::DataTypeEnum> &families) {
  std::vector<std::string> out;
  out.reserve(families.size());
  for (auto f : families) out.emplace_back(shared::enum_name(f));
  return out;
}

// The wildcard is honoured on the declared side only: a declared GUESS takes a VARCHAR, but an
// argument of family GUESS does not fit a declared VARCHAR.
bool accepts(std::string_view argument, shared::DataTypeEnum declared) {
  std::string_view name = shared::enum_name(declared);
  return equivalent_types(argument, name) || is_wildcard(name);
}

}  // namespace

bool equivalent_types(std::string_view argument, std::string_view declared) {
  if (argument == "VARCHAR" && declared == "SQLSOURCE") return true;
  return argument == declared;
}

bool is_wildcard(std::string_view declared) { return declared == "_GUESS_" || declared == "GUESS"; }

std::optional<std::string> match_signature(std::string_view function, const std::vector<std::string> &param_types,
                                           const std::vector<datamodel::Signature> &signatures) {
  for (const auto &signature : signatures) {
    // The last member is the result family and is not matched. The empty case is split off because
    // the size is unsigned and 0 - 1 would wrap to a huge count.
    const size_t params = signature.empty() ? 0 : signature.size() - 1;
    // A different number of arguments does not rule a signature out. With two declared parameters
    // and one argument only the first pair is compared, and a signature holding just a result
    // accepts every call.
    const size_t compared = std::min(params, param_types.size());
    bool ok = true;
    for (size_t i = 0; i < compared && ok; ++i) ok = accepts(param_types[i], signature[i]);
    if (!ok) continue;
    // Function "f" with members VARCHAR, BIGINT gives "F.VARCHAR.BIGINT". The result family comes
    // last, where the typing code reads it back.
    std::string text(function);
    for (auto member : signature) {
      text += '.';
      text += shared::enum_name(member);
    }
    return ascii_upper(std::move(text));
  }
  return std::nullopt;
}

std::optional<std::string> match_signature(std::string_view function,
                                           const std::vector<shared::DataTypeEnum> &param_types,
                                           const std::vector<datamodel::Signature> &signatures) {
  return match_signature(function, names_of(param_types), signatures);
}

// Can return nullopt although no signature matches as a whole: with (VARCHAR, BIGINT) and (BIGINT,
// VARCHAR) declared, a call with two VARCHARs finds each position accepted by one of them.
std::optional<std::string> find_first_mismatching_param(
    const std::vector<std::pair<std::string, std::string>> &param_types_dict,
    const std::vector<datamodel::Signature> &signatures) {
  for (size_t i = 0; i < param_types_dict.size(); ++i) {
    const auto &[position, argument] = param_types_dict[i];
    bool accepted = false;
    // An index past the parameters of every signature is accepted by none, so a surplus argument
    // is reported here, although match_signature ignores it.
    for (const auto &signature : signatures)
      if (i + 1 < signature.size() && accepts(argument, signature[i])) {
        accepted = true;
        break;
      }
    if (!accepted) return position;
  }
  return std::nullopt;
}

std::optional<std::string> find_first_mismatching_param(const CallTypeMap &param_types_dict,
                                                        const std::vector<datamodel::Signature> &signatures) {
  std::vector<std::pair<std::string, std::string>> named;
  named.reserve(param_types_dict.size());
  for (const auto &[position, family] : param_types_dict) named.emplace_back(position, shared::enum_name(family));
  return find_first_mismatching_param(named, signatures);
}

}  // namespace tarnwick::translator::inference
