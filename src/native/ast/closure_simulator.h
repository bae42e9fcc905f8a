// The parser simulator's epsilon closure, with the kinds of states and
// transitions read from their type codes.
//
// The runtime's closure asks `dynamic_cast` for the kind of every state and
// transition it walks (an action transition? a rule stop state? a rule
// transition?), and a failed cast walks the class hierarchy comparing type
// names: a third of a cold prediction's work. The walk below is the
// runtime's own, step for step (the same configurations reach the same
// sets in the same order, with the same depths, busy-set entries and
// outer-context marks), asking `getStateType()` and `getSerializationType()`
// instead.
//
// A new DFA state is also told apart as the runtime does (one alternative
// left, or an SLL conflict that ends the prediction), with the conflict
// found by grouping the state's configurations once, without the runtime's
// fixed-width alternative sets copied and counted per group.
#pragma once

#include <memory>

#include "antlr4-runtime.h"

namespace tarnwick::native {

class ClosureSimulator : public antlr4::atn::ParserATNSimulator {
 public:
  using antlr4::atn::ParserATNSimulator::ParserATNSimulator;

 protected:
  void closureCheckingStopState(const std::shared_ptr<antlr4::atn::ATNConfig> &config,
                                antlr4::atn::ATNConfigSet *configs, antlr4::atn::ATNConfig::Set &closureBusy,
                                bool collectPredicates, bool fullCtx, int depth, bool treatEofAsEpsilon) override;
  void closure_(const std::shared_ptr<antlr4::atn::ATNConfig> &config, antlr4::atn::ATNConfigSet *configs,
                antlr4::atn::ATNConfig::Set &closureBusy, bool collectPredicates, bool fullCtx, int depth,
                bool treatEofAsEpsilon) override;
  antlr4::dfa::DFAState *computeTargetState(antlr4::dfa::DFA &dfa, antlr4::dfa::DFAState *previousD,
                                            size_t t) override;
};

}  // namespace tarnwick::native
