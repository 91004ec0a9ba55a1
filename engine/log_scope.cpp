/*
 * Counts each thread's nested quiet scopes; every thread starts at zero.
 */
#include "engine/log_scope.h"

namespace {

thread_local int t_quietDepth = 0;

}  // namespace

MCQuietLogScope::MCQuietLogScope() {
    ++t_quietDepth;
}

MCQuietLogScope::~MCQuietLogScope() {
    --t_quietDepth;
}

bool MCLogIsQuiet() {
    return t_quietDepth > 0;
}
