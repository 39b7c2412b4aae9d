#pragma once
// The About panel: a new floating window each time, destroyed when closed.
#include <QObject>
#include <QString>

class QQmlEngine;

namespace host {

// The application's version text, "1.0.0" when none is set.
QString aboutVersionText();
// Creates and shows one panel; returns it (owned by itself: it deletes itself when closed).
QObject* showCustomAboutPanel(QQmlEngine* engine, const QString& name, const QString& version,
                              const QString& smallPrint);

}  // namespace host
