#pragma once
// What the process writes to standard error while a capture lives goes to a temporary file
// instead, to be read back. The error stream is unbuffered: a message is there once written.
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testing_support {

class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        if (file_) ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        if (file_) std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const {
        std::string all;
        if (!file_) return all;
        char chunk[4096];
        for (ssize_t n; (n = ::pread(::fileno(file_), chunk, sizeof chunk, off_t(all.size()))) > 0;)
            all.append(chunk, size_t(n));
        return all;
    }

private:
    std::FILE* file_;
    int saved_;
};

}  // namespace testing_support
