#pragma once
// Runs one disabled case of the running test program in a process of its own, for a case whose
// end is the program's end: it must end normally, with exit code 0. What it printed (both
// channels) goes to `said`. Use with ASSERT_NO_FATAL_FAILURE.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include "loaded_machine.h"

namespace testing_support {

inline void runChildCaseToItsEnd(const QString& caseName, QByteArray* said) {
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + caseName});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(kLoadedMachineWaitMs));
    *said = program.readAllStandardOutput() + program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << said->constData();
    EXPECT_EQ(program.exitCode(), 0) << said->constData();
}

}  // namespace testing_support
