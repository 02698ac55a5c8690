find_package(Python3 COMPONENTS Interpreter REQUIRED)
# No include runs up a layer and no tool sends a raw frame of its own: the source tree, and a tree
# of faults the check must find.
add_test(NAME layers COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_layers.py ${CMAKE_SOURCE_DIR})
add_test(NAME layers_faults_found COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_layers.py
                                          ${CMAKE_CURRENT_SOURCE_DIR}/layer_faults)
set_tests_properties(layers_faults_found PROPERTIES PASS_REGULAR_EXPRESSION
  "annex/unruled.hpp: room annex/ has no rule.*codec/upward.hpp: includes \"link/frame.hpp\".*records/upward.hpp: includes \"interface/process_state.hpp\".*tools/annex/unruled.cpp: room tools/annex/ has no rule.*tools/chain/closing.cpp: calls kaltoScaleRawSend.*tools/chain/upward.cpp: includes \"codec/frame_layout.hpp\".*tools/console/upward.cpp: includes \"session/scale_handle.hpp\".*tools/kalto/memory_check.cpp: calls RawRequest.*tools/kalto/unnamed.cpp: includes \"link/corvo_comm.hpp\".*tools/kalto/unnamed.cpp: includes \"platform/udp_socket.hpp\".*7 sources of 12 rooms read, 10 includes against")
