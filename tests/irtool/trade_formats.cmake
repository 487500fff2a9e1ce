# tests of irtool/formats/ (the traded formats' codecs), one file per codec.
quivox_test_folder(trade_formats_tests
  ${CMAKE_CURRENT_LIST_DIR}/flipper_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/broadlink_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mode2_columns_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keymap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lircd_decoded_test.cpp
)
target_link_libraries(trade_formats_tests PRIVATE quivox_trade_formats)

# The codecs against LIRC's irsimsend and irsimreceive, ir-keytable and its
# keymaps, as installed (.ci/install-deps): labelled peers.
add_executable(trade_formats_peers_tests ${CMAKE_CURRENT_LIST_DIR}/trade_formats_peers_test.cpp)
target_link_libraries(trade_formats_peers_tests PRIVATE
  quivox_trade_formats quivox_test_support GTest::gtest_main)
target_compile_definitions(trade_formats_peers_tests PRIVATE
  QUIVOX_IR_BINARY="$<TARGET_FILE:quivox-ir>")
add_dependencies(trade_formats_peers_tests quivox-ir)
gtest_discover_tests(trade_formats_peers_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS peers)
