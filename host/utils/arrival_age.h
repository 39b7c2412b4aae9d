#pragma once
// How old the bytes of a live stream are when they reach us. A byte never arrives before it was
// captured, so the earliest arrival seen for a stream position gives the stream's clock; bytes that
// arrive later than that were held up on the way, as when this program was stopped for a while and
// the server hands on everything it kept meanwhile. The clock may creep later a little (the source's
// clock may be slower than ours, or it paused), never more than `creep` of the time that passed.
#include <chrono>
#include <cstddef>
#include <optional>

namespace host {

class ArrivalAge {
public:
    using Clock = std::chrono::steady_clock;

    ArrivalAge(double bytesPerSecond, double creep = 0.01) : _bytesPerSecond(bytesPerSecond), _creep(creep) {}

    // `size` bytes have arrived at `now`: how many of the oldest of them are older than `maxAge`.
    size_t staleBytes(size_t size, Clock::time_point now, Clock::duration maxAge) {
        using Seconds = std::chrono::duration<double>;
        // When the first of these bytes would have arrived, had nothing held it up.
        const Clock::time_point firstDue =
            now - std::chrono::duration_cast<Clock::duration>(Seconds(double(size) / _bytesPerSecond));
        const Clock::time_point base =
            firstDue - std::chrono::duration_cast<Clock::duration>(Seconds(double(_position) / _bytesPerSecond));
        if (!_base || base < *_base) {
            _base = base;
        } else if (_lastArrival) {
            const auto allowed = std::chrono::duration_cast<Clock::duration>((now - *_lastArrival) * _creep);
            _base = std::min(base, *_base + allowed);
        }
        _lastArrival = now;
        // The capture moment of the first of these bytes, by the stream's clock.
        const Clock::time_point firstCaptured =
            *_base + std::chrono::duration_cast<Clock::duration>(Seconds(double(_position) / _bytesPerSecond));
        _position += size;
        const Clock::time_point staleBefore = now - maxAge;
        if (firstCaptured >= staleBefore) return 0;
        const double staleSeconds = Seconds(staleBefore - firstCaptured).count();
        return std::min(size, size_t(staleSeconds * _bytesPerSecond));
    }

    // The stream position after the last bytes that arrived.
    size_t position() const { return _position; }
    // How many of the stream's bytes [from, to) were captured before `cutoff`: those of them still
    // waiting to be played when the program resumes are no less stale than those still on the way.
    size_t capturedBefore(size_t from, size_t to, Clock::time_point cutoff) const {
        if (!_base || to <= from) return 0;
        using Seconds = std::chrono::duration<double>;
        const Clock::time_point fromCaptured =
            *_base + std::chrono::duration_cast<Clock::duration>(Seconds(double(from) / _bytesPerSecond));
        if (fromCaptured >= cutoff) return 0;
        return std::min(to - from, size_t(Seconds(cutoff - fromCaptured).count() * _bytesPerSecond));
    }

private:
    double _bytesPerSecond;
    double _creep;
    size_t _position = 0;
    std::optional<Clock::time_point> _base;
    std::optional<Clock::time_point> _lastArrival;
};

}  // namespace host
