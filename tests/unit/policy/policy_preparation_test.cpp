// Agreement texts are prepared on a worker, one at a time in the whole program; a stop ends a
// preparation at its next check, and a cancelled one never answers.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "components/policy/policy_document.h"
#include "components/policy/policy_html.h"
#include "components/policy/policy_preparation.h"
#include "thread_names.h"

using app::PolicyHtml;
using app::PolicyPreparation;

namespace {

int preparationWorkers() { return threadsNamed(PolicyPreparation::kThreadName); }

// Many short clauses: the walk over them asks for a stop again and again.
QString manyClauses() { return QString("<p>第一条 条款内容</p>").repeated(1000); }

// End tags that close nothing keep the parser busy for a while (tenths of a second) before it
// hands over its tree.
QString slowToParse() { return QString("<span>").repeated(9900) + "条款" + QString("</b>").repeated(9900); }

}  // namespace

TEST(PolicyPreparation, AStopEndsThePreparationAtItsNextCheck) {
    for (int stopAt : {1, 2, 3}) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        const PolicyHtml::Prepared prepared = PolicyHtml::prepared(manyClauses(), [&] { return ++asked >= stopAt; });
        EXPECT_TRUE(prepared.stopped);
        EXPECT_FALSE(prepared.document) << "nothing is built once a stop was asked";
        EXPECT_EQ(prepared.refusal, "");
        EXPECT_LE(asked, stopAt + 1);
    }
    const PolicyHtml::Prepared whole = PolicyHtml::prepared(manyClauses(), [] { return false; });
    EXPECT_FALSE(whole.stopped);
    ASSERT_TRUE(whole.document);
    EXPECT_TRUE(whole.document->toPlainText().contains("条款内容"));
}

// A stop is heard while the text is still parsed: the parser used to read a text to its end
// (seconds for the slowest) before anything asked. Here the parse builds thousands of elements
// and the walk after it would meet only one (what an object holds is dropped whole).
TEST(PolicyPreparation, AStopEndsTheParse) {
    const QString html = "<object>" + QString("<p>条款内容</p>").repeated(5000) + "</object><p>正文</p>";
    int asked = 0;
    const PolicyHtml::Prepared prepared = PolicyHtml::prepared(html, [&] { return ++asked >= 1; });
    EXPECT_TRUE(prepared.stopped);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(prepared.document);
}

// Texts handed over while another is prepared wait for it; one cancelled while it waits never
// starts, one cancelled while it runs never answers and its worker ends; no two workers ever run
// at once.
TEST(PolicyPreparation, OneWorkerAtATimeAndACancelledOneNeverAnswers) {
    int most = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, preparationWorkers()); });
    sampler.start(5);

    QStringList answered;
    const auto note = [&](const char* name) {
        return [&answered, name](PolicyHtml::Prepared prepared) {
            answered << QString("%1: %2").arg(name, prepared.document ? "shown" : prepared.refusal);
        };
    };
    PolicyPreparation slow(slowToParse(), note("slow"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return preparationWorkers() == 1; }, 5000));
    PolicyPreparation waitingThenShown("<p>平台协议</p>", note("waiting"), nullptr);
    auto cancelledWhileWaiting = std::make_unique<PolicyPreparation>("<p>隐私协议</p>", note("cancelled"), nullptr);
    PolicyPreparation last("<p>开源软件申明</p>", note("last"), nullptr);
    cancelledWhileWaiting.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 3; }, 20000)) << answered.join("; ").toStdString();
    EXPECT_EQ(answered, QStringList({"slow: shown", "waiting: shown", "last: shown"}));

    auto cancelledWhileRunning = std::make_unique<PolicyPreparation>(slowToParse(), note("running"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return preparationWorkers() == 1; }, 5000));
    cancelledWhileRunning.reset();
    ASSERT_TRUE(QTest::qWaitFor([] { return preparationWorkers() == 0; }, 5000));
    PolicyPreparation after("<p>平台协议</p>", note("after"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 4; }, 5000));
    // Each answer comes before the next worker starts: the cancelled ones had their turn.
    EXPECT_EQ(answered.last(), "after: shown");
    EXPECT_EQ(most, 1);
}
