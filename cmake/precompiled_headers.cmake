# Precompiled headers. Most of a source's compile time goes into parsing the Qt, standard library
# and JSON headers again; each group of targets with the same compile flags parses them once.
# Reuse (REUSE_FROM) needs the same flags and the same Qt modules, so every group has its own
# holder; a header listed here must be one most of the group's sources read anyway. GCC instantiates
# the templates a precompiled header's inline code uses in every source that takes it, so a
# template-heavy header that only some sources read (nlohmann/json.hpp: about a third of the
# library's sources, none of the compiled QML) costs more here than it saves.

# Qt Core and the standard library: every group.
set(TALLIVOX_PCH_CORE
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
    <optional> <set> <string> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
    <QPointer> <QRegularExpression> <QString> <QStringList> <QThread> <QTimer> <QUrl> <QVariant>
    <QVariantMap>)
# The library: QML registration and the compiled QML (qmlcachegen's sources), futures and the
# network.
set(TALLIVOX_PCH_APP ${TALLIVOX_PCH_CORE}
    <QColor> <QFuture> <QJSValue> <QLocale> <QNetworkAccessManager> <QNetworkReply> <QPromise>
    <QQmlComponent> <QQmlContext> <QQmlEngine> <QtQml/qqmlprivate.h>)
# Tests add GoogleTest and Qt Test.
set(TALLIVOX_PCH_TEST <gtest/gtest.h> <QSignalSpy> <QTemporaryDir> <QTest>)
