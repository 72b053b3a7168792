/*
 * Takes a packed result code apart and turns the parts into Japanese display lines. The split is
 * plain decimal arithmetic, each part then goes through its own lookup, and the joined text is
 * what the exported error function hands out. Values without a case still produce a line that
 * shows the number, so a constant added to the header but not here remains readable. Nothing is
 * stored between calls, so they may come in any order.
 */
#include "cardvote/codes.h"

#include <cstdlib>

namespace mirvek::cardvote {

// Cuts the digits from the left: -3115002 becomes screen 31, step 15 and reason 2. A bare -4 has
// only a reason.
CodeParts splitCode(int code)
{
    // Widening before taking the absolute value keeps INT_MIN defined. The remainder drops digits
    // above the seventh, which holds the screen to 0 through 99.
    const long long value = std::llabs(static_cast<long long>(code)) % 10000000LL;
    CodeParts parts;
    parts.screen = static_cast<int>(value / 100000);
    parts.step = static_cast<int>(value / 1000 % 100);
    parts.reason = static_cast<int>(value % 1000);
    return parts;
}

QString screenText(int screen)
{
    switch (screen) {
    case Screen::BetsSent:
        return QStringLiteral("画面：買い目送信時");
    case Screen::TotalSent:
        return QStringLiteral("画面：合計金額送信時");
    case Screen::ResultRead:
        return QStringLiteral("画面：投票結果受信時");
    case Screen::Other:
        return QStringLiteral("画面：その他");
    default:
        // Padded to the two digits the code uses, so an unknown screen 5 shows as 05.
        return QStringLiteral("画面：(%1)").arg(screen, 2, 10, QLatin1Char('0'));
    }
}

QString stepText(int step)
{
    switch (step) {
    case Step::CredentialCheck:
        return QStringLiteral("処理：認証コードチェック");
    case Step::Conversion:
        return QStringLiteral("処理：投票パラメタ変換");
    case Step::BrowserCreation:
        return QStringLiteral("処理：IEオブジェクト生成");
    case Step::TopPage:
        return QStringLiteral("処理：トップページへのアクセス");
    case Step::Login:
        return QStringLiteral("処理：ログイン");
    case Step::Notices:
        return QStringLiteral("処理：お知らせページ通過");
    case Step::Menu:
        return QStringLiteral("処理：メインメニュー");
    case Step::Vote:
        return QStringLiteral("処理：投票");
    case Step::Total:
        return QStringLiteral("処理：合計金額");
    case Step::VoteResult:
        return QStringLiteral("処理：投票結果");
    case Step::InquiryLogin:
        return QStringLiteral("処理：照会ログイン");
    case Step::Inquiry:
        return QStringLiteral("処理：照会");
    default:
        return QStringLiteral("不明(%1)").arg(step, 2, 10, QLatin1Char('0'));
    }
}

QString reasonText(int reason)
{
    switch (reason) {
    case Reason::Ok:
        return QStringLiteral("結果コード：正常");
    case Reason::NoData:
        return QStringLiteral("理由：パラメタにデータがありません");
    case Reason::Timeout:
        return QStringLiteral("理由：通信タイムオーバーとなりました");
    case Reason::AccessFailed:
        return QStringLiteral("理由：アクセスに失敗しました");
    case Reason::BadParameter:
        return QStringLiteral("理由：パラメタが不正です");
    case Reason::SiteUnreachable:
        return QStringLiteral("理由：IPATサイトにアクセスできませんでした。有効な時刻かどうかをご確認下さい。");
    case Reason::LoginFailed:
        return QStringLiteral("理由：ログインに失敗しました。アカウントをご確認いただくか、再試行して下さい。");
    case Reason::LimitExceeded:
        return QStringLiteral("理由：購入限度額を超過しました。購入限度額をご確認下さい。");
    case Reason::BetCountExceeded:
        return QStringLiteral("理由：投票ベット数の上限を超過しました。残ベット数をご確認下さい。");
    case Reason::AllClosed:
        return QStringLiteral("理由：全件が締切でした。");
    case Reason::NotAccepted:
        return QStringLiteral("理由：締切または取消により、投票は受け付けられませんでした。");
    case Reason::UnknownRejection:
        // This reason holds a line break of its own, so the result is two lines of text even from
        // reasonLine.
        return QStringLiteral(
            "理由：原因を特定できないエラーでお申し込みの投票は受け付けられませんでした。\r\n"
            "これまでの投票内容を必ずＩＰＡＴ照会メニューまたはＰＡＴサービスセンターにてご確認ください。");
    case Reason::General:
        return QStringLiteral("理由：エラー全般（原因が特定できません）");
    case Reason::Cancelled:
        return QStringLiteral("理由：キャンセルされました");
    case Reason::Unexpected:
        return QStringLiteral("理由：予期せぬエラーが発生しました");
    default:
        // Three digits here, as the reason is the widest part: 7 shows as 007.
        return QStringLiteral("理由：不明(%1)").arg(reason, 3, 10, QLatin1Char('0'));
    }
}

QString errorInfoText(int code)
{
    if (code == 0)
        return {};
    const CodeParts parts = splitCode(code);
    QString text = QStringLiteral("IPAT連携エラー詳細");
    const QString crlf = QStringLiteral("\r\n");
    // A zero part means that level added nothing to the code, so it is skipped; -4 gives the
    // heading and the reason line only.
    if (parts.screen != 0)
        text += crlf + screenText(parts.screen);
    if (parts.step != 0)
        text += crlf + stepText(parts.step);
    if (parts.reason != 0)
        text += crlf + reasonText(parts.reason);
    return text;
}

// Unlike errorInfoText, this gives the normal-result line for 0 and not an empty string.
QString reasonLine(int code)
{
    return reasonText(splitCode(code).reason);
}

} // namespace mirvek::cardvote
