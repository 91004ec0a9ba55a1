// A crash-catcher library whose export answers nothing.

extern "C" __attribute__((visibility("default"))) void* getBLLDumpCatchMgrExportInterface() {
    return nullptr;
}
