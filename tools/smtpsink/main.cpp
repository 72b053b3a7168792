// A local SMTP server that keeps what it receives: each message goes to a
// file of its own in a folder, and its decoded subject to standard output.
// It listens on 127.0.0.1 only, so nothing outside this machine can use it.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "smtpsink.h"

using namespace mirvek;

namespace {

std::atomic<bool> g_stop { false };

void onSignal(int)
{
    g_stop = true;
}

void print(FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

const char *const Usage = "mirvek-smtpsink --dir DIR [--port N] [--port-file FILE]\n"
                          "mirvek-smtpsink --show FILE\n"
                          "\n"
                          "Receives mail on 127.0.0.1 (SMTP, no login) until SIGINT or SIGTERM: each message is\n"
                          "written to DIR as mail-NNNN.eml and its decoded subject printed on standard output.\n"
                          "  --dir DIR        folder for the received messages (created when missing)\n"
                          "  --port N         port to listen on (default 0: any free port)\n"
                          "  --port-file FILE the port is written there once the server listens\n"
                          "  --show FILE      prints a saved message decoded: subject, then the body\n"
                          "  -h, --help       this text\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dir, portFile, show;
    quint16 port = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                print(stderr, a + QStringLiteral(" には値が必要です"));
                std::exit(2);
            }
            return args[++i];
        };
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == QLatin1String("--dir")) {
            dir = value();
        } else if (a == QLatin1String("--port-file")) {
            portFile = value();
        } else if (a == QLatin1String("--show")) {
            show = value();
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            const uint n = value().toUInt(&ok);
            if (!ok || n > 65535) {
                print(stderr, QStringLiteral("ポート番号が正しくありません: ") + args[i]);
                return 2;
            }
            port = static_cast<quint16>(n);
        } else {
            print(stderr, QStringLiteral("不明なオプション: ") + a);
            std::fputs(Usage, stderr);
            return 2;
        }
    }

    if (!show.isEmpty()) {
        QFile file(show);
        if (!file.open(QIODevice::ReadOnly)) {
            print(stderr, QStringLiteral("メールを読めません: ") + show);
            return 1;
        }
        SinkMail mail;
        mail.data = file.readAll();
        print(stdout, QStringLiteral("Subject: ") + mail.subject());
        print(stdout, QString());
        print(stdout, mail.body().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return 0;
    }
    if (dir.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (!QDir().mkpath(dir)) {
        print(stderr, QStringLiteral("フォルダを作れません: ") + dir);
        return 1;
    }

    SmtpSink sink;
    sink.setMailFolder(dir);
    sink.setMailSink([](const SinkMail &mail, const QString &file) {
        print(stdout, QFileInfo(file).fileName() + QStringLiteral("  ") + mail.subject());
    });
    if (sink.listen(port) == 0) {
        print(stderr, QStringLiteral("127.0.0.1 で待ち受けできません"));
        return 1;
    }
    if (!portFile.isEmpty()) {
        QSaveFile out(portFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(sink.port()) + '\n') < 0 || !out.commit()) {
            print(stderr, QStringLiteral("ポートファイルを書けません: ") + portFile);
            return 1;
        }
    }
    print(stderr, QStringLiteral("待ち受け中: 127.0.0.1:") + QString::number(sink.port()));

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&app] {
        if (g_stop)
            app.quit();
    });
    poll.start(100);
    return app.exec();
}
