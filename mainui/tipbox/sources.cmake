# The hyperlink tip box and its page sizes.
list(APPEND FH_MAINUI_SOURCES
  tipbox/dlg_tip_h.cpp
  tipbox/tip_page_size.cpp)
