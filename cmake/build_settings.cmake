# Settings of the build: every value here can be overridden with -D at configure time.
# They end up in the generated header build_settings.h.
set(TALLIVOX_APP_NAME "Tallivox" CACHE STRING "Application name")
set(TALLIVOX_PACKAGE_NAME "com.velmora.tallivox" CACHE STRING "Package name")
set(TALLIVOX_VERSION "${PROJECT_VERSION}" CACHE STRING "Version name")
set(TALLIVOX_BUILD_NUMBER "1" CACHE STRING "Build number")
set(TALLIVOX_COPYRIGHT_TIP "Copyright © 2026 Velmora. All rights reserved." CACHE STRING "Small print of the About panel")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
