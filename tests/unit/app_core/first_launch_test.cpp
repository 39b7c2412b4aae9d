#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "temp_home.h"
#include "utils/first_startup_util.h"

using app::MacOsFirstLaunchChecker;

namespace {
// A folder of the test's own, so that what one test leaves at the marker's place is not another's.
QString folder() {
    QString dir = testing_support::temporaryHome() + "/" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/VelmoraRecorder";
    QDir().mkpath(dir);
    return dir;
}
}  // namespace

TEST(FirstLaunch, MarkerIsSeenOnceAndDeleted) {
    QString marker = folder() + "/install_info.txt";
    EXPECT_FALSE(MacOsFirstLaunchChecker::isFirstLaunch(marker));
    QFile(marker).open(QIODevice::WriteOnly);
    EXPECT_TRUE(MacOsFirstLaunchChecker::isFirstLaunch(marker));
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(MacOsFirstLaunchChecker::isFirstLaunch(marker));
}

TEST(FirstLaunch, LinksAndOtherKindsOfFileAreNotAMarker) {
    QString target = testing_support::temporaryHome() + "/precious.txt";
    QFile(target).open(QIODevice::WriteOnly);
    QString marker = folder() + "/install_info.txt";
    ASSERT_TRUE(QFile::link(target, marker));
    EXPECT_FALSE(MacOsFirstLaunchChecker::isFirstLaunch(marker));
    EXPECT_TRUE(QFile::exists(target));

    QFile::remove(marker);
    QDir().mkpath(marker);  // a folder under the marker's name
    EXPECT_FALSE(MacOsFirstLaunchChecker::isFirstLaunch(marker));

    // A linked folder on the way to the marker is refused too.
    QString real = testing_support::temporaryHome() + "/real";
    QDir().mkpath(real);
    QFile(real + "/install_info.txt").open(QIODevice::WriteOnly);
    QString linkedFolder = testing_support::temporaryHome() + "/linked";
    ASSERT_TRUE(QFile::link(real, linkedFolder));
    EXPECT_FALSE(MacOsFirstLaunchChecker::isFirstLaunch(linkedFolder + "/install_info.txt"));
    EXPECT_TRUE(QFile::exists(real + "/install_info.txt"));
}
