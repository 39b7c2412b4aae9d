#pragma once
// What C++ and the QML dialog frames agree on: the kind of a shared dialog, the icon of its
// frame and the answer its buttons give. QML reads enumeration values only when they begin with
// a capital letter.
#include <QObject>
#include <QQmlEngine>

namespace app {

namespace DialogIconTypeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DialogIconType)
enum Value { Info, Warn, None };
Q_ENUM_NS(Value)
}  // namespace DialogIconTypeEnum
using DialogIconType = DialogIconTypeEnum::Value;

// The dialogs that the window's root knows how to draw.
namespace DialogKindEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DialogKind)
enum Value { Common, Logout, Agreement, UserGuide, Update, Feedback, Policy, UpdateNotice, ForceUpdate };
Q_ENUM_NS(Value)
}  // namespace DialogKindEnum
using DialogKind = DialogKindEnum::Value;

// The button a dialog was answered with. Close is the close icon. The update window also answers
// Dismiss (closes, nothing else) and CancelDownload (closes, then cancels the download).
namespace DialogAnswerEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DialogAnswer)
enum Value { Close, Cancel, Confirm, SaveBoth, Replace, StartDownload, Install, Dismiss, CancelDownload };
Q_ENUM_NS(Value)
}  // namespace DialogAnswerEnum
using DialogAnswer = DialogAnswerEnum::Value;

}  // namespace app
