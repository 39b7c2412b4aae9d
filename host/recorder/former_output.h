#pragma once
// Remembers, for the time of a recording, which output the loopback replaced and its volume, in
// a small file, so that the system's audio set-up can be given back even after the program was
// killed: the next `init` finds the record and restores it.
#include <optional>
#include <string>

namespace host {

struct FormerOutputRecord {
    std::string device;
    float volume = -1.0f;  // -1 when it was not read
};

class FormerOutput {
public:
    static void save(const FormerOutputRecord& record);
    static std::optional<FormerOutputRecord> load();
    static void clear();
    // When a record is left and the loopback is still the default output, the recorded device
    // becomes the default output again with its volume. The record is removed either way.
    static void restoreIfLeft();
    static std::string filePath();
};

}  // namespace host
