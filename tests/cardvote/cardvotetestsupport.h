#pragma once

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "base/sjis.h"
#include "base/clock.h"
#include "cardvote/environment.h"
#include "cardvote/views.h"
#include "cardvote/votewindow.h"
#include "cardvote/webbrowser.h"
#include "platform/secretstore.h"
#include "votesite.h"

namespace mirvek::cardvote::test {

/** Values in memory, as a store the host program would pass. */
class TestSecretStore : public SecretStore
{
public:
    QString backendName() const override { return QStringLiteral("test"); }
    bool isPersistent() const override { return false; }
    bool read(const QString &name, QString *value, QString * = nullptr) override
    {
        *value = m_values.value(name);
        return true;
    }
    bool write(const QString &name, const QString &value, QString * = nullptr) override
    {
        m_values.insert(name, value);
        return true;
    }

private:
    QHash<QString, QString> m_values;
};

inline const QString kCard = QStringLiteral("123456789012");
inline const QString kBirth = QStringLiteral("19800101");
inline const QString kPin = QStringLiteral("7395");

/** Windows that record what they were told and press buttons as scripted. */
class ScriptedUi : public CardvoteUi
{
public:
    bool interactiveMode = false;
    bool pressSendOnTotal = true;
    bool pressCloseWhenDone = true;
    /** Keeps pressing "投票送信" at every message after the first press (an impatient user). */
    bool pressSendAgain = false;
    /** Presses the waiting window's "キャンセル" once this many messages were shown (-1: never). */
    int cancelAfterMessages = -1;
    QList<bool> answers; ///< answers to questions, in order (missing: yes)
    QStringList informations;
    QStringList warnings;
    QStringList questions;
    QStringList waitMessages;
    QStringList voteCaptions;

    bool interactive() const override { return interactiveMode; }
    std::unique_ptr<WaitView> createWaitView() override { return std::make_unique<Wait>(*this); }
    std::unique_ptr<VoteView> createVoteView(VoteWindow &controller, bool) override
    {
        return std::make_unique<Vote>(*this, controller);
    }
    void information(const QString &text) override { informations << text; }
    void warning(const QString &text) override { warnings << text; }
    bool question(const QString &text, bool) override
    {
        questions << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }

private:
    class Wait : public WaitView
    {
    public:
        explicit Wait(ScriptedUi &ui)
            : m_ui(ui)
        { }
        void addMessage(const QString &line) override { m_ui.waitMessages << line; }
        void showPage(const QString &, const QString &) override { }
        bool cancelRequested() const override
        {
            return m_ui.cancelAfterMessages >= 0 && m_ui.waitMessages.size() >= m_ui.cancelAfterMessages;
        }
        void close() override { }

    private:
        ScriptedUi &m_ui;
    };
    class Vote : public VoteView
    {
    public:
        Vote(ScriptedUi &ui, VoteWindow &controller)
            : m_ui(ui)
            , m_controller(controller)
        { }
        void setCaption(const QString &caption) override { m_ui.voteCaptions << caption; }
        void setStatusPanel(int, const QString &) override { }
        void addMessage(const QString &line) override
        {
            if (m_ui.pressSendAgain)
                m_controller.pressSend();
            if (!m_controller.isAutomatic() && m_ui.pressCloseWhenDone
                && line.contains(QStringLiteral("投票されました")))
                m_controller.pressClose();
        }
        void setAmount(qint64) override { }
        void setVoteGroupVisible(bool) override { }
        void setSendEnabled(bool enabled, bool) override
        {
            if (!enabled || m_controller.isAutomatic())
                return;
            if (m_ui.pressSendOnTotal)
                m_controller.pressSend();
            else if (m_ui.pressCloseWhenDone)
                m_controller.pressClose();
        }
        void setCloseEnabled(bool enabled) override
        {
            // A user closes a window that shows an error.
            if (enabled && !m_controller.isAutomatic() && m_ui.pressCloseWhenDone)
                m_controller.pressClose();
        }
        void setBusy(bool) override { }
        void setRows(const QList<KaimeInfo> &) override { }
        void showPage(const QString &, const QString &) override { }
        bool place() override { return true; }
        void close() override { }

    private:
        ScriptedUi &m_ui;
        VoteWindow &m_controller;
    };
};

/**
 * A program folder, the fake site with one account, a manual clock and
 * scripted windows. While a request is on the wire the clock's waits block on
 * real socket events (never on a timer), so manual time moves only as fast as
 * the site answers; a request the site holds lets manual time run freely.
 */
class SiteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(site.listen());
        votesite::Account account;
        account.cardNumber = kCard;
        account.birthDate = kBirth;
        account.pin = kPin;
        account.balance = 100000;
        account.todaysRefunds = 2500;
        account.purchasable = 900;
        site.addAccount(account);
        env.programFolder = m_dir.path();
        env.programFileName = QStringLiteral("mirvek");
        env.clock = &clock;
        env.ui = &ui;
        env.secrets = &secrets;
        env.sites.umacaOrigin = site.origin();
        env.sites.ipatOrigin = site.origin();
        clock.setWaitHook([this](const QDateTime &) { pumpNetwork(); });
    }

    void pumpNetwork()
    {
        if (WebBrowser::requestsInFlight() == 0 || site.stalledRequests() > 0)
            return;
        QEventLoop loop;
        QTimer cap;
        cap.setSingleShot(true);
        QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
        cap.start(5000);
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }

    /** Lets the site notice that the requests it held were dropped (before the next case). */
    void releaseStalled()
    {
        site.faults().stall.clear();
        for (int i = 0; i < 100 && site.stalledRequests() > 0; ++i) {
            QEventLoop loop;
            QTimer cap;
            cap.setSingleShot(true);
            QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
            cap.start(50);
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    QString folder() const { return m_dir.path(); }

    /** All lines of every file below IpatLog (decoded). */
    QString allLogs() const
    {
        QString text;
        QList<QString> pending { QDir(m_dir.path()).filePath(QStringLiteral("IpatLog")) };
        while (!pending.isEmpty()) {
            const QDir dir(pending.takeFirst());
            for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (info.isDir()) {
                    pending << info.filePath();
                    continue;
                }
                QFile file(info.filePath());
                if (file.open(QIODevice::ReadOnly))
                    text += sjis::toUnicode(file.readAll());
            }
        }
        return text;
    }

    /** A card record of today's date at a course and race; method 0, 単勝 horse h, stake in 100 yen. */
    QString cardRecord(const QString &course, int race, int horse, int stake = 1, char type = '1') const
    {
        QString mask(54, QLatin1Char('0'));
        mask[horse - 1] = QLatin1Char('1');
        const QDate day = clock.now().date();
        return QStringLiteral("0") + day.toString(QStringLiteral("MMdd")) + course
            + QStringLiteral("%1").arg(race, 2, 10, QLatin1Char('0')) + QLatin1Char('0') + QLatin1Char(type) + mask
            + QStringLiteral("%1").arg(stake, 5, 10, QLatin1Char('0')) + QStringLiteral("00");
    }

    QString win5Record(int firstHorse, int stake = 1) const
    {
        QString masks(90, QLatin1Char('0'));
        for (int leg = 0; leg < 5; ++leg)
            masks[leg * 18 + (firstHorse + leg - 1) % 18] = QLatin1Char('1');
        const QDate day = clock.now().date();
        return QStringLiteral("0") + day.toString(QStringLiteral("MMdd")) + QStringLiteral("050100") + masks
            + QStringLiteral("%1").arg(stake, 4, 10, QLatin1Char('0')) + QStringLiteral("00");
    }

    QTemporaryDir m_dir;
    votesite::VoteSite site;
    ManualClock clock { QDateTime(QDate(2025, 6, 1), QTime(10, 0)) };
    ScriptedUi ui;
    TestSecretStore secrets;
    Environment env;
};

} // namespace mirvek::cardvote::test
