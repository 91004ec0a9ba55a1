/*
 * Holds the installed tooltip factory in a function-local reference pointer; installing one
 * replaces the previous one.
 */
#include "kit/app/tooltip.h"

namespace kit {

namespace {

SAutoRefPtr<IToolTipFactory>& Factory() {
    static SAutoRefPtr<IToolTipFactory> factory;
    return factory;
}

}  // namespace

void SetToolTipFactory(IToolTipFactory* factory) {
    Factory() = factory;
}

IToolTipFactory* GetToolTipFactory() {
    return Factory().get();
}

}  // namespace kit
