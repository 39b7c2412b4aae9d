// The exported serial functions at their C boundary, without a device: bad and unknown arguments,
// ownership of returned buffers, and the executable's table of exported names.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <set>

#include "usb/exported_usb_factory.h"
#include "usb/usb_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes a returned text: never null, freed once here.
std::string take(char* text) {
    // Expects a non-null text. It copies a null as empty and frees the text with ffi_free_string
    // exactly once, so every returned text in these tests is released.
    EXPECT_NE(text, nullptr);
    std::string copy = text ? text : "";
    ffi_free_string(text);
    return copy;
}

}  // namespace

// Closing a path, or a null one, before anything else does not create the exported factory; a
// failed ffi_get_vid_pid does not either. ffi_free_string accepts null.
TEST(SerialExports, CloseBeforeAnyOtherCallCreatesNothing) {
    ffi_close_usb("/dev/ttyACM0");
    ffi_close_usb(nullptr);
    EXPECT_EQ(host::exportedUsbFactoryIfCreated(), nullptr);
    uint16_t vid = 7, pid = 7;
    EXPECT_FALSE(ffi_get_vid_pid(nullptr, &vid, &pid));
    EXPECT_EQ(host::exportedUsbFactoryIfCreated(), nullptr);
    ffi_free_string(nullptr);
}

// A null path, one that is not UTF-8, an unknown device and an empty path all act as a port that
// is not open. Sends answer "REAL_PORT_NOT_OPEN". Reads give an empty text or a non-null
// zero-length buffer that must still be freed.
TEST(SerialExports, NullInvalidAndUnknownPathsBehaveAsNotOpen) {
    const char invalidUtf8[] = "/dev/tty\xff\xfe";
    const uint8_t bytes[] = {0x0D, 0x0A};
    for (const char* path : {static_cast<const char*>(nullptr), invalidUtf8, "/dev/no-such-tty", ""}) {
        SCOPED_TRACE(path ? path : "(null)");
        EXPECT_FALSE(ffi_open_usb(path));
        EXPECT_EQ(take(ffi_send_usb_hex_data(path, "0d0a")), "REAL_PORT_NOT_OPEN");
        EXPECT_EQ(take(ffi_send_usb_bytes_data(path, bytes, 2)), "REAL_PORT_NOT_OPEN");
        EXPECT_EQ(take(ffi_send_usb_bytes_and_read_usb_hex(path, bytes, 2)), "REAL_PORT_NOT_OPEN");

        // The send-and-close call is given 300 ms yet the whole block must finish within 250 ms,
        // so on a port that is not open no timeout is waited out.
        auto start = Clock::now();
        EXPECT_EQ(take(ffi_read_usb_hex_data(path)), "");
        int32_t length = -1;
        uint8_t* buffer = ffi_read_usb_bytes_data(path, &length);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(length, 0);
        ffi_free_string(reinterpret_cast<char*>(buffer));
        EXPECT_EQ(take(ffi_send_usb_hex_data_and_close(path, "0d0a", 300, "trace")), "");
        // Not open: nothing waits for a device.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));

        // 0xBEEF in both outputs shows a failed lookup leaves them untouched.
        uint16_t vid = 0xBEEF, pid = 0xBEEF;
        EXPECT_FALSE(ffi_get_vid_pid(path, &vid, &pid));
        EXPECT_EQ(vid, 0xBEEF);
        EXPECT_EQ(pid, 0xBEEF);
    }
}

// A non-hex digit, null data, a negative length or INT32_MIN are refused with "REAL_WRITE_FAILED";
// the send-and-close variant answers "". Null output pointers make ffi_get_vid_pid fail. A null
// length pointer still yields a buffer to free, and a null monitor callback returns.
TEST(SerialExports, MalformedArgumentsAreRefusedWithoutTouchingThePort) {
    const uint8_t bytes[] = {1, 2, 3};
    const char* path = "/dev/no-such-tty";
    EXPECT_EQ(take(ffi_send_usb_hex_data(path, "0g")), "REAL_WRITE_FAILED");
    EXPECT_EQ(take(ffi_send_usb_hex_data(path, nullptr)), "REAL_WRITE_FAILED");
    EXPECT_EQ(take(ffi_send_usb_bytes_data(path, bytes, -1)), "REAL_WRITE_FAILED");
    EXPECT_EQ(take(ffi_send_usb_bytes_data(path, nullptr, 3)), "REAL_WRITE_FAILED");
    EXPECT_EQ(take(ffi_send_usb_bytes_and_read_usb_hex(path, bytes, std::numeric_limits<int32_t>::min())),
              "REAL_WRITE_FAILED");
    EXPECT_EQ(take(ffi_send_usb_bytes_and_read_usb_hex(path, nullptr, 1)), "REAL_WRITE_FAILED");
    EXPECT_EQ(take(ffi_send_usb_hex_data_and_close(path, "zz", 300, nullptr)), "");
    EXPECT_EQ(take(ffi_send_usb_hex_data_and_close(path, nullptr, 300, nullptr)), "");
    uint16_t vid = 0;
    EXPECT_FALSE(ffi_get_vid_pid(path, nullptr, &vid));
    EXPECT_FALSE(ffi_get_vid_pid(path, &vid, nullptr));
    uint8_t* buffer = ffi_read_usb_bytes_data(path, nullptr);
    EXPECT_NE(buffer, nullptr);
    ffi_free_string(reinterpret_cast<char*>(buffer));
    ffi_start_usb_monitor(nullptr);
}

// nm -D --defined-only lists the symbols the executable exports dynamically; the binary's path
// comes from the TALLIVOX_EXECUTABLE definition.
TEST(SerialExports, TheExecutableExportsExactlyTheSerialFunctions) {
    QString binary = QStringLiteral(TALLIVOX_EXECUTABLE);
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", binary});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();

    std::set<std::string> functions, others;
    // Matches an optional address, a one-letter symbol type and a name; any line of another shape
    // fails the test.
    static const QRegularExpression line(R"(^\S*\s+(\S)\s+(\S+)$)");
    for (const QString& text : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        auto m = line.match(text.trimmed());
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        QString type = m.captured(1), name = m.captured(2);
        // Types T, t, W, w and i (code, weak and indirect symbols) count as exported functions.
        // Any other exported symbol, apart from the skipped markers and versioned names, counts as
        // unwanted.
        if (QString("TtWwi").contains(type)) functions.insert(name.toStdString());
        // Linker markers and glibc data copied into the executable (name@VERSION) are not ours.
        else if (!QStringList{"__bss_start", "_edata", "_end"}.contains(name) && !name.contains('@'))
            others.insert(type.toStdString() + " " + name.toStdString());
    }
    // Exactly these eleven functions, no more and no fewer, may be exported.
    EXPECT_EQ(functions,
              (std::set<std::string>{"ffi_open_usb", "ffi_close_usb", "ffi_send_usb_hex_data",
                                     "ffi_send_usb_bytes_data", "ffi_read_usb_hex_data", "ffi_read_usb_bytes_data",
                                     "ffi_send_usb_bytes_and_read_usb_hex", "ffi_send_usb_hex_data_and_close",
                                     "ffi_get_vid_pid", "ffi_start_usb_monitor", "ffi_free_string"}));
    EXPECT_TRUE(others.empty()) << *others.begin();
}
