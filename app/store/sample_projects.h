#pragma once
// Development builds only: fills an empty store with generated projects so the project list can
// be tried without recording (TALLIVOX_SAMPLE_PROJECTS=<count>, at most 100,000).
#include <QString>
#include <optional>

namespace app {

class SampleProjects {
public:
    static constexpr const char* kVariable = "TALLIVOX_SAMPLE_PROJECTS";
    static constexpr int kMaximum = 100000;
    // Reads the variable in a development build; does nothing when the store holds a project.
    // Returns how many projects were made.
    static int fillFromEnvironment();
    // Makes `count` projects of the saved session's user, a minute apart, with their (empty) folders.
    static int fill(int count);
};

}  // namespace app
