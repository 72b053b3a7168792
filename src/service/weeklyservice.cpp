/*
 * Decides whether a refresh is due and carries it out, reporting through the optional info and
 * error functions. runWeeklyRefresh() first creates a control as a probe, then looks at the
 * weekday, and only on a Saturday creates a second control and gives it to a TfrmInitJVLink
 * worker. The outcome starts with the normal exit code, which changes only when a control cannot
 * be created or the worker throws.
 */
#include "service/weeklyservice.h"

#include <exception>

#include "base/clock.h"
#include "platform/datalinkcontrol.h"

namespace mirvek::service {

namespace {

// Reduces a missing factory, a null control and an exception to one case: a null result with the
// reason in *problem. On success *problem is not written.
std::unique_ptr<DataLinkControl> createOrNull(const ServiceEnvironment &env, QString *problem)
{
    try {
        if (env.createControl) {
            auto control = env.createControl();
            if (control)
                return control;
        }
        *problem = QStringLiteral("JV-Linkがインストールされていません");
    } catch (const std::exception &e) {
        *problem = QString::fromLocal8Bit(e.what());
    } catch (...) {
        *problem = QStringLiteral("不明な例外");
    }
    return nullptr;
}

} // namespace

ServiceOutcome runWeeklyRefresh(const ServiceEnvironment &env)
{
    const auto info = [&](const QString &line) {
        if (env.info)
            env.info(line);
    };
    const auto error = [&](const QString &line) {
        if (env.error)
            env.error(line);
    };
    ServiceOutcome outcome;
    QString problem;
    // Creating the control proves it is installed; it is kept until the end.
    const std::unique_ptr<DataLinkControl> probe = createOrNull(env, &problem);
    // This comes before the weekday check, so a missing JV-Link is reported on any day the program
    // runs.
    if (!probe) {
        error(QStringLiteral("JV-Link（JVDTLab.JVLink）を作成できません：%1").arg(problem));
        outcome.exitCode = ExitFailure;
        return outcome;
    }

    const QDateTime clockNow = env.clock->now();
    // An override replaces only the day; the time of day still comes from the clock, and the
    // seven-day span is counted back from the combined moment.
    const QDateTime now = env.date ? QDateTime(*env.date, clockNow.time()) : clockNow;
    if (now.date().dayOfWeek() != Qt::Saturday) {
        info(QStringLiteral("%1 は土曜日ではないため、キャッシュの更新は行いません")
                 .arg(now.date().toString(QStringLiteral("yyyy/MM/dd"))));
        return outcome;
    }

    const std::unique_ptr<DataLinkControl> control = createOrNull(env, &problem);
    if (!control) {
        error(QStringLiteral("JV-Link（JVDTLab.JVLink）を作成できません：%1").arg(problem));
        outcome.exitCode = ExitFailure;
        return outcome;
    }
    TfrmInitJVLink worker(*control, *env.clock, now, env.limits);
    info(QStringLiteral("JV-Linkキャッシュの更新を開始します（%1 以降のデータ）").arg(worker.fromTime()));
    outcome.refreshRan = true;
    try {
        worker.run([&](const RefreshResult &r) {
            if (isFailure(r))
                error(describeResult(r));
            else
                info(describeResult(r));
        });
    } catch (...) {
        // The worker keeps the control's errors to itself; anything else is
        // a fault of this program.
        error(QStringLiteral("キャッシュの更新中にエラーが発生しました"));
        // Keeps the results of the kinds that were finished before the exception.
        outcome.results = worker.results();
        outcome.exitCode = ExitFailure;
        return outcome;
    }
    outcome.results = worker.results();
    info(QStringLiteral("JV-Linkキャッシュの更新を終了しました"));
    return outcome;
}

} // namespace mirvek::service
