#pragma once
// What a transcript document that cannot be read whole still holds: the segments it begins with,
// and the text of every segment in it, the one a power cut tore in the middle included. A recovery
// decides with it whether the file may give way to a transcript written anew: only when nothing
// of it would be lost.
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/struct/segment.h"

namespace app {

struct DamagedDocument {
    QList<Segment> segments;  // the whole segments before the first one that is not
    QStringList texts;        // the text of every segment found, whole or torn
    // True when the file is the beginning of a document and nothing more: everything it holds is
    // in `segments` and `texts`. False for anything else (garbled in the middle, unreadable).
    bool onlyCutShort = false;

    static DamagedDocument read(QByteArrayView bytes);
    // The file's bytes up to the readers' bound; a file that cannot be read is not understood.
    static DamagedDocument readFile(const QString& path);
};

}  // namespace app
