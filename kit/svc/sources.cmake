# Sources of kit/svc/, relative to kit/.
list(APPEND FH_KIT_AREA_SOURCES
  svc/clipboard.cpp
  svc/message_box.cpp
  svc/msgbox_parts.cpp
  svc/platform_services.cpp
  svc/single_instance.cpp
  svc/svc_doubles.cpp
)
