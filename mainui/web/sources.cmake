# The web dialog and what service pages may do, relative to mainui/.
list(APPEND FH_MAINUI_SOURCES
  web/page_policy.cpp
  web/sdlg_wke.cpp
  web/wke_dlg_services.cpp
)
list(APPEND FH_MAINUI_SOURCES
  web/advertise_ui.cpp
)
