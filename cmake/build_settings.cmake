# Settings of the build: every value here can be overridden with -D at configure time.
# They end up in the generated header build_settings.h.
set(TALLIVOX_APP_NAME "Tallivox" CACHE STRING "Application name")
set(TALLIVOX_PACKAGE_NAME "com.velmora.tallivox" CACHE STRING "Package name")
set(TALLIVOX_VERSION "${PROJECT_VERSION}" CACHE STRING "Version name")
set(TALLIVOX_BUILD_NUMBER "1" CACHE STRING "Build number")
set(TALLIVOX_COPYRIGHT_TIP "Copyright © 2026 Velmora. All rights reserved." CACHE STRING "Small print of the About panel")

# A development build honours the documented development environment variables (for example a
# simulated recorder's terminal); a release build must turn this off and then ignores them.
option(TALLIVOX_DEVELOPMENT_BUILD "Honour the development environment variables" ON)
if(TALLIVOX_DEVELOPMENT_BUILD)
    set(TALLIVOX_DEVELOPMENT_BUILD_VALUE true)
else()
    set(TALLIVOX_DEVELOPMENT_BUILD_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
