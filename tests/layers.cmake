find_package(Python3 COMPONENTS Interpreter REQUIRED)
# No include runs up a layer: the source tree, and a tree of faults the check must find.
add_test(NAME layers COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_layers.py ${CMAKE_SOURCE_DIR})
add_test(NAME layers_faults_found COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_layers.py
                                          ${CMAKE_CURRENT_SOURCE_DIR}/layer_faults)
set_tests_properties(layers_faults_found PROPERTIES PASS_REGULAR_EXPRESSION
  "annex/unruled.hpp: room annex/ has no rule.*codec/upward.hpp: includes \"link/frame.hpp\".*records/upward.hpp: includes \"interface/process_state.hpp\".*2 sources of 9 rooms read, 3 includes against")
