# Settings of the build: every value here can be overridden with -D at configure time.
# They end up in the generated header build_settings.h.
set(TALLIVOX_APP_NAME "Tallivox" CACHE STRING "Application name")
set(TALLIVOX_PACKAGE_NAME "com.velmora.tallivox" CACHE STRING "Package name")
set(TALLIVOX_VERSION "${PROJECT_VERSION}" CACHE STRING "Version name")
set(TALLIVOX_BUILD_NUMBER "1" CACHE STRING "Build number")
set(TALLIVOX_COPYRIGHT_TIP "Copyright © 2026 Velmora. All rights reserved." CACHE STRING "Small print of the About panel")


# Services. The repository's values are those of the local stand-in (tools/fake_cloud); a release
# build must be configured with the real ones (CMakePresets.json "release").
set(TALLIVOX_RELEASE OFF CACHE BOOL "Release build: real service settings, no development switches")
set(TALLIVOX_ACCOUNT_URL "http://127.0.0.1:8790" CACHE STRING "Account service base address")
set(TALLIVOX_BUSINESS_URL "http://127.0.0.1:8790" CACHE STRING "Business service base address")
set(TALLIVOX_UPGRADE_URL "http://127.0.0.1:8790" CACHE STRING "Upgrade service base address")
set(TALLIVOX_TELEMETRY_URL "http://127.0.0.1:8790" CACHE STRING "Telemetry endpoint base address (host; the path is /log)")
set(TALLIVOX_ACCESS_KEY_ID "fakecloudkey0001" CACHE STRING "Account service access key id (16 characters)")
set(TALLIVOX_ACCESS_KEY_SECRET "fakecloudsecret0fakecloudsecret0" CACHE STRING "Account service access key secret (32 characters)")
set(TALLIVOX_ACCOUNT_APP_ID "fk000001" CACHE STRING "Application id at the account service (8 characters)")
set(TALLIVOX_SIGNING_TEXT "fakecloud-signing-txt" CACHE STRING "Business request signing text (21 characters)")
set(TALLIVOX_SIGNING_OFFSET "7" CACHE STRING "Business request key-derivation offset")
set(TALLIVOX_SESSION_KEY "fakecloudsesskey" CACHE STRING "X-Session header AES key (16 characters)")
set(TALLIVOX_TELEMETRY_PUBLIC_KEY "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC/xRaoCrRjyyaOhnI8xeWDPZIY8CGMZYMck8dwuVYBpxHdFFyQgUeyFENsQTKT1z0sIcNjjEF8yqsGkpUm0LbwV5AEWrX1ifteshPW/P2Dx1Wct1AM4DMG48OCNVEK10oFTMHRDoJHv8mWdsuLrzz8bsmv195vftFRiLavHuQM/QIDAQAB" CACHE STRING "Telemetry RSA public key (Base64 DER, 1024 bits)")
set(TALLIVOX_TELEMETRY_APP_ID "fakeapp001" CACHE STRING "Telemetry application id (10 letters and digits)")
set(TALLIVOX_DEFAULT_USER_ID "1000000000000001" CACHE STRING "Business requests' user id before login (16 digits)")
set(TALLIVOX_DEFAULT_SN "ZX8000000000000000X" CACHE STRING "Recorder serial number sent when none is selected (19 characters)")
set(TALLIVOX_PROBE_HOST_1 "127.0.0.1" CACHE STRING "First network probe host")
set(TALLIVOX_PROBE_HOST_2 "127.0.0.2" CACHE STRING "Second network probe host")

foreach(setting TALLIVOX_ACCOUNT_URL TALLIVOX_BUSINESS_URL TALLIVOX_UPGRADE_URL TALLIVOX_TELEMETRY_URL)
    if(TALLIVOX_RELEASE AND NOT "${${setting}}" MATCHES "^https://")
        message(FATAL_ERROR "${setting} must be an https address in a release build")
    endif()
endforeach()
foreach(host TALLIVOX_PROBE_HOST_1 TALLIVOX_PROBE_HOST_2)
    if(TALLIVOX_RELEASE AND "${${host}}" MATCHES "^(127\\.|localhost$|::1$)")
        message(FATAL_ERROR "${host} must be a public host in a release build")
    endif()
endforeach()
foreach(check "TALLIVOX_ACCESS_KEY_ID;16" "TALLIVOX_ACCESS_KEY_SECRET;32" "TALLIVOX_ACCOUNT_APP_ID;8"
        "TALLIVOX_SIGNING_TEXT;21" "TALLIVOX_SESSION_KEY;16" "TALLIVOX_DEFAULT_USER_ID;16" "TALLIVOX_DEFAULT_SN;19")
    list(GET check 0 name)
    list(GET check 1 length)
    string(LENGTH "${${name}}" actual)
    if(NOT actual EQUAL length)
        message(FATAL_ERROR "${name} must have ${length} characters")
    endif()
endforeach()
# A development build honours the documented development environment variables (a local service
# base address, a simulated recorder's terminal); a release build ignores them.
if(TALLIVOX_RELEASE)
    set(TALLIVOX_DEVELOPMENT_BUILD_VALUE false)
else()
    set(TALLIVOX_DEVELOPMENT_BUILD_VALUE true)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
