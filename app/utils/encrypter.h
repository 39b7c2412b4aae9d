#pragma once
// The telemetry envelope: gzip, AES-128-ECB under a fresh key, that key RSA-encrypted, framed as
// 0x01 N key 0x02 M data with big-endian 32-bit lengths. Safe on any thread.
#include <QByteArray>
#include <optional>

namespace app {

class Encrypter {
public:
    // Gzip (RFC 1952), default level; nothing (and a console line) on failure.
    static std::optional<QByteArray> zip(const QByteArray& data);
    static std::optional<QByteArray> encrypt1_1(const QByteArray& payload);
    static std::optional<QByteArray> encrypt1_1(const QByteArray& payload, const QByteArray& publicKeyBase64);
};

}  // namespace app
