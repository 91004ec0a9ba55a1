# The caption and bottom bars of the main window (part handlers).
list(APPEND FH_MAINUI_SOURCES
  bars/account_errors.cpp
  bars/account_front.cpp
  bars/caption_name.cpp
  bars/part_caption.cpp
  bars/part_caption_account.cpp
  bars/startup_progress.cpp
  bars/part_bottom.cpp
  bars/window_buttons.cpp
  bars/update_prompt.cpp
)
