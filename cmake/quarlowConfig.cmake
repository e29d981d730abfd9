# find_package(quarlow): the targets quarlow::quarlow (shared library) and
# quarlow::quarlow_static, with the header's directory.
include(${CMAKE_CURRENT_LIST_DIR}/quarlowTargets.cmake)
