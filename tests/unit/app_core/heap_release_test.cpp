// Freed memory goes back to the system: what a worker allocated (as the transcript reader does)
// and the event loop freed later (as a closing detail screen does) leaves the process's resident
// memory once the release has run, although glibc would keep it in the worker's arena.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "resident_memory.h"
#include "utils/heap_release.h"

namespace {

TEST(HeapRelease, WhatAWorkerAllocatedAndTheEventLoopFreedLeavesTheProcess) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in its quarantine";
#endif
    constexpr size_t kPiece = 2048, kPieces = 48 * 512;  // 48 MB of text-sized blocks
    app::HeapRelease::fixThresholds();
    std::vector<char*> pieces;
    std::thread worker([&] {
        // A large block freed first, as the reader's file buffer and arrays are: glibc then keeps
        // heap tops up to twice its size.
        char* large = new char[31 << 20];
        large[0] = 1;
        delete[] large;
        pieces.reserve(kPieces);
        for (size_t i = 0; i < kPieces; ++i) {
            pieces.push_back(new char[kPiece]);
            std::fill_n(pieces.back(), kPiece, char(i));
        }
    });
    worker.join();
    const double held = residentMb();
    for (char* piece : pieces) delete[] piece;
    app::HeapRelease::releaseNow();
    EXPECT_LT(residentMb(), held - 40);
}

}  // namespace
