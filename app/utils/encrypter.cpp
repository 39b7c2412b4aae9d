/*
 * Builds the telemetry envelope. The payload is gzipped by a compressor kept per thread, then
 * encrypted under a fresh AES key. That key is RSA-encrypted with the public key, and both are
 * framed as sections. A failure here gives nothing and a console line.
 */
#include "encrypter.h"

#include <zlib.h>

#include <QtEndian>
#include <cstdio>
#include <exception>

#include "aes_utils.h"
#include "build_settings.h"
#include "rsa_utils.h"

namespace app {
namespace {
// Each section is one marker byte, a 4-byte big-endian length and then the content. For example,
// 256 bytes of content gets the 5 framing bytes 0x01 00 00 01 00.
void appendSection(QByteArray& out, char marker, const QByteArray& content) {
    out.append(marker);
    char length[4];
    qToBigEndian<quint32>(quint32(content.size()), length);
    out.append(length, 4);
    out.append(content);
}
}  // namespace

namespace {
// One compressor per thread, reset between uses: setting one up allocates about 256 KiB, which
// cost more than the compression itself.
struct Compressor {
    z_stream stream{};
    bool ready = false;
    Compressor() {
        // 15 + 16: a gzip header and trailer instead of zlib's.
        ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Compressor() {
        if (ready) deflateEnd(&stream);
    }
};
}  // namespace

std::optional<QByteArray> Encrypter::zip(const QByteArray& data) {
    thread_local Compressor compressor;
    z_stream& stream = compressor.stream;
    // A compressor whose setup failed stays failed for the life of its thread, so every later call
    // on that thread returns nothing.
    if (!compressor.ready || deflateReset(&stream) != Z_OK) {
        std::printf("压缩失败: %s\n", "deflateInit2");
        return std::nullopt;
    }
    // The buffer is the worst-case deflated size plus 32 spare bytes, so that a single Z_FINISH
    // call can finish the stream. Any result other than Z_STREAM_END counts as failure.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END) {
        std::printf("压缩失败: %d\n", result);
        return std::nullopt;
    }
    // total_out counts only the bytes written since the reset, so it is this call's output length.
    out.resize(int(stream.total_out));
    return out;
}

std::optional<QByteArray> Encrypter::encrypt1_1(const QByteArray& payload) {
    return encrypt1_1(payload, QByteArray(build_settings::kTelemetryPublicKey));
}

std::optional<QByteArray> Encrypter::encrypt1_1(const QByteArray& payload, const QByteArray& publicKeyBase64) {
    try {
        const QByteArray key = AESUtil::generateKey();
        // A key of any other length ends in the catch below, which returns nothing.
        if (key.size() != 16) throw std::runtime_error("no random key");
        std::optional<QByteArray> zipped = zip(payload);
        if (!zipped) return std::nullopt;
        const QByteArray data = AESUtil::encryptBytes(*zipped, key);
        const QByteArray encryptedKey = RSAUtil::encryptWithPublicKey(key, RSAUtil::loadPublicKey(publicKeyBase64));
        QByteArray out;
        // Two sections with 5 framing bytes each account for the extra 10 bytes.
        out.reserve(encryptedKey.size() + data.size() + 10);
        appendSection(out, 0x01, encryptedKey);
        appendSection(out, 0x02, data);
        return out;
    } catch (const std::exception& e) {
        std::printf("加密失败: %s\n", e.what());
        return std::nullopt;
    }
}

}  // namespace app
