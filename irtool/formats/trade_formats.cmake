# The formats people trade codes in (Flipper .ir, Broadlink, Global Cache
# sendir, LIRC's mode2 columns, decoded lircd.conf, ir-keytable keymaps):
# codecs of their own, over the standard library alone.
add_library(quivox_trade_formats
  ${CMAKE_CURRENT_LIST_DIR}/named_code.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flipper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/broadlink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode2_columns.cpp
)
target_include_directories(quivox_trade_formats PUBLIC ${PROJECT_SOURCE_DIR})

