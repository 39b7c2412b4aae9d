#pragma once
// Giving freed heap memory back to the system. glibc keeps what a program frees in its arenas:
// the top of a heap is returned only above a trim threshold that grows with the largest block
// freed (up to 64 MB), free pages inside a heap only when asked, and the top of a worker
// thread's arena never by `malloc_trim`. A screen that held a large document (a detail screen's
// transcript, read on a worker) would leave the process at its peak after the user left it.
namespace app::HeapRelease {

// Fixes the thresholds at the values they grow to (blocks from 32 MB on are mapped on their own)
// but keeps the trim threshold at 8 MB, so that the top of every heap, a worker's too, is
// returned on free. Called once by the library's entry, before any screen.
void fixThresholds();
// Returns the free pages of every heap to the system, once the event loop has finished the turn
// it is in (the objects that a closing screen leaves to the next turn are gone by then).
void releaseSoon();
// The same, now.
void releaseNow();

}  // namespace app::HeapRelease
