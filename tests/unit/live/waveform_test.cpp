// Waveform levels, the scrolling ring and its picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "components/waveform_painter/waveform_painter.h"
#include "components/waveform_painter/waveform_painter_logic.h"
#include "models/usb/pcm_data_event.h"
#include "utils/event_util.h"

#include <QCoreApplication>

using namespace app;

namespace {

// A block of one sample value repeated (16-bit little-endian).
QByteArray constantBlock(int sample, int samples = 320) {
    QByteArray b;
    for (int i = 0; i < samples; ++i) b.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    return b;
}

QByteArray toneBlock(double amplitude, double frequency, int samples = 1600) {
    QByteArray b;
    for (int i = 0; i < samples; ++i) {
        int s = int(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / 16000)));
        b.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
    }
    return b;
}

void advanceSlot(WaveformPainterLogic& logic) {
    for (int i = 0; i < 16; ++i) logic.tick();
}

}  // namespace

TEST(WaveformLevels, PeakAndLevelFollowTheCurve) {
    struct Row {
        QByteArray block;
        double level;
    } rows[] = {
        {constantBlock(3), 0},                       // 0.0001 of full scale
        {constantBlock(10), std::pow(0.0005, 0.4)},  // 0.0003: raised to the floor
        {constantBlock(-32768), 1.0},                // full scale
        {constantBlock(16384), std::pow(0.5, 0.4)},
        {toneBlock(0.5, 1000), std::pow(0.5, 0.4)},           // a known tone's peak
        {QByteArray("\x00\x40\x7f", 3), std::pow(0.5, 0.4)},  // odd last byte ignored
    };
    for (const Row& row : rows)
        EXPECT_NEAR(WaveformPainterLogic::levelOf(WaveformPainterLogic::peakOf(row.block)), row.level, 2e-3);
}

TEST(WaveformRing, SlotsTakeTheFirstBlockSmoothedAndForetellTheNext) {
    WaveformPainterLogic logic;
    logic.onInit();
    const QList<qreal>& a = logic.state()->amplitudes();

    logic.handlePcm(constantBlock(-32768));  // level 1 in slot 0
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_DOUBLE_EQ(a[1], 0.7);  // foretaste of the next two
    EXPECT_DOUBLE_EQ(a[2], 0.4);
    logic.handlePcm(constantBlock(0));  // a second block in the same slot changes nothing
    EXPECT_DOUBLE_EQ(a[0], 1.0);

    for (int slot = 1; slot <= 3; ++slot) {
        advanceSlot(logic);
        EXPECT_EQ(logic.state()->currentIndex(), slot);
        logic.handlePcm(constantBlock(0));
    }
    EXPECT_NEAR(a[1], 1.0 / 3, 1e-9);  // weights 1, 2 over levels 1, 0
    EXPECT_NEAR(a[2], 1.0 / 6, 1e-9);  // weights 1, 2, 3 over 1, 0, 0
    EXPECT_DOUBLE_EQ(a[3], 0.0);

    // A level of 0 foretells nothing; 0.5 goes into empty slots as 0.35 and 0.2.
    WaveformPainterLogic fresh;
    fresh.onInit();
    fresh.handlePcm(constantBlock(0));
    EXPECT_DOUBLE_EQ(fresh.state()->amplitudes()[1], 0.0);
    advanceSlot(fresh);
    // Smoothing over (0, x) with weights 1, 2 gives 2x/3; pick x so the result is 0.5.
    const int sample = int(std::lround(std::pow(0.75, 2.5) * 32768));
    fresh.handlePcm(constantBlock(sample));
    EXPECT_NEAR(fresh.state()->amplitudes()[1], 0.5, 1e-3);
    EXPECT_NEAR(fresh.state()->amplitudes()[2], 0.35, 1e-3);
    EXPECT_NEAR(fresh.state()->amplitudes()[3], 0.2, 1e-3);
}

TEST(WaveformRing, TheIndexWrapsAndPauseStopsTheScroll) {
    WaveformPainterLogic logic;
    logic.onInit();
    for (int i = 0; i < 199 * 16; ++i) logic.tick();
    EXPECT_EQ(logic.state()->currentIndex(), 199);
    logic.handlePcm(constantBlock(16384));
    logic.pause();
    logic.tick();
    EXPECT_EQ(logic.state()->scrollOffset(), 0);
    logic.resume();
    advanceSlot(logic);
    EXPECT_EQ(logic.state()->currentIndex(), 0);
    const qreal before = logic.state()->amplitudes()[0];  // prefilled from slot 199
    logic.handlePcm(constantBlock(-32768));               // the wrapped slot measures again
    EXPECT_NE(logic.state()->amplitudes()[0], before);
    logic.onClose();
}

TEST(WaveformPicture, BarsDotsAndPlayhead) {
    WaveformPainter::Picture picture;
    picture.amplitudes = QList<qreal>(200, 0.0);
    picture.amplitudes[10] = 1.0;
    picture.amplitudes[9] = 0.5;
    picture.currentIndex = 10;
    picture.scrollOffset = 4;
    picture.maxBarHeight = 208;
    picture.minBarHeight = 8;
    picture.spacing = 8;
    QImage image(600, 240, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        WaveformPainter::paintWaveform(p, image.size(), picture);
    }
    image.save(QString::fromLocal8Bit(qgetenv("TALLIVOX_SCREENSHOTS")).isEmpty()
                   ? QStringLiteral("/dev/null")
                   : QString::fromLocal8Bit(qgetenv("TALLIVOX_SCREENSHOTS")) + "/waveform.png",
               "PNG");
    const QRgb white = QColor(Qt::white).rgb();
    EXPECT_EQ(QColor(image.pixel(535, 120)).red(), 0xE2);  // the red playhead at 600 - 64.5
    // Bars stand 4 points left of their places (the scroll offset), 10 points apart.
    EXPECT_NE(image.pixel(531, 20), white);  // the current slot, full level clamped to 208
    EXPECT_EQ(image.pixel(531, 10), white);
    EXPECT_EQ(image.pixel(521, 50), white);  // the slot before, half level: 120 tall
    EXPECT_NE(image.pixel(521, 70), white);
    EXPECT_NE(image.pixel(511, 120), white);  // an empty slot keeps the minimum height
    EXPECT_EQ(image.pixel(511, 110), white);
    EXPECT_NE(image.pixel(545, 120), white);  // a dot of the time to come
    EXPECT_EQ(image.pixel(545, 110), white);
}

TEST(WaveformRing, ListensToThePcmEventsOnlyWhileOpen) {
    EventUtil::resetForTest();
    WaveformPainterLogic logic;
    logic.onInit();
    EventUtil::publishEvent(PcmDataEvent{constantBlock(-32768)});
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(logic.state()->amplitudes()[0], 1.0);

    logic.onClose();
    advanceSlot(logic);
    EventUtil::publishEvent(PcmDataEvent{constantBlock(16384)});
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(logic.state()->amplitudes()[1], 0.7);  // only the foretaste, no new level
    EventUtil::resetForTest();
}
