/*
 * Checks how a failure code becomes readable text, and how codes are put together and taken apart.
 * A code is a negative number that holds a two-digit screen, a two-digit step and a three-digit
 * reason, and 0 means success. The first test reads that layout through the texts, the second
 * through the arithmetic, so a change to the layout has to satisfy both.
 */
#include <gtest/gtest.h>

#include "cardvote/codes.h"

using namespace mirvek::cardvote;

namespace {

struct CodeCase
{
    int code;
    const char16_t *text;
};

} // namespace

TEST(CardvoteCodes, DetailTextNamesScreenStepAndReason)
{
    // -3216901 splits into screen 32, step 16 and reason 901. A part that is zero drops its line,
    // as -21000 has no reason, while an unknown non-zero part is printed as its number, as in
    // -4598777.
    const CodeCase cases[] = {
        { 0, u"" },
        { -12011,
            u"IPAT連携エラー詳細\r\n処理：ログイン\r\n理由：ログインに失敗しました。アカウントをご確認いただくか、再試"
            u"行して下さい。" },
        { -3216901, u"IPAT連携エラー詳細\r\n画面：合計金額送信時\r\n処理：合計金額\r\n理由：キャンセルされました" },
        { -11002, u"IPAT連携エラー詳細\r\n処理：トップページへのアクセス\r\n理由：通信タイムオーバーとなりました" },
        { -11005,
            u"IPAT連携エラー詳細\r\n処理：トップページへのアクセス\r\n理由：IPATサイトにアクセスできませんでした。有効"
            u"な時刻かどうかをご確認下さい。" },
        { -1900, u"IPAT連携エラー詳細\r\n処理：認証コードチェック\r\n理由：エラー全般（原因が特定できません）" },
        { -2001, u"IPAT連携エラー詳細\r\n処理：投票パラメタ変換\r\n理由：パラメタにデータがありません" },
        { -3900, u"IPAT連携エラー詳細\r\n処理：IEオブジェクト生成\r\n理由：エラー全般（原因が特定できません）" },
        { -4, u"IPAT連携エラー詳細\r\n理由：パラメタが不正です" },
        { -3317805, u"IPAT連携エラー詳細\r\n画面：投票結果受信時\r\n処理：投票結果\r\n理由：全件が締切でした。" },
        { -3115803,
            u"IPAT連携エラー詳細\r\n画面：買い目送信時\r\n処理：投票\r\n理由：購入限度額を超過しました。購入限度額をご"
            u"確認下さい。" },
        { -3915804,
            u"IPAT連携エラー詳細\r\n画面：その他\r\n処理：投票\r\n理由：投票ベット数の上限を超過しました。残ベット数を"
            u"ご確認下さい。" },
        { -3117891,
            u"IPAT連携エラー詳細\r\n画面：買い目送信時\r\n処理：投票結果\r\n理由：締切または取消により、投票は受け付け"
            u"られませんでした。" },
        { -3216899,
            u"IPAT連携エラー詳細\r\n画面：合計金額送信時\r\n処理：合計金額\r\n理由：原因を特定できないエラーでお申し込"
            u"みの投票は受け付けられませんでした。"
            u"\r\nこれまでの投票内容を必ずＩＰＡＴ照会メニューまたはＰＡＴサービスセンターにてご確認ください。" },
        { -13999, u"IPAT連携エラー詳細\r\n処理：お知らせページ通過\r\n理由：予期せぬエラーが発生しました" },
        { -14003, u"IPAT連携エラー詳細\r\n処理：メインメニュー\r\n理由：アクセスに失敗しました" },
        { -21000, u"IPAT連携エラー詳細\r\n処理：照会ログイン" },
        { -22900, u"IPAT連携エラー詳細\r\n処理：照会\r\n理由：エラー全般（原因が特定できません）" },
        { -16000, u"IPAT連携エラー詳細\r\n処理：合計金額" },
        { -4598777, u"IPAT連携エラー詳細\r\n画面：(45)\r\n不明(98)\r\n理由：不明(777)" },
        { -3100000, u"IPAT連携エラー詳細\r\n画面：買い目送信時" },
    };
    for (const CodeCase &c : cases)
        EXPECT_EQ(errorInfoText(c.code), QString::fromUtf16(c.text)) << c.code;
}

TEST(CardvoteCodes, FailuresCarryTheirStepAndScreenOutwards)
{
    // A bare reason gains its step: 12 * 1000 + 2 gives -12002. Success stays 0 in any step, so
    // wrapping a result never turns it into a failure.
    EXPECT_EQ(inStep(-2, Step::Login), -12002);
    EXPECT_EQ(inStep(-3, Step::Menu), -14003);
    EXPECT_EQ(inStep(0, Step::Menu), 0);
    EXPECT_EQ(failureCode(Reason::Cancelled, Step::Total, Screen::TotalSent), -3216901);
    const CodeParts parts = splitCode(-3216901);
    EXPECT_EQ(parts.screen, 32);
    EXPECT_EQ(parts.step, 16);
    EXPECT_EQ(parts.reason, 901);
}
