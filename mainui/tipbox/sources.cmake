# The hyperlink tip box's page sizes.
list(APPEND FH_MAINUI_SOURCES
  tipbox/tip_page_size.cpp)
