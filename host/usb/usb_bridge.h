#pragma once
// The serial functions that the executable exports for the application library, which binds
// them by name. They share one UsbFactory, created at the first call that needs it and kept for
// the life of the process. Texts are NUL-terminated UTF-8; every returned text or buffer is a
// fresh malloc'ed copy that the caller releases with ffi_free_string.
#include <cstdint>
#include <string>

#define TALLIVOX_EXPORT extern "C" __attribute__((visibility("default")))

TALLIVOX_EXPORT bool ffi_open_usb(const char* path);
TALLIVOX_EXPORT void ffi_close_usb(const char* path);
TALLIVOX_EXPORT char* ffi_send_usb_hex_data(const char* path, const char* hexData);
TALLIVOX_EXPORT char* ffi_send_usb_bytes_data(const char* path, const uint8_t* bytes, int32_t length);
TALLIVOX_EXPORT char* ffi_read_usb_hex_data(const char* path);
TALLIVOX_EXPORT uint8_t* ffi_read_usb_bytes_data(const char* path, int32_t* outLength);
TALLIVOX_EXPORT char* ffi_send_usb_bytes_and_read_usb_hex(const char* path, const uint8_t* bytes, int32_t length);
TALLIVOX_EXPORT char* ffi_send_usb_hex_data_and_close(const char* path, const char* hexData, int32_t timeoutMs,
                                                      const char* trace);
TALLIVOX_EXPORT bool ffi_get_vid_pid(const char* path, uint16_t* vid, uint16_t* pid);
TALLIVOX_EXPORT void ffi_start_usb_monitor(void (*callback)(const char* path, bool attached));
TALLIVOX_EXPORT void ffi_free_string(char* p);
