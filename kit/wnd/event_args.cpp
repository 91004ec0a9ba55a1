/*
 * Copies the sender's id and name once; a null sender gives 0 and an empty name.
 */
#include "kit/wnd/event_args.h"

#include "kit/wnd/sobject.h"

namespace kit {

EventArgs::EventArgs(SObject* s)
    : sender(s), idFrom(s ? s->GetID() : 0), nameFrom(s ? s->GetName() : std::wstring()) {}

}  // namespace kit
