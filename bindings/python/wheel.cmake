# The Python binding's wheel, built into <build>/wheel by build_wheel.sh (offline, with the
# system's Python tooling) and shipped beside the binding's sources (bindings/python/ of the
# install), so a plain user installs it from there: pip install --user .../kaltodrv-*.whl
set(KALTO_WHEEL_DIR ${CMAKE_BINARY_DIR}/wheel)
set(KALTO_WHEEL ${KALTO_WHEEL_DIR}/kaltodrv-${PROJECT_VERSION}-py3-none-any.whl)
file(GLOB KALTO_WHEEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kaltodrv/*.py)
add_custom_command(OUTPUT ${KALTO_WHEEL}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/build_wheel.sh ${KALTO_WHEEL_DIR}
  DEPENDS ${KALTO_WHEEL_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/pyproject.toml ${CMAKE_CURRENT_LIST_DIR}/README.md
          ${CMAKE_CURRENT_LIST_DIR}/build_wheel.sh
  COMMENT "The Python binding's wheel")
add_custom_target(python_wheel ALL DEPENDS ${KALTO_WHEEL})
