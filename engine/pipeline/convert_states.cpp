/*
 * Builds the state table of a plain conversion: one state object for each stage from Init through
 * Mux, plus Flush and Error.
 */
#include "engine/pipeline/convert_states.h"

#include <memory>

#include "engine/pipeline/state_convert.h"
#include "engine/pipeline/state_decode.h"
#include "engine/pipeline/state_demux.h"
#include "engine/pipeline/state_encode.h"
#include "engine/pipeline/state_error.h"
#include "engine/pipeline/state_flush.h"
#include "engine/pipeline/state_init.h"
#include "engine/pipeline/state_mux.h"

StateTable MakeConvertStates() {
    // Every call makes new state objects, one for each state key filled below.
    StateTable table;
    table[kStateInit] = std::make_unique<StateInit>();
    table[kStateDeMux] = std::make_unique<StateDeMux>();
    table[kStateDeCode] = std::make_unique<StateDeCode>();
    table[kStateConvert] = std::make_unique<StateConvert>();
    table[kStateEnCode] = std::make_unique<StateEnCode>();
    table[kStateMux] = std::make_unique<StateMux>();
    table[kStateFlush] = std::make_unique<StateFlush>();
    table[kStateError] = std::make_unique<StateError>();
    return table;
}
