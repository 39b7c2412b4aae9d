#pragma once
// A broadcast stream of byte blocks for one recording: every subscriber gets each block in the
// order added, then `closed` once. Nothing is delivered after close.
#include <QByteArray>
#include <QObject>

namespace app {

class BlockStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isClosed() const { return closed_; }
    // False (and nothing delivered) once the stream is closed.
    bool add(const QByteArray& block) {
        if (closed_) return false;
        emit data(block);
        return true;
    }
    void close() {
        if (closed_) return;
        closed_ = true;
        emit closed();
    }

signals:
    void data(const QByteArray& block);
    void closed();

private:
    bool closed_ = false;
};

}  // namespace app
