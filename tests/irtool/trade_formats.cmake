# The traded formats' codecs against LIRC's irsimsend and irsimreceive,
# ir-keytable and its keymaps, as installed (.ci/install-deps): labelled peers.
target_link_libraries(irtool_tests PRIVATE quivox_trade_formats)
add_executable(trade_formats_peers_tests
  ${PROJECT_SOURCE_DIR}/tests/e2e/trade_formats_peers_test.cpp)
target_link_libraries(trade_formats_peers_tests PRIVATE
  quivox_trade_formats quivox_test_support GTest::gtest_main)
target_compile_definitions(trade_formats_peers_tests PRIVATE
  QUIVOX_IR_BINARY="$<TARGET_FILE:quivox-ir>")
add_dependencies(trade_formats_peers_tests quivox-ir)
gtest_discover_tests(trade_formats_peers_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS peers)
