#pragma once
// The user guide's text and pictures: three sections of headings, sub-headings, texts and
// pictures, in reading order, with the gap above each block.
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace app {

namespace GuideBlockKindEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(GuideBlockKind)
enum Value { Heading, SubHeading, Text, Picture };
Q_ENUM_NS(Value)
}  // namespace GuideBlockKindEnum
using GuideBlockKind = GuideBlockKindEnum::Value;

struct GuideBlock {
    GuideBlockKind kind;
    QString text;    // the picture's asset path for a picture
    int height = 0;  // pictures only
    int gapAbove = 12;
    int section = 0;  // the section it belongs to
};

class UserGuideContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList sectionTitles READ sectionTitles CONSTANT)
    // [{kind, text, height, gapAbove, section}] in reading order.
    Q_PROPERTY(QVariantList blocks READ blockList CONSTANT)
public:
    static UserGuideContent* create(QQmlEngine*, QJSEngine*);
    static QStringList sectionTitles();
    static const QList<GuideBlock>& blocks();
    static QVariantList blockList();

private:
    UserGuideContent() = default;
};

}  // namespace app
