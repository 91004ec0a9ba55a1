#pragma once

// Ids of the conversion steps. A state names the id of the step that follows
// it; kStateEnd has no state object and ends the run loop.

inline constexpr int kStateInit = 0;     // open everything
inline constexpr int kStateDeMux = 1;    // read one packet
inline constexpr int kStateDeCode = 2;   // decode
inline constexpr int kStateConvert = 3;  // filter or resample
inline constexpr int kStateEnCode = 4;   // encode
inline constexpr int kStateMux = 5;      // write one packet
inline constexpr int kStateFlush = 6;    // drain and write the trailer
inline constexpr int kStateEnd = 7;      // end of the run
inline constexpr int kStateError = 8;    // collect the error

// Class name of the state with this id, as error records name it; nullptr for
// kStateEnd and unknown ids.
constexpr const char* StateClassName(int id) {
    switch (id) {
        case kStateInit:
            return "StateInit";
        case kStateDeMux:
            return "StateDeMux";
        case kStateDeCode:
            return "StateDeCode";
        case kStateConvert:
            return "StateConvert";
        case kStateEnCode:
            return "StateEnCode";
        case kStateMux:
            return "StateMux";
        case kStateFlush:
            return "StateFlush";
        case kStateError:
            return "StateError";
        default:
            return nullptr;
    }
}
