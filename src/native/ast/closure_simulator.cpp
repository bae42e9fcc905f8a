// The epsilon closure of the parser simulator (see closure_simulator.h).
#include "native/ast/closure_simulator.h"

#include <cassert>
#include <climits>
#include <memory>

namespace tarnwick::native {

namespace {

using antlr4::atn::ATNConfig;
using antlr4::atn::ATNState;
using antlr4::atn::PredictionContext;
using antlr4::atn::Transition;

bool is_rule_stop(ATNState *state) { return state != nullptr && state->getStateType() == ATNState::RULE_STOP; }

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

}  // namespace tarnwick::native
