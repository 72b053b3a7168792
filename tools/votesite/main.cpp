/*
 * Builds a VoteSite with one account from the command line, starts it and prints the address and
 * settings a client needs. Each account option has a default, so it also runs without arguments.
 * After the start the event loop serves the requests; a port that cannot be opened ends the
 * program with exit code 1.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "votesite.h"

// The fake voting site as a program, for demos: serves 127.0.0.1 until stopped.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirvek-votesite"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("カード投票ライブラリの試験用投票サイト（127.0.0.1 のみ。実際の投票・入出金は一切行いません）"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("待ち受けるポート（0 = 空いているもの）"),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption card(QStringLiteral("card"), QStringLiteral("カード番号（12桁）"),
        QStringLiteral("number"), QStringLiteral("123456789012"));
    const QCommandLineOption birth(QStringLiteral("birth"), QStringLiteral("生年月日（yyyymmdd）"),
        QStringLiteral("date"), QStringLiteral("19800101"));
    const QCommandLineOption pin(
        QStringLiteral("pin"), QStringLiteral("暗証番号（4桁）"), QStringLiteral("pin"), QStringLiteral("1234"));
    const QCommandLineOption balance(
        QStringLiteral("balance"), QStringLiteral("投票用残高（円）"), QStringLiteral("yen"), QStringLiteral("100000"));
    const QCommandLineOption ledger(
        QStringLiteral("ledger"), QStringLiteral("受け付けた買い目を追記する台帳ファイル"), QStringLiteral("file"));
    const QCommandLineOption noNotices(
        QStringLiteral("no-notices"), QStringLiteral("「重要なお知らせ」画面を出さない"));
    parser.addOptions({ port, card, birth, pin, balance, ledger, noNotices });
    parser.process(app);

    mirvek::votesite::VoteSite site;
    mirvek::votesite::Account account;
    account.cardNumber = parser.value(card);
    account.birthDate = parser.value(birth);
    account.pin = parser.value(pin);
    account.balance = parser.value(balance).toLongLong();
    site.addAccount(account);
    // The switch turns the page off, so its value is inverted.
    site.faults().notices = !parser.isSet(noNotices);
    if (parser.isSet(ledger))
        site.setLedgerFile(parser.value(ledger));
    QTextStream out(stdout);
    // Text that is not a number converts to 0, which picks a free port.
    if (!site.listen(static_cast<quint16>(parser.value(port).toUInt()))) {
        QTextStream(stderr) << QStringLiteral("ポート %1 で待ち受けできません。\n").arg(parser.value(port));
        return 1;
    }
    // The address comes from the site, not from the option, as port 0 is replaced by the real one.
    out << QStringLiteral("投票サイト（試験用）: %1/sp/umaca/\n").arg(site.origin().toString());
    out << QStringLiteral("cardvote.ini の [Site] に UmacaUrl=%1 と IpatUrl=%1 を書いてください。\n")
               .arg(site.origin().toString());
    // exec() does not return while the site runs, so buffered text would stay unseen without this.
    out.flush();
    return app.exec();
}
