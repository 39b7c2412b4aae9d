#pragma once
// What the re-play writes to the former output at one moment, from what the server holds ahead of
// the next byte written and from what the re-play holds. The output stream never waits for a
// refill: when it runs dry the server plays silence and goes on, so that the next byte written
// lands behind its playing position by what it played meanwhile, and is skipped there.
// - While the server holds audio (or has just played the last of it), held audio goes out as
//   soon as it has room, whatever little there is, and nothing else: the server plays what it
//   holds while a late read of the monitor catches up, so jitter costs nothing, and no silence is
//   written while it could still be heard.
// - Once the server played past what it held, the user hears a hole already. Audio that covers
//   what the server skipped is the backlog of reads that came late: that much of its oldest part
//   is too late and goes. Audio that does not cover it waits until the server asks again, for the
//   rest of such a backlog; then it came after a gap (the monitor gave nothing for a while) and
//   all of it is played. Either way it goes behind as much silence as catches up with the
//   server's playing position and fills its buffer again: the user hears the system as late as
//   always, with as much margin against the next stall.
// - Audio read at the start or after a pause is placed so at once, once the server holds nothing.
// - A request that finds more held than it takes by more than a backlog's worth (the output stood
//   still, or its clock is slower than the monitor's) drops the rest, so the delay stays bounded:
//   one skip as large as the backlog, never a few frames at a time.
// - While nothing arrives for long, silence keeps the server's playing position in reach.
// Sizes are bytes of the re-play's format.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace host {

struct ReplayPacing {
    size_t frameBytes;
    size_t serverBytes;   // the server's buffer for the output stream
    size_t backlogBytes;  // held beyond what is written before it is dropped
    size_t catchUpBytes;  // how far the server may play ahead while nothing is held
};

struct ReplayPlan {
    size_t drop = 0;   // oldest held bytes dropped first
    size_t zeros = 0;  // silence written next
    size_t play = 0;   // held bytes written after it
};

// `writable`: what the server asks for now; `held`: bytes the re-play holds; `request`: called for
// the server's request (then what it asks for is as up to date as the audio held); `fresh`: the
// audio held was read after a pause or at the start.
inline ReplayPlan planReplayWrite(const ReplayPacing& pacing, size_t writable, size_t held, bool request,
                                  bool fresh = false) {
    const size_t frame = std::max<size_t>(pacing.frameBytes, 1);
    const auto frames = [frame](size_t bytes) { return bytes - bytes % frame; };
    ReplayPlan plan;
    // Bytes the server holds ahead of the next byte written; negative once it played past them.
    const int64_t ahead = int64_t(pacing.serverBytes) - int64_t(writable);
    const size_t skipped = ahead < 0 ? size_t(-ahead) : 0;
    if (ahead > 0 || (skipped == 0 && !fresh)) {
        if (request && held > writable + pacing.backlogBytes) plan.drop = frames(held - writable);
        plan.play = frames(std::min(held - plan.drop, writable));
        return plan;
    }
    if (held == 0) {
        if (skipped > pacing.catchUpBytes) plan.zeros = frames(skipped);
        return plan;
    }
    const bool covers = held > skipped;
    if (!fresh && !covers && !request) return plan;  // the rest of a backlog may be on its way
    if (!fresh && covers) plan.drop = frames(skipped);
    held -= plan.drop;
    if (held > pacing.serverBytes + pacing.backlogBytes) {
        plan.drop += frames(held - pacing.serverBytes);
        held = pacing.serverBytes;
    }
    plan.zeros = frames(skipped + (held < pacing.serverBytes ? pacing.serverBytes - held : 0));
    plan.play = frames(std::min(held, writable > plan.zeros ? writable - plan.zeros : 0));
    return plan;
}

}  // namespace host
