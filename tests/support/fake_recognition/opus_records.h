#pragma once
// Opus records as the host writes them (a 2-byte big-endian length, then one 40 ms packet of
// 16 kHz mono audio), for feeding a recognition session in tests and benchmarks.
#include <QByteArray>
#include <QList>

namespace testing_support {

// `seconds` of a sine tone, one record per 40 ms.
QList<QByteArray> opusRecords(double seconds, double frequency = 440.0, double amplitude = 0.3);
// Whether a record is a length that matches and one packet decoding to 640 samples at 16 kHz;
// the reason in `why` when not.
bool checkOpusRecord(const QByteArray& record, QString* why);

}  // namespace testing_support
