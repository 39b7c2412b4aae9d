/*
 * Sets glibc's mmap and trim thresholds with mallopt, and returns free heap pages with
 * malloc_trim, either at once or from a zero-delay timer on the application object.
 */
#include "heap_release.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QTimer>

namespace app::HeapRelease {

namespace {
constexpr int kHeapMmapThreshold = 32 * 1024 * 1024;
constexpr int kHeapTrimThreshold = 8 * 1024 * 1024;
}  // namespace

void fixThresholds() {
    mallopt(M_MMAP_THRESHOLD, kHeapMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
}

void releaseSoon() {
    if (auto* app = QCoreApplication::instance()) QTimer::singleShot(0, app, [] { releaseNow(); });
}

void releaseNow() { malloc_trim(0); }

}  // namespace app::HeapRelease
