/*
 * Encodes a sine tone into length-prefixed Opus records and checks such records by decoding each
 * one alone, both at 16 kHz mono in 640-sample packets; the deleters let unique_ptr free the
 * libopus objects.
 */
#include "opus_records.h"

#include <opus/opus.h>

#include <QString>
#include <cmath>
#include <memory>
#include <vector>

namespace testing_support {
namespace {

constexpr int kRate = 16000;
constexpr int kFrameSamples = 640;  // 40 ms

struct EncoderDeleter {
    void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};
struct DecoderDeleter {
    void operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }
};

}  // namespace

QList<QByteArray> opusRecords(double seconds, double frequency, double amplitude) {
    int err = 0;
    std::unique_ptr<OpusEncoder, EncoderDeleter> encoder(opus_encoder_create(kRate, 1, OPUS_APPLICATION_AUDIO, &err));
    QList<QByteArray> records;
    // No encoder gives an empty list; a failing encode below ends the list early.
    if (!encoder) return records;
    // Whole frames only: 1 s gives 16000 / 640 = 25 records, and so does 1.03 s.
    const int frames = int(seconds * kRate / kFrameSamples);
    std::vector<opus_int16> pcm(kFrameSamples);
    // t runs on across frames, so the tone continues smoothly from packet to packet.
    long t = 0;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < kFrameSamples; ++i, ++t)
            pcm[size_t(i)] = opus_int16(amplitude * 32767 * std::sin(2 * M_PI * frequency * double(t) / kRate));
        unsigned char packet[1500];
        int n = opus_encode(encoder.get(), pcm.data(), kFrameSamples, packet, sizeof packet);
        if (n < 0) break;
        QByteArray record;
        // Two big-endian length bytes; packets of at most 1500 bytes always fit.
        record.append(char(n >> 8)).append(char(n & 0xff)).append(reinterpret_cast<const char*>(packet), n);
        records.append(record);
    }
    return records;
}

bool checkOpusRecord(const QByteArray& record, QString* why) {
    // At least two length bytes and one packet byte; `why` is written without a null check.
    if (record.size() < 3) {
        *why = QStringLiteral("record of %1 bytes").arg(record.size());
        return false;
    }
    const int n = uint8_t(record[0]) << 8 | uint8_t(record[1]);
    if (n != record.size() - 2) {
        *why = QStringLiteral("length %1 for %2 packet bytes").arg(n).arg(record.size() - 2);
        return false;
    }
    // A fresh decoder per record: each 40 ms packet stands alone in length.
    int err = 0;
    std::unique_ptr<OpusDecoder, DecoderDeleter> decoder(opus_decoder_create(kRate, 1, &err));
    // Room for longer packets, so one decoding to more than 640 samples is rejected by its count.
    opus_int16 pcm[kFrameSamples * 3];
    int samples = decoder ? opus_decode(decoder.get(), reinterpret_cast<const unsigned char*>(record.constData() + 2),
                                        n, pcm, kFrameSamples * 3, 0)
                          : -1;
    if (samples != kFrameSamples) {
        *why = samples < 0 ? QStringLiteral("undecodable packet (%1)").arg(QString::fromLatin1(opus_strerror(samples)))
                           : QStringLiteral("packet of %1 samples").arg(samples);
        return false;
    }
    return true;
}

}  // namespace testing_support
