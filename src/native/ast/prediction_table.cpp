// The prediction table made ahead of time (see prediction_table.h): its
// fingerprint check and the writer of its source.
#include "native/ast/prediction_table.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <utility>

#include "antlr4-runtime.h"
#include "native/generated/CorvexParser.h"

namespace tarnwick::native {
namespace {

bool &thread_table_enabled() {
  thread_local bool enabled = true;
  return enabled;
}

bool table_matches(const antlr4::atn::ATN &atn) {
  return corvex_prediction_table.fingerprint != 0 && corvex_prediction_table.decisions == atn.getNumberOfDecisions() &&
         corvex_prediction_table.fingerprint == atn_fingerprint(atn);
}

// One state of the table being written.
struct TableState {
  uint16_t alt = PredictionTable::walk_on;
  std::vector<std::pair<uint16_t, const antlr4::dfa::DFAState *>> edges;
  std::vector<std::pair<uint16_t, uint16_t>> predicates;  // (alternative, precedence)
};

// The predicates of an accept state as (alternative, precedence) pairs, if
// each is a precedence predicate or none.
bool precedence_predicates(const antlr4::dfa::DFAState &s, std::vector<std::pair<uint16_t, uint16_t>> &out) {
  for (const antlr4::dfa::DFAState::PredPrediction *p : s.predicates) {
    if (p->alt <= 0 || p->alt >= PredictionTable::by_precedence) return false;
    const auto alt = static_cast<uint16_t>(p->alt);
    if (p->pred == antlr4::atn::SemanticContext::NONE) {
      out.emplace_back(alt, PredictionTable::always);
      continue;
    }
    const auto *precedence = dynamic_cast<const antlr4::atn::SemanticContext::PrecedencePredicate *>(p->pred.get());
    if (precedence == nullptr || precedence->precedence < 0 || precedence->precedence >= PredictionTable::always)
      return false;
    out.emplace_back(alt, static_cast<uint16_t>(precedence->precedence));
  }
  return !out.empty();
}

// Whether SLL and LL prediction build `s` alike: its configurations carry
// no predicates, or one alternative is left, or both modes' rule for
// ending on a conflict agree.
bool built_alike(const antlr4::dfa::DFAState &s) {
  using antlr4::atn::PredictionMode;
  using antlr4::atn::PredictionModeClass;
  antlr4::atn::ATNConfigSet *configs = s.configs.get();
  if (!configs->hasSemanticContext) return true;
  if (configs->getAlts().count() == 1) return true;
  return PredictionModeClass::hasSLLConflictTerminatingPrediction(PredictionMode::SLL, configs) ==
         PredictionModeClass::hasSLLConflictTerminatingPrediction(PredictionMode::LL, configs);
}

class ArrayWriter {
 public:
  ArrayWriter(std::string &out, const char *type, const char *name) : out_(out) {
    out_ += "const ";
    out_ += type;
    out_ += ' ';
    out_ += name;
    out_ += "[] = {";
  }
  void add(int64_t value) {
    out_ += count_ % 16 == 0 ? "\n    " : " ";
    out_ += std::to_string(value);
    out_ += ',';
    ++count_;
  }
  ~ArrayWriter() {
    // One trailing element, so that no array is empty.
    add(0);
    out_ += "\n};\n";
  }

 private:
  std::string &out_;
  size_t count_ = 0;
};

// Where the entries of each of `lists` begin once they are laid end to end,
// then their total: the index array of a flattened list of lists.
template <class Lists, class Size>
void write_offsets(std::string &out, const char *name, const Lists &lists, Size size_of) {
  ArrayWriter w(out, "uint32_t", name);
  uint32_t at = 0;
  for (const auto &list : lists) {
    w.add(at);
    at += static_cast<uint32_t>(size_of(list));
  }
  w.add(at);
}

}  // namespace

uint64_t atn_fingerprint(const antlr4::atn::ATN &atn) {
  // Everything the serialized form holds, read from the ATN it became:
  // the states with their kinds and rules, every transition with its
  // target and what it matches or calls, the decisions, the rules' and
  // modes' start states and the lexer's actions.
  using antlr4::atn::ATNState;
  using antlr4::atn::Transition;
  uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
  add(static_cast<uint64_t>(atn.grammarType));
  add(atn.maxTokenType);
  add(atn.states.size());
  for (ATNState *state : atn.states) {
    if (state == nullptr) {
      add(0xFFFF);
      continue;
    }
    add(state->getStateType());
    add(state->ruleIndex);
    add(state->transitions.size());
    for (const Transition *t : state->transitions) {
      const Transition::SerializationType type = t->getSerializationType();
      add(static_cast<uint64_t>(type));
      add(t->target != nullptr ? t->target->stateNumber : 0xFFFF);
      switch (type) {
        case Transition::ATOM:
          add(static_cast<const antlr4::atn::AtomTransition *>(t)->_label);
          break;
        case Transition::RANGE: {
          const auto *range = static_cast<const antlr4::atn::RangeTransition *>(t);
          add(range->from);
          add(range->to);
          break;
        }
        case Transition::RULE: {
          const auto *rule = static_cast<const antlr4::atn::RuleTransition *>(t);
          add(rule->ruleIndex);
          add(static_cast<uint64_t>(static_cast<int64_t>(rule->precedence)));
          add(rule->followState != nullptr ? rule->followState->stateNumber : 0xFFFF);
          break;
        }
        case Transition::PREDICATE: {
          const auto *pred = static_cast<const antlr4::atn::PredicateTransition *>(t);
          add(pred->ruleIndex);
          add(pred->predIndex);
          add(pred->isCtxDependent ? 1 : 0);
          break;
        }
        case Transition::PRECEDENCE:
          add(static_cast<uint64_t>(
              static_cast<int64_t>(static_cast<const antlr4::atn::PrecedencePredicateTransition *>(t)->precedence)));
          break;
        case Transition::ACTION: {
          const auto *action = static_cast<const antlr4::atn::ActionTransition *>(t);
          add(action->ruleIndex);
          add(action->actionIndex);
          add(action->isCtxDependent ? 1 : 0);
          break;
        }
        case Transition::SET:
        case Transition::NOT_SET:
          for (const antlr4::misc::Interval &i : static_cast<const antlr4::atn::SetTransition *>(t)->set.getIntervals()) {
            add(static_cast<uint64_t>(i.a));
            add(static_cast<uint64_t>(i.b));
          }
          break;
        default:
          break;
      }
    }
  }
  add(atn.decisionToState.size());
  for (antlr4::atn::DecisionState *d : atn.decisionToState) {
    add(d->stateNumber);
    add(d->nonGreedy ? 1 : 0);
    if (d->getStateType() == ATNState::STAR_LOOP_ENTRY)
      add(static_cast<antlr4::atn::StarLoopEntryState *>(d)->isPrecedenceDecision ? 1 : 0);
  }
  for (const auto *start : atn.ruleToStartState) add(start != nullptr ? start->stateNumber : 0xFFFF);
  for (size_t type : atn.ruleToTokenType) add(type);
  for (const auto *start : atn.modeToStartState) add(start != nullptr ? start->stateNumber : 0xFFFF);
  for (const auto &action : atn.lexerActions) {
    add(static_cast<uint64_t>(action->getActionType()));
    add(action->hashCode());
  }
  return h;
}

const PredictionTable *parser_prediction_table() {
  static const PredictionTable *const table =
      corvex_prediction_table.serialized_fingerprint != 0 &&
              corvex_prediction_table.serialized_fingerprint ==
                  serialized_fingerprint(generated::CorvexParser::serialized_atn())
          ? &corvex_prediction_table
          : nullptr;
  return table;
}

const PredictionTable *prediction_table_for(const antlr4::atn::ATN &atn) {
  // The grammar has one parser ATN, built once per process; another ATN
  // (none today) is compared each time.
  static const antlr4::atn::ATN *const first = &atn;
  static const bool first_matches = table_matches(atn);
  const bool matches = &atn == first ? first_matches : table_matches(atn);
  return matches ? &corvex_prediction_table : nullptr;
}

uint64_t serialized_fingerprint(const std::vector<uint16_t> &serialized) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint16_t v : serialized) h = (h ^ v) * 0x100000001b3ull;
  return h ^ serialized.size();
}

const LexerTableUse *lexer_table_for(const antlr4::Lexer &lexer) {
  // One lexer grammar per process: the first lexer asked about decides.
  static const std::string grammar = lexer.getGrammarFileName();
  static const LexerTableUse *const use = [&]() -> const LexerTableUse * {
    const LexerTable &table = corvex_lexer_table;
    if (table.fingerprint == 0 || table.fingerprint != serialized_fingerprint(lexer.getSerializedATN())) return nullptr;
    auto *made = new LexerTableUse{&table, {}, {}};
    if (table.states + 1 < LexerTableUse::row_ends) {
      made->rows.reset(static_cast<uint16_t *>(std::calloc(table.states * 128, sizeof(uint16_t))));
      uint16_t *rows = made->rows.get();
      for (size_t s = 0; rows != nullptr && s < table.states; ++s) {
        for (uint32_t i = table.state_edges[s]; i < table.state_edges[s + 1]; ++i) {
          const uint32_t target = table.edge_target[i];
          if (table.edge_char[i] > 127) continue;
          rows[s * 128 + table.edge_char[i]] = target == LexerTable::ends   ? LexerTableUse::row_ends
                                               : target == LexerTable::none ? LexerTableUse::row_none
                                                                            : static_cast<uint16_t>(target + 1);
        }
      }
    }
    made->executors.resize(table.states);
    for (size_t s = 0; s < table.states; ++s) {
      if (table.state_actions[s] == table.state_actions[s + 1]) continue;
      std::vector<Ref<antlr4::atn::LexerAction>> actions;
      for (uint32_t i = table.state_actions[s]; i < table.state_actions[s + 1]; ++i) {
        switch (static_cast<antlr4::atn::LexerActionType>(table.action_kind[i])) {
          case antlr4::atn::LexerActionType::CHANNEL:
            actions.push_back(std::make_shared<antlr4::atn::LexerChannelAction>(table.action_value[i]));
            break;
          case antlr4::atn::LexerActionType::TYPE:
            actions.push_back(std::make_shared<antlr4::atn::LexerTypeAction>(table.action_value[i]));
            break;
          case antlr4::atn::LexerActionType::SKIP:
            actions.push_back(antlr4::atn::LexerSkipAction::getInstance());
            break;
          case antlr4::atn::LexerActionType::MORE:
            actions.push_back(antlr4::atn::LexerMoreAction::getInstance());
            break;
          default:
            delete made;
            return nullptr;
        }
      }
      made->executors[s] = std::make_shared<antlr4::atn::LexerActionExecutor>(actions);
    }
    return made;
  }();
  return lexer.getGrammarFileName() == grammar ? use : nullptr;
}

void set_thread_prediction_table(bool enabled) { thread_table_enabled() = enabled; }

bool thread_prediction_table() { return thread_table_enabled(); }

namespace {

// The lexer table's arrays, from the default mode's DFA.
void write_lexer_table(std::string &out, const std::vector<antlr4::dfa::DFA> &dfas) {
  const antlr4::dfa::DFAState *error = antlr4::atn::ATNSimulator::ERROR.get();
  std::unordered_map<const antlr4::dfa::DFAState *, uint32_t> number;
  std::vector<const antlr4::dfa::DFAState *> order;
  auto reach = [&](const antlr4::dfa::DFAState *s) {
    if (number.emplace(s, static_cast<uint32_t>(order.size())).second) order.push_back(s);
  };
  if (!dfas.empty() && dfas[0].s0 != nullptr) reach(dfas[0].s0);
  for (size_t i = 0; i < order.size(); ++i)
    for (const auto &[c, target] : order[i]->edges)
      if (target != nullptr && target != error && c <= 127) reach(target);
  // An accept state is kept when its token type and actions can be
  // written; the walk never enters another.
  std::vector<std::vector<std::pair<uint8_t, int32_t>>> actions(order.size());
  std::vector<bool> usable(order.size(), true);
  for (size_t i = 0; i < order.size(); ++i) {
    const antlr4::dfa::DFAState *s = order[i];
    if (!s->isAcceptState) continue;
    usable[i] = s->prediction != 0 && s->prediction < LexerTable::ends;
    if (s->lexerActionExecutor == nullptr) continue;
    for (const Ref<antlr4::atn::LexerAction> &action : s->lexerActionExecutor->getLexerActions()) {
      const antlr4::atn::LexerActionType kind = action->getActionType();
      int32_t value = 0;
      if (kind == antlr4::atn::LexerActionType::CHANNEL) {
        value = static_cast<const antlr4::atn::LexerChannelAction &>(*action).getChannel();
      } else if (kind == antlr4::atn::LexerActionType::TYPE) {
        value = static_cast<const antlr4::atn::LexerTypeAction &>(*action).getType();
      } else if (kind != antlr4::atn::LexerActionType::SKIP && kind != antlr4::atn::LexerActionType::MORE) {
        usable[i] = false;
        break;
      }
      actions[i].emplace_back(static_cast<uint8_t>(kind), value);
    }
  }
  if (!order.empty() && !usable[0]) order.clear();
  std::vector<std::vector<std::pair<uint8_t, uint32_t>>> edges(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    for (const auto &[c, target] : order[i]->edges) {
      if (target == nullptr || c > 127) continue;
      if (target == error) {
        edges[i].emplace_back(static_cast<uint8_t>(c), LexerTable::ends);
      } else if (usable[number.at(target)]) {
        edges[i].emplace_back(static_cast<uint8_t>(c), number.at(target));
      }
    }
    std::sort(edges[i].begin(), edges[i].end());
  }
  size_t edge_count = 0;
  for (const auto &e : edges) edge_count += e.size();
  out += "// Lexer: " + std::to_string(order.size()) + " states, " + std::to_string(edge_count) + " edges.\n";
  write_offsets(out, "lexer_state_edges", edges, [](const auto &e) { return e.size(); });
  {
    ArrayWriter w(out, "uint8_t", "lexer_edge_char");
    for (const auto &e : edges)
      for (const auto &edge : e) w.add(edge.first);
  }
  {
    ArrayWriter w(out, "uint32_t", "lexer_edge_target");
    for (const auto &e : edges)
      for (const auto &edge : e) w.add(edge.second);
  }
  {
    ArrayWriter w(out, "uint32_t", "lexer_state_token");
    for (size_t i = 0; i < order.size(); ++i) w.add(order[i]->isAcceptState && usable[i] ? order[i]->prediction : 0);
  }
  write_offsets(out, "lexer_state_actions", actions, [](const auto &a) { return a.size(); });
  {
    ArrayWriter w(out, "uint8_t", "lexer_action_kind");
    for (const auto &a : actions)
      for (const auto &v : a) w.add(v.first);
  }
  {
    ArrayWriter w(out, "int32_t", "lexer_action_value");
    for (const auto &a : actions)
      for (const auto &v : a) w.add(v.second);
  }
  out += "const size_t lexer_states = " + std::to_string(order.size()) + ";\n";
}

std::string hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

std::string prediction_table_source(const antlr4::atn::ATN &atn, const std::vector<antlr4::dfa::DFA> &dfas,
                                    antlr4::Lexer &lexer, const std::vector<antlr4::dfa::DFA> &lexer_dfas) {
  bool eof_ends_tokens = true;
  for (antlr4::atn::ATNState *state : lexer.getATN().states) {
    if (state == nullptr) continue;
    for (const antlr4::atn::Transition *t : state->transitions)
      if (!t->isEpsilon() && t->matches(antlr4::Token::EOF, antlr4::Lexer::MIN_CHAR_VALUE, antlr4::Lexer::MAX_CHAR_VALUE))
        eof_ends_tokens = false;
  }
  const antlr4::dfa::DFAState *error = antlr4::atn::ATNSimulator::ERROR.get();
  std::unordered_map<const antlr4::dfa::DFAState *, uint32_t> number;
  std::vector<TableState> states;
  std::deque<const antlr4::dfa::DFAState *> queue;
  auto reach = [&](const antlr4::dfa::DFAState *s) {
    auto [it, added] = number.emplace(s, static_cast<uint32_t>(states.size()));
    if (added) {
      states.emplace_back();
      queue.push_back(s);
    }
    return it->second;
  };
  // A state the table can hold: built alike in every mode, and, if it
  // accepts, answering by an alternative or by precedence predicates.
  auto usable = [&](const antlr4::dfa::DFAState *s) {
    if (s == nullptr || s == error || s->configs == nullptr || !built_alike(*s)) return false;
    if (!s->isAcceptState) return true;
    std::vector<std::pair<uint16_t, uint16_t>> predicates;
    if (!s->predicates.empty()) return precedence_predicates(*s, predicates);
    return s->prediction != antlr4::atn::ATN::INVALID_ALT_NUMBER && s->prediction < PredictionTable::by_precedence;
  };

  std::vector<uint32_t> decision_starts{0};
  std::vector<uint16_t> start_precedence;
  std::vector<uint32_t> start_state;
  for (size_t d = 0; d < atn.getNumberOfDecisions(); ++d) {
    std::vector<std::pair<uint16_t, const antlr4::dfa::DFAState *>> starts;
    if (d < dfas.size() && dfas[d].s0 != nullptr) {
      const antlr4::dfa::DFA &dfa = dfas[d];
      if (dfa.isPrecedenceDfa()) {
        for (const auto &[precedence, s] : dfa.s0->edges)
          if (usable(s) && precedence < 0xFFFF) starts.emplace_back(static_cast<uint16_t>(precedence), s);
      } else if (usable(dfa.s0)) {
        starts.emplace_back(0, dfa.s0);
      }
    }
    std::sort(starts.begin(), starts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[precedence, s] : starts) {
      start_precedence.push_back(precedence);
      start_state.push_back(reach(s));
    }
    decision_starts.push_back(static_cast<uint32_t>(start_state.size()));
    // The states of this decision, breadth first from its starts.
    while (!queue.empty()) {
      const antlr4::dfa::DFAState *s = queue.front();
      queue.pop_front();
      TableState row;
      if (s->isAcceptState && !s->predicates.empty()) {
        row.alt = PredictionTable::by_precedence;
        precedence_predicates(*s, row.predicates);
      } else if (s->isAcceptState) {
        row.alt = static_cast<uint16_t>(s->prediction);
      } else {
        for (const auto &[token, target] : s->edges) {
          if (!usable(target)) continue;
          if (token == static_cast<size_t>(-1)) {
            row.edges.emplace_back(PredictionTable::eof_token, target);
          } else if (token != 0 && token < 0xFFFF) {
            row.edges.emplace_back(static_cast<uint16_t>(token), target);
          }
        }
        std::sort(row.edges.begin(), row.edges.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &edge : row.edges) reach(edge.second);
      }
      states[number.at(s)] = std::move(row);
    }
  }

  size_t edges = 0;
  for (const TableState &s : states) edges += s.edges.size();

  std::string out;
  out +=
      "// Generated by scripts/gen_prediction_table: the SLL DFA paths of the\n"
      "// Corvex parser and the DFA of its lexer over the texts that script\n"
      "// lists (prediction_table.h).\n"
      "// Do not edit; regenerate it when the grammar changes.\n"
      "#include \"native/ast/prediction_table.h\"\n\n"
      "namespace tarnwick::native {\nnamespace {\n\n";
  out += "// " + std::to_string(states.size()) + " states, " + std::to_string(edges) + " edges.\n";
  {
    ArrayWriter w(out, "uint32_t", "decision_starts");
    for (uint32_t v : decision_starts) w.add(v);
  }
  {
    ArrayWriter w(out, "uint16_t", "start_precedence");
    for (uint16_t v : start_precedence) w.add(v);
  }
  {
    ArrayWriter w(out, "uint32_t", "start_state");
    for (uint32_t v : start_state) w.add(v);
  }
  write_offsets(out, "state_edges", states, [](const TableState &s) { return s.edges.size(); });
  {
    ArrayWriter w(out, "uint16_t", "state_alt");
    for (const TableState &s : states) w.add(s.alt);
  }
  {
    ArrayWriter w(out, "uint16_t", "edge_token");
    for (const TableState &s : states)
      for (const auto &edge : s.edges) w.add(edge.first);
  }
  {
    ArrayWriter w(out, "uint32_t", "edge_target");
    for (const TableState &s : states)
      for (const auto &edge : s.edges) w.add(number.at(edge.second));
  }
  write_offsets(out, "state_preds", states, [](const TableState &s) { return s.predicates.size(); });
  {
    ArrayWriter w(out, "uint16_t", "pred_alt");
    for (const TableState &s : states)
      for (const auto &p : s.predicates) w.add(p.first);
  }
  {
    ArrayWriter w(out, "uint16_t", "pred_precedence");
    for (const TableState &s : states)
      for (const auto &p : s.predicates) w.add(p.second);
  }
  {
    ArrayWriter w(out, "uint8_t", "precedence_decision");
    for (const antlr4::dfa::DFA &dfa : dfas) w.add(dfa.isPrecedenceDfa() ? 1 : 0);
  }
  write_lexer_table(out, lexer_dfas);
  out += "\n}  // namespace\n\n";
  out += "extern const PredictionTable corvex_prediction_table{\n    " + hex(atn_fingerprint(atn)) + "ull, " +
         std::to_string(atn.getNumberOfDecisions()) +
         ",\n    decision_starts, start_precedence, start_state, state_edges, state_alt, edge_token, edge_target,\n    state_preds, pred_alt, pred_precedence, " +
         std::to_string(states.size()) + ",\n    precedence_decision, " +
         hex(serialized_fingerprint(generated::CorvexParser::serialized_atn())) + "ull};\n\n";
  out += "extern const LexerTable corvex_lexer_table{\n    " + hex(serialized_fingerprint(lexer.getSerializedATN())) +
         std::string("ull, lexer_state_edges, lexer_edge_char, lexer_edge_target, lexer_state_token,\n"
         "    lexer_state_actions, lexer_action_kind, lexer_action_value, lexer_states, ") + (eof_ends_tokens ? "true" : "false") + "};\n\n}  // namespace tarnwick::native\n";
  return out;
}

}  // namespace tarnwick::native
