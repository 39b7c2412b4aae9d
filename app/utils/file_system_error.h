#pragma once
// A failed file or folder operation, with the path it concerned.
#include <QString>
#include <stdexcept>

namespace app {

class FileSystemError : public std::runtime_error {
public:
    FileSystemError(const QString& message, const QString& path)
        : std::runtime_error((message + ", path = '" + path + "'").toStdString()), message_(message), path_(path) {}
    const QString& message() const { return message_; }
    const QString& path() const { return path_; }

private:
    QString message_;
    QString path_;
};

}  // namespace app
