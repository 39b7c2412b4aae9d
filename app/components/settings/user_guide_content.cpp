/*
 * Builds the user guide once as a static list of blocks. A block is a heading, subheading, text or
 * picture, carrying a gap above it and the index of its section. blockList hands the same list to
 * QML as maps. Headings take their titles from sectionTitles, so a block's section number matches
 * the title's index there.
 */
#include "user_guide_content.h"

namespace app {
namespace {
// The first heading's gap, kept apart from the gap between later headings.
constexpr int kFirstHeadingGap = 24;
constexpr int kHeadingGap = 32;
// The default gap between blocks.
constexpr int kBlockGap = 12;
// Given to the block that follows a picture.
constexpr int kAfterPictureGap = 20;
}  // namespace

UserGuideContent* UserGuideContent::create(QQmlEngine*, QJSEngine*) {
    static UserGuideContent* content = new UserGuideContent;  // lives for the process
    QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
    return content;
}

QStringList UserGuideContent::sectionTitles() {
    return {QStringLiteral("如何开启电脑内录"), QStringLiteral("录音模式"), QStringLiteral("录音类型")};
}

const QList<GuideBlock>& UserGuideContent::blocks() {
    // The lambda runs on the first call only. Later calls return the same list.
    static const QList<GuideBlock> list = [] {
        const QStringList titles = sectionTitles();
        using K = GuideBlockKind;
        // Picture 3 becomes "assets/images/settings/guide_3.png". Its shown height is given, and
        // its gap is always kBlockGap.
        auto picture = [](int n, int height, int section) {
            return GuideBlock{K::Picture, QStringLiteral("assets/images/settings/guide_%1.png").arg(n), height,
                              kBlockGap, section};
        };
        // Texts have no height of their own. Their gap defaults to kBlockGap.
        auto text = [](const char* value, int section, int gap = kBlockGap) {
            return GuideBlock{K::Text, QString::fromUtf8(value), 0, gap, section};
        };
        auto sub = [](const char* value, int section, int gap) {
            return GuideBlock{K::SubHeading, QString::fromUtf8(value), 0, gap, section};
        };
        // Fields in order: kind, text, height, gap above, section. Each heading's section number
        // matches the titles index it reads.
        return QList<GuideBlock>{
            {K::Heading, titles[0], 0, kFirstHeadingGap, 0},
            text("1.将Orbelle与电脑USB连接，在录音笔屏幕上选择\"电脑内录\"选项。", 0, 16),
            picture(1, 180, 0),
            text("2.客户端识别到Orbelle设备连接，展示内录的录音选择。", 0, kAfterPictureGap),
            picture(2, 110, 0),
            text("3.选择需要的录音类型、录音模式，点击【开始】按钮，即可开始录音。", 0, kAfterPictureGap),
            picture(3, 184, 0),

            {K::Heading, titles[1], 0, kHeadingGap, 1},
            sub("会议模式", 1, 16),
            text("·适用于线上会议、小组讨论、团队会议等场景的录音需求。", 1),
            text("·会议模式不仅可录制电脑上的声音，也可以录制现场的声音。", 1),
            text("·可通过录音页面的\"麦克风\"按钮的开启或关闭控制现场的声音是否被录制。", 1),
            picture(4, 100, 1),
            sub("音视频模式", 1, kAfterPictureGap),
            text("·适用于线上课程、讲座,学习培训等场景的录音需求。", 1),

            {K::Heading, titles[2], 0, kHeadingGap, 2},
            sub("录音转写", 2, 16),
            text("·支持中文（含方言》、英语、日语、韩语、俄语、西班牙语、德语、法语、越南语、意大利语、阿拉伯语、"
                 "藏语、维吾尔语的在线转写。",
                 2),
            picture(5, 218, 2),
            sub("同声转译", 2, kAfterPictureGap),
            text("·主要针对会议、学习交流等跨语言场景，可以实现边听边看的需求。", 2),
            text("·支持中文与英语、日语、韩语、俄语、德语、法语、西班牙语、越南语、意大利语、阿拉伯语、藏语、"
                 "维吾尔语的互译。",
                 2),
            picture(6, 218, 2),
        };
    }();
    return list;
}

QVariantList UserGuideContent::blockList() {
    QVariantList out;
    for (const GuideBlock& b : blocks())
        out << QVariantMap{{"kind", int(b.kind)},
                           {"text", b.text},
                           {"height", b.height},
                           {"gapAbove", b.gapAbove},
                           {"section", b.section}};
    return out;
}

}  // namespace app
