# tests of irtool/formats/ (the traded formats' codecs), one file per codec.
quivox_test_folder(trade_formats_tests
  ${CMAKE_CURRENT_LIST_DIR}/flipper_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/broadlink_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode2_columns_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keymap_test.cpp
)
target_link_libraries(trade_formats_tests PRIVATE quivox_trade_formats)

