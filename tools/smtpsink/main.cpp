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

// Set by the signal handler and read by the timer in main; the only state the two share.
std::atomic<bool> g_stop { false };

// Does no more than set the flag, because Qt calls such as quit() are not allowed inside a signal
// handler.
void onSignal(int)
{
    g_stop = true;
}

// Flushes after each line, so a program reading through a pipe sees it at once.
void print(FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

const char *const Usage
    = "使い方: mirvek-smtpsink --dir フォルダ [--port N] [--port-file ファイル]\n"
      "       mirvek-smtpsink --show ファイル\n"
      "       mirvek-smtpsink --help | --version\n"
      "127.0.0.1 でメールを受け取る SMTP サーバーです（ログインなし）。SIGINT か SIGTERM まで待ち受け、\n"
      "受け取ったメールを1通ずつ mail-NNNN.eml としてフォルダに書き、件名をデコードして標準出力に表示します。\n"
      "  --dir フォルダ        受け取ったメールの置き場所（無ければ作ります）\n"
      "  --port N              待ち受けるポート（既定 0：空いているポート）\n"
      "  --port-file ファイル  待ち受けを始めたらポート番号を書きます\n"
      "  --show ファイル       保存したメールの件名と本文をデコードして表示します\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dir, portFile, show;
    quint16 port = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Moves i on to the value, so the loop does not take it for an option and args[i] names it
        // afterwards. A missing value ends the program with code 2, as other usage errors do;
        // failures at run time give 1.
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
        } else if (a == QLatin1String("--version")) {
            print(stdout, QStringLiteral("mirvek-smtpsink " MIRVEK_VERSION));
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
            // toUInt already refuses text and negative numbers, so only the upper limit needs a
            // check.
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

    // --show wins over the server options: it prints the one mail and returns without listening.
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
    // Folder and callback are set before listen(), so they are in place for the first mail.
    sink.setMailFolder(dir);
    sink.setMailSink([](const SinkMail &mail, const QString &file) {
        print(stdout, QFileInfo(file).fileName() + QStringLiteral("  ") + mail.subject());
    });
    if (sink.listen(port) == 0) {
        print(stderr, QStringLiteral("127.0.0.1 で待ち受けできません"));
        return 1;
    }
    if (!portFile.isEmpty()) {
        // Written only after listen(), when a port requested as 0 has become a real number.
        // QSaveFile puts the file in place on commit(), so a script waiting for it never reads
        // half a number.
        QSaveFile out(portFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(sink.port()) + '\n') < 0 || !out.commit()) {
            print(stderr, QStringLiteral("ポートファイルを書けません: ") + portFile);
            return 1;
        }
    }
    print(stderr, QStringLiteral("待ち受け中: 127.0.0.1:") + QString::number(sink.port()));

    // Until these calls run, both signals keep their default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer poll;
    // Carries the flag into the event loop, where quit() is allowed. A stop therefore takes up to
    // about 100 ms to be noticed.
    QObject::connect(&poll, &QTimer::timeout, &app, [&app] {
        if (g_stop)
            app.quit();
    });
    poll.start(100);
    return app.exec();
}
