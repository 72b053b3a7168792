// The desktop keyring backend of SecretStore (built when QtKeychain is found).
#include "platform/secretstore.h"

#ifdef MIRVEK_HAVE_KEYCHAIN

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>

#include <qt6keychain/keychain.h>

namespace mirvek {
namespace {

const QString kService = QStringLiteral("MIRVEK");
// Asking a keyring that is not there must not hold up the start for long.
constexpr int kProbeTimeoutMs = 2000;
constexpr int kJobTimeoutMs = 15000;

struct JobOutcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text;
};

// Runs a keychain job to its end (or the time-out) while events keep running.
// The job deletes itself when it finishes, even after a time-out.
JobOutcome runJob(QKeychain::Job *job, int timeoutMs)
{
    auto outcome = std::make_shared<JobOutcome>();
    if (!QCoreApplication::instance()) {
        delete job;
        outcome->errorString = QStringLiteral("no application object");
        return *outcome;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text file in place of a keyring
    QEventLoop loop;
    // The loop is the context object: a job that finishes after the time-out finds
    // the connection gone and touches nothing that no longer exists.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job *j) {
        outcome->finished = true;
        outcome->error = j->error();
        outcome->errorString = j->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            outcome->text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished)
        loop.exec();
    if (!outcome->finished)
        outcome->errorString = QStringLiteral("time-out");
    return *outcome;
}

class KeychainSecretStore : public SecretStore
{
public:
    QString backendName() const override { return QStringLiteral("キーリング"); }
    bool isPersistent() const override { return true; }

    bool read(const QString &name, QString *value, QString *error) override
    {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(name);
        const JobOutcome out = runJob(job, kJobTimeoutMs);
        if (value)
            value->clear();
        if (out.finished && out.error == QKeychain::EntryNotFound)
            return true;
        if (!out.finished || out.error != QKeychain::NoError) {
            if (error)
                *error = QStringLiteral("キーリングから読めません（%1）").arg(out.errorString);
            return false;
        }
        if (value)
            *value = out.text;
        return true;
    }

    bool write(const QString &name, const QString &value, QString *error) override
    {
        JobOutcome out;
        if (value.isEmpty()) {
            auto *job = new QKeychain::DeletePasswordJob(kService);
            job->setKey(name);
            out = runJob(job, kJobTimeoutMs);
            if (out.finished && out.error == QKeychain::EntryNotFound)
                return true;
        } else {
            auto *job = new QKeychain::WritePasswordJob(kService);
            job->setKey(name);
            job->setTextData(value);
            out = runJob(job, kJobTimeoutMs);
        }
        if (out.finished && out.error == QKeychain::NoError)
            return true;
        if (error)
            *error = QStringLiteral("キーリングに書き込めません（%1）").arg(out.errorString);
        return false;
    }
};

bool keyringAnswers()
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(QStringLiteral("__mirvek_probe__"));
    const JobOutcome out = runJob(job, kProbeTimeoutMs);
    return out.finished && (out.error == QKeychain::NoError || out.error == QKeychain::EntryNotFound);
}

} // namespace

std::unique_ptr<SecretStore> openKeyringSecretStore()
{
    if (keyringAnswers())
        return std::make_unique<KeychainSecretStore>();
    return nullptr;
}

} // namespace mirvek

#endif // MIRVEK_HAVE_KEYCHAIN
