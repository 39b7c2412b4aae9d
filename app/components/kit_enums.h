#pragma once
// Enumerations of the control kit, shared by C++ and QML. QML reads enumeration values only when
// they begin with a capital letter, hence `ArrowDirection.Top` for the side called top.
#include <QObject>
#include <QQmlEngine>

namespace app {

namespace ArrowDirectionEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(ArrowDirection)
// The side of the target where a tooltip bubble sits.
enum Value { Top, Bottom, Left, Right };
Q_ENUM_NS(Value)
}  // namespace ArrowDirectionEnum
using ArrowDirection = ArrowDirectionEnum::Value;

namespace VelmoraElevatedButtonTypeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(VelmoraElevatedButtonType)
enum Value { Primary, Info, Danger };
Q_ENUM_NS(Value)
}  // namespace VelmoraElevatedButtonTypeEnum
using VelmoraElevatedButtonType = VelmoraElevatedButtonTypeEnum::Value;

namespace DialogActionAlignEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DialogActionAlign)
enum Value { Right };
Q_ENUM_NS(Value)
}  // namespace DialogActionAlignEnum
using DialogActionAlign = DialogActionAlignEnum::Value;

namespace ConfirmDialogTypeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(ConfirmDialogType)
enum Value { Info, Warning, Error };
Q_ENUM_NS(Value)
}  // namespace ConfirmDialogTypeEnum
using ConfirmDialogType = ConfirmDialogTypeEnum::Value;

namespace FontSizeModeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(FontSizeMode)
// The three sizes of transcript text; the stored preference is the index.
enum Value { Small, Medium, Large };
Q_ENUM_NS(Value)
}  // namespace FontSizeModeEnum
using FontSizeMode = FontSizeModeEnum::Value;

}  // namespace app
