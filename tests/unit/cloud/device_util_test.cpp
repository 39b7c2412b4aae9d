// Device identification: the keyed hash of the machine id, and the texts built from system values.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "lib_account_api/account_api.h"
#include "lib_account_api/device_util.h"
#include "store/user_info.h"

using account::DeviceUtil;

TEST(DeviceId, KeyedHashOfTheMachineIdAsUuid) {
    // Computed independently: HMAC-SHA256(key = machine id bytes, "com.velmora.tallivox"), version 4.
    EXPECT_EQ(DeviceUtil::deriveDeviceId("0123456789abcdef0123456789abcdef\n", "com.velmora.tallivox"),
              "abb2ad2f-c6d4-4a7c-a0bf-4fadc244a6a9");
    // Changing only the second argument changes the id, so the hash is keyed on both inputs.
    EXPECT_NE(DeviceUtil::deriveDeviceId("0123456789abcdef0123456789abcdef", "other.app"),
              DeviceUtil::deriveDeviceId("0123456789abcdef0123456789abcdef", "com.velmora.tallivox"));
    // An empty id, "uninitialized" and a 16-character id each give the empty text rather than a
    // hash.
    for (const char* bad : {"", "uninitialized", "0123456789abcdef"})
        EXPECT_EQ(DeviceUtil::deriveDeviceId(bad, "a"), "");
}

TEST(DeviceId, StableCachedAndNeverTheRawId) {
    QTemporaryDir root;
    QDir().mkpath(root.filePath("etc"));
    QFile f(root.filePath("etc/machine-id"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789abcdef0123456789abcdef\n");
    f.close();
    // The machine id is now read below this folder; the last line sets the root back so later
    // tests see the real one.
    DeviceUtil::setRootForTest(root.path());
    const QString first = DeviceUtil::getDeviceId();
    EXPECT_EQ(first, "abb2ad2f-c6d4-4a7c-a0bf-4fadc244a6a9");
    // With the file gone the same id still comes back, which shows the first answer is kept.
    QFile::remove(root.filePath("etc/machine-id"));
    EXPECT_EQ(DeviceUtil::getDeviceId(), first);  // cached
    DeviceUtil::resetCacheForTest();
    EXPECT_EQ(DeviceUtil::getDeviceId(), "");  // no machine id: empty, and cached as such
    DeviceUtil::setRootForTest(QString());
}

TEST(DeviceId, WithoutAMachineIdTheAccountClientSendsTheEmptyText) {
    QTemporaryDir root;  // no etc/machine-id
    DeviceUtil::setRootForTest(root.path());
    DeviceUtil::resetCacheForTest();
    account::ConfigOptions options = account::ConfigOptions::fromBuildSettings();
    // devId is cleared so initWithConfigOptions must supply it, and with no machine id it stays
    // the empty text.
    options.requestBase.devId.clear();
    account::AccountAPI::getInstance().initWithConfigOptions(options);
    ASSERT_TRUE(account::AccountAPI::getInstance().configOptions());
    EXPECT_EQ(account::AccountAPI::getInstance().configOptions()->requestBase.devId, "");
    DeviceUtil::setRootForTest(QString());
    DeviceUtil::resetCacheForTest();
}

TEST(DeviceTexts, MemoryAndResolution) {
    // 17179869184 = 16 × 2^30 and 12884901888 = 12 × 2^30, so the divisor is 1024^3, shown with
    // two decimals.
    EXPECT_EQ(DeviceUtil::memoryText(17179869184), "16.00 GB");
    EXPECT_EQ(DeviceUtil::memoryText(12884901888), "12.00 GB");
    EXPECT_EQ(DeviceUtil::memoryText(0), "0.00 GB");
    // 2880 / 2 = 1440 and 1800 / 2 = 900; both argument orders give the smaller side first.
    EXPECT_EQ(DeviceUtil::resolutionText(2880, 1800, 2), "900*1440");
    EXPECT_EQ(DeviceUtil::resolutionText(1800, 2880, 2), "900*1440");
}

TEST(UserRecord, MaskedPhoneSurvivesClear) {
    app::UserInfo user;
    EXPECT_EQ(user.getMaskPhoneNumber(), "");
    user.phone = "13812345678";
    user.session = "s";
    user.userId = "u";
    // clear empties session and userId but keeps phone, so the mask still shows the first three
    // and last four digits.
    user.clear();
    EXPECT_FALSE(user.session);
    EXPECT_FALSE(user.userId);
    EXPECT_EQ(user.getMaskPhoneNumber(), "138****5678");
}
