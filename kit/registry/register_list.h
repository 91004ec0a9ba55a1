#pragma once

// The kit's list controls, registered by their XML names: "header"
// (SHeaderCtrl) and "listview" (SListView).

namespace kit {

class SApplication;

void RegisterListControls(SApplication& app);

}  // namespace kit
