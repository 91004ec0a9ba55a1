/*
 * Registers the header control and then the list view with the application, one template call
 * each.
 */
#include "kit/registry/register_list.h"

#include "kit/app/application.h"
#include "kit/list/sheader_ctrl.h"
#include "kit/list/slist_view.h"

namespace kit {

void RegisterListControls(SApplication& app) {
    app.RegisterWindowClass<SHeaderCtrl>();
    app.RegisterWindowClass<SListView>();
}

}  // namespace kit
