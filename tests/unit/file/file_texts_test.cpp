// The row texts: sizes, speeds, durations and the keyword's marks in a name.
#include <gtest/gtest.h>

#include "pages/file/file_texts.h"
#include "utils/duration_util.h"

using app::FileTexts;

TEST(FileTexts, SizesSpeedsAndDurationsAtTheirBoundaries) {
    const std::pair<int64_t, const char*> sizes[] = {{0, "0.00B"},       {1023, "1023.0B"},
                                                     {1024, "1.0KB"},    {1048575, "1024.0KB"},
                                                     {1048576, "1.0MB"}, {5000000000, "4768.4MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(FileTexts::sizeText(bytes), text) << bytes;
    // Speeds below 1024 are whole numbers with no decimals. 1572864 is 1.5 × 1048576, so it is
    // shown as "1.5 MB/S".
    const std::pair<int64_t, const char*> speeds[] = {
        {0, "0 B/S"}, {1023, "1023 B/S"}, {1024, "1.0 KB/S"}, {1572864, "1.5 MB/S"}};
    for (const auto& [bps, text] : speeds) EXPECT_EQ(FileTexts::speedText(bps), text) << bps;
    // 3599000 ms is 59 min 59 s, which still fits mm:ss. One more second reaches a full hour and
    // switches the text to hh:mm:ss.
    EXPECT_EQ(app::DurationUtil::formatMilliseconds(3599000), "59:59");
    EXPECT_EQ(app::DurationUtil::formatMilliseconds(3600000), "01:00:00");
}

TEST(FileTexts, KeywordMarksFollowTheNameAsStoredWithoutOverlapsAndEscapeTheRest) {
    // The mark's colour text is this QColor written as lowercase hex.
    const QColor blue(0x05, 0x73, 0xE8);
    const QString on = "<font color=\"#0573e8\">";
    struct Case {
        QString name, keyword, styled;
    };
    // Matching ignores case, but the marked text keeps the name's own casing. After a match, the
    // search goes on past it, so "aaa" gets one mark and not two. An empty keyword marks nothing.
    // Spaces become &nbsp;.
    const Case cases[] = {
        {"xABab", "ab", "x" + on + "AB</font>" + on + "ab</font>"},
        {"aaa", "aa", on + "aa</font>a"},
        {"plain", "", "plain"},
        {"no match", "zz", "no&nbsp;match"},
        // A name is text, never markup.
        {"<b>bold</b> & co", "b",
         "&lt;" + on + "b</font>&gt;" + on + "b</font>old&lt;/" + on + "b</font>&gt;&nbsp;&amp;&nbsp;co"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTexts::nameStyled(c.name, c.keyword, blue), c.styled) << c.name.toStdString();
}

TEST(FileTexts, DeleteTitlesForOneAndSeveral) {
    // A single file is quoted by name. For several files the name is passed empty and the count is
    // shown instead.
    EXPECT_EQ(FileTexts::deleteTitle(1, "会议"), "是否删除：“会议”？");
    EXPECT_EQ(FileTexts::deleteTitle(3, ""), "是否删除：3个所选文件？");
    // The transferring variant uses a different colon and also quotes the count text.
    EXPECT_EQ(FileTexts::transferringDeleteTitle(1, "会议"), "是否删除: “会议”？");
    EXPECT_EQ(FileTexts::transferringDeleteTitle(2, ""), "是否删除: “2个所选文件”？");
}
