// The epsilon closure of the parser simulator (see closure_simulator.h).
#include "native/ast/closure_simulator.h"

#include <cassert>
#include <climits>
#include <memory>
#include <unordered_map>

namespace tarnwick::native {

namespace {

using antlr4::atn::ATNConfig;
using antlr4::atn::ATNState;
using antlr4::atn::PredictionContext;
using antlr4::atn::Transition;

bool is_rule_stop(ATNState *state) { return state != nullptr && state->getStateType() == ATNState::RULE_STOP; }

// The alternatives of a group of configurations: the first one seen, and
// whether another one was seen.
struct Alts {
  size_t first = 0;
  bool several = false;
  void add(size_t alt, bool fresh) {
    if (fresh) first = alt;
    else if (alt != first) several = true;
  }
};

// Configurations of one state and one stack (stacks compared by content).
struct StateAndStack {
  size_t state;
  PredictionContext *stack;
  bool operator==(const StateAndStack &o) const {
    return state == o.state && (stack == o.stack || *stack == *o.stack);
  }
};
struct StateAndStackHash {
  size_t operator()(const StateAndStack &k) const { return k.state * 0x9E3779B97F4A7C15ull ^ k.stack->hashCode(); }
};

// The runtime's SLL stop rule (PredictionModeClass::
// hasSLLConflictTerminatingPrediction): every configuration at a rule's
// end; or some state and stack reached by several alternatives while no
// state is reached by one alternative alone. A set whose semantic contexts
// the rule first drops (outside SLL mode) is left to the runtime.
bool sll_conflict_ends_prediction(antlr4::atn::PredictionMode mode, antlr4::atn::ATNConfigSet *configs) {
  using antlr4::atn::PredictionModeClass;
  if (PredictionModeClass::allConfigsInRuleStopStates(configs)) return true;
  if (mode != antlr4::atn::PredictionMode::SLL && configs->hasSemanticContext)
    return PredictionModeClass::hasSLLConflictTerminatingPrediction(mode, configs);
  std::unordered_map<StateAndStack, Alts, StateAndStackHash> by_stack;
  by_stack.reserve(configs->configs.size());
  bool conflict = false;
  for (const std::shared_ptr<ATNConfig> &c : configs->configs) {
    auto [it, fresh] = by_stack.try_emplace(StateAndStack{c->state->stateNumber, c->context.get()});
    it->second.add(c->alt, fresh);
    conflict = conflict || it->second.several;
  }
  if (!conflict) return false;
  std::unordered_map<ATNState *, Alts> by_state;
  by_state.reserve(configs->configs.size());
  for (const std::shared_ptr<ATNConfig> &c : configs->configs) {
    auto [it, fresh] = by_state.try_emplace(c->state);
    it->second.add(c->alt, fresh);
  }
  for (const auto &entry : by_state)
    if (!entry.second.several) return false;
  return true;
}

}  // namespace

void ClosureSimulator::closureCheckingStopState(const std::shared_ptr<ATNConfig> &config,
                                                antlr4::atn::ATNConfigSet *configs, ATNConfig::Set &closureBusy,
                                                bool collectPredicates, bool fullCtx, int depth,
                                                bool treatEofAsEpsilon) {
  if (is_rule_stop(config->state)) {
    // The end of a rule: with a stack, return into each of its callers;
    // without one, follow what may come after the rule (SLL), or keep the
    // configuration as reaching the end of the start rule (full context).
    if (!config->context->isEmpty()) {
      for (size_t i = 0; i < config->context->size(); i++) {
        if (config->context->getReturnState(i) == PredictionContext::EMPTY_RETURN_STATE) {
          if (fullCtx) {
            configs->add(std::make_shared<ATNConfig>(config, config->state, PredictionContext::EMPTY), &mergeCache);
          } else {
            closure_(config, configs, closureBusy, collectPredicates, fullCtx, depth, treatEofAsEpsilon);
          }
          continue;
        }
        ATNState *returnState = atn.states[config->context->getReturnState(i)];
        std::shared_ptr<PredictionContext> newContext = config->context->getParent(i);
        auto c = std::make_shared<ATNConfig>(returnState, config->alt, newContext, config->semanticContext);
        // Also carries the precedence-filter mark, kept in the same field.
        c->reachesIntoOuterContext = config->reachesIntoOuterContext;
        assert(depth > INT_MIN);
        closureCheckingStopState(c, configs, closureBusy, collectPredicates, fullCtx, depth - 1, treatEofAsEpsilon);
      }
      return;
    }
    if (fullCtx) {
      configs->add(config, &mergeCache);
      return;
    }
  }
  closure_(config, configs, closureBusy, collectPredicates, fullCtx, depth, treatEofAsEpsilon);
}

void ClosureSimulator::closure_(const std::shared_ptr<ATNConfig> &config, antlr4::atn::ATNConfigSet *configs,
                                ATNConfig::Set &closureBusy, bool collectPredicates, bool fullCtx, int depth,
                                bool treatEofAsEpsilon) {
  ATNState *p = config->state;
  // A state with a non-epsilon transition is kept; an EOF transition is
  // followed as well, as both.
  if (!p->epsilonOnlyTransitions) configs->add(config, &mergeCache);

  for (size_t i = 0; i < p->transitions.size(); i++) {
    if (i == 0 && canDropLoopEntryEdgeInLeftRecursiveRule(config.get())) continue;

    Transition *t = p->transitions[i];
    const Transition::SerializationType kind = t->getSerializationType();
    const bool continueCollecting = kind != Transition::ACTION && collectPredicates;
    std::shared_ptr<ATNConfig> c = getEpsilonTarget(config, t, continueCollecting, depth == 0, fullCtx, treatEofAsEpsilon);
    if (c == nullptr) continue;

    int newDepth = depth;
    if (is_rule_stop(config->state)) {
      assert(!fullCtx);
      // Fell off the end of the rule without a stack: the target dips into
      // the outer context.
      if (!closureBusy.insert(c).second) continue;  // right-recursive rules
      if (_dfa != nullptr && _dfa->isPrecedenceDfa()) {
        auto *epsilon = kind == Transition::EPSILON ? static_cast<antlr4::atn::EpsilonTransition *>(t)
                                                    : dynamic_cast<antlr4::atn::EpsilonTransition *>(t);
        if (epsilon->outermostPrecedenceReturn() == _dfa->atnStartState->ruleIndex)
          c->setPrecedenceFilterSuppressed(true);
      }
      c->reachesIntoOuterContext++;
      if (!t->isEpsilon() && !closureBusy.insert(c).second) continue;  // EOF* and EOF+
      configs->dipsIntoOuterContext = true;
      assert(newDepth > INT_MIN);
      newDepth--;
    } else if (!t->isEpsilon() && !closureBusy.insert(c).second) {
      continue;  // EOF* and EOF+
    }
    // Once the walk has left the decision's entry rule it cannot return.
    if (kind == Transition::RULE && newDepth >= 0) newDepth++;
    closureCheckingStopState(c, configs, closureBusy, continueCollecting, fullCtx, newDepth, treatEofAsEpsilon);
  }
}

antlr4::dfa::DFAState *ClosureSimulator::computeTargetState(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *previousD,
                                                            size_t t) {
  std::unique_ptr<antlr4::atn::ATNConfigSet> reach = computeReachSet(previousD->configs.get(), t, false);
  if (reach == nullptr) {
    addDFAEdge(dfa, previousD, t, ERROR.get());
    return ERROR.get();
  }
  // The new state joins the DFA once complete.
  auto *D = new antlr4::dfa::DFAState(std::move(reach));
  const size_t predictedAlt = getUniqueAlt(D->configs.get());
  if (predictedAlt != antlr4::atn::ATN::INVALID_ALT_NUMBER) {
    D->isAcceptState = true;
    D->configs->uniqueAlt = predictedAlt;
    D->prediction = predictedAlt;
  } else if (sll_conflict_ends_prediction(getPredictionMode(), D->configs.get())) {
    // Several alternatives stay viable: SLL stops here with the least.
    D->configs->conflictingAlts = getConflictingAlts(D->configs.get());
    D->requiresFullContext = true;
    D->isAcceptState = true;
    D->prediction = D->configs->conflictingAlts.nextSetBit(0);
  }
  if (D->isAcceptState && D->configs->hasSemanticContext) {
    predicateDFAState(D, atn.getDecisionState(dfa.decision));
    if (!D->predicates.empty()) D->prediction = antlr4::atn::ATN::INVALID_ALT_NUMBER;
  }
  antlr4::dfa::DFAState *state = addDFAEdge(dfa, previousD, t, D);
  if (state != D) delete D;  // an equal state was there already
  return state;
}

}  // namespace tarnwick::native
