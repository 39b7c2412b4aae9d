#pragma once
// The block of stored sentences the detail screens' benchmarks build their transcripts from:
// 2,000 sentences of 60 ideographs, 3 s apart. With `breakEvery`, every such sentence ends its
// paragraph; without it no sentence carries a line break, so repeated blocks stay one paragraph.
#include <QList>

#include "models/struct/segment.h"

inline QList<app::Segment> sentenceBlock(int breakEvery) {
    QList<app::Segment> block;
    for (int i = 0; i < 2000; ++i) {
        const bool breaks = breakEvery > 0 && i % breakEvery == breakEvery - 1;
        block.append({QString(60, QChar(0x4E00 + i % 2000)) + (breaks ? QStringLiteral("。\n") : QStringLiteral("。")),
                      app::Attribute({.isFinal = true,
                                      .shorthandStart = i * 3000,
                                      .shorthandEnd = i * 3000 + 2800,
                                      .shorthandLanguage = "cn",
                                      .color = "#00040A"})});
    }
    return block;
}
