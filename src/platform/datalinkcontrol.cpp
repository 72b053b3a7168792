/*
 * Translates the numeric results and version text of the two data services into wording for
 * display, and sorts out which codes end an import. The functions keep no state and depend only on
 * their arguments. The family matters only where the services differ in a name or in a code's
 * meaning. Texts and stopping codes sit in two separate switches, so a new code may need an entry
 * in both.
 */
#include "platform/datalinkcontrol.h"

namespace mirvek {

// Each identifier is 34 ASCII characters long, within the 64 bytes beyond which the control
// answers -102.
QString dataLinkSoftwareId(DataLinkFamily family)
{
    return family == DataLinkFamily::JV ? QStringLiteral("SA480213/SD772064/MIRVEK/Ver.1.1.4")
                                        : QStringLiteral("SA904382/SD615749/MIRVEK/Ver.1.1.4");
}

// Gives a text for every int: a code without a case, such as -104 or any positive number, falls
// through to the general wording at the end.
QString dataLinkResultText(DataLinkFamily family, int code)
{
    const bool jv = family == DataLinkFamily::JV;
    switch (code) {
    case 0:
        return QStringLiteral("正常");
    case -1:
        return QStringLiteral("該当データなし");
    case -2:
        return QStringLiteral("セットアップダイアログでキャンセルが押された");
    case -3:
        // Only the NV family has a text for this code; for JV the break leads to the general
        // wording.
        if (!jv)
            return QStringLiteral("NVReadエラー。ファイルダウンロード中。少し待ってから再開してください。");
        break;
    case -100:
        return QStringLiteral("パラメタが不正あるいはレジストリへの保存に失敗");
    case -101:
        return QStringLiteral("sidが設定されていない");
    case -102:
        return QStringLiteral("sidが64byteを超えている");
    case -103:
        return QStringLiteral("sidが不正");
    case -111:
        return QStringLiteral("dataspecパラメタが不正");
    case -112:
        return QStringLiteral("fromdateパラメタが不正");
    case -113:
        return QStringLiteral("todateパラメタが不正");
    case -114:
        return QStringLiteral("keyパラメタが不正");
    case -115:
        return QStringLiteral("optionパラメタが不正");
    case -116:
        return QStringLiteral("dataspecとoptionの組み合わせが不正");
    case -201:
        return jv ? QStringLiteral("JVInitが行われていない") : QStringLiteral("NVInitが行われていない");
    case -202:
        return jv ? QStringLiteral("前回のJVOpen/JVRTOpenに対してJVCloseが呼ばれていない")
                  : QStringLiteral("前回のNVOpen/NVRTOpenに対してNVCloseが呼ばれていない");
    case -203:
        return jv ? QStringLiteral("JVOpenが行われていない") : QStringLiteral("NVOpenが行われていない");
    case -211:
        return QStringLiteral("レジストリ内容が不正");
    case -301:
        return QStringLiteral("認証エラー");
    case -302:
        return QStringLiteral("サービスキーの有効期限切れ");
    case -303:
        return QStringLiteral("サービスキーが設定されていない");
    case -304:
        return jv ? QStringLiteral("JRAレーシングビュアー連携機能認証エラー")
                  : QStringLiteral("NARレーシングビュアー連携機能認証エラー");
    case -401:
        return jv ? QStringLiteral("JV-Link内部エラー") : QStringLiteral("UmaConn内部エラー");
    case -402:
        return QStringLiteral("ダウンロードしたファイルが異常（サイズ=0）");
    case -403:
        return QStringLiteral("ダウンロードしたファイルが異常（データ内容）");
    case -411:
        return QStringLiteral("サーバエラー（HTTPステータス404NotFound）");
    case -412:
        return QStringLiteral("サーバエラー（HTTPステータス403Forbidden）");
    case -413:
        return QStringLiteral("サーバエラー（HTTPステータス200,403,404以外）");
    case -421:
        return QStringLiteral("サーバエラー（サーバの応答が不正）");
    case -431:
        return QStringLiteral("サーバエラー（サーバアプリケーション内部エラー）");
    case -501:
        return QStringLiteral("セットアップ処理においてCD-ROMが無効");
    case -502:
        return QStringLiteral("ダウンロード失敗");
    case -503:
        return QStringLiteral("ファイルが見つからない");
    case -504:
        return QStringLiteral("サーバメンテナンス中");
    case -999:
        return QStringLiteral("TalVorin固有のエラー");
    default:
        break;
    }
    return QStringLiteral("その他エラー");
}

QString dataLinkCodeText(DataLinkFamily family, int code)
{
    // For example, -1 becomes "-1 （該当データなし）".
    return QString::number(code) + QStringLiteral(" （") + dataLinkResultText(family, code) + QStringLiteral("）");
}

// Codes without a case count as not stopping. That covers 0, -1 (no data), -2 (cancelled) and -3,
// which for NV only asks to try again later, but also the parameter errors -100 and -111 to -116,
// as well as -304 and -999.
bool isDataLinkStoppingError(int code)
{
    switch (code) {
    case -101:
    case -102:
    case -103:
    case -201:
    case -202:
    case -203:
    case -211:
    case -301:
    case -302:
    case -303:
    case -401:
    case -402:
    case -403:
    case -411:
    case -412:
    case -413:
    case -421:
    case -431:
    case -501:
    case -502:
    case -503:
    case -504:
        return true;
    default:
        return false;
    }
}

QString dataLinkVersionCaption(DataLinkFamily family, const QString &version)
{
    const QString prefix = family == DataLinkFamily::JV ? QStringLiteral("JV-Link : ") : QStringLiteral("UmaConn : ");
    // A shorter text is shown unchanged, which also keeps the picks below within range. Otherwise
    // the first character is dropped and the next three are joined by dots: "0451" gives "4.5.1".
    // Characters after the fourth are ignored.
    if (version.size() < 4)
        return prefix + version;
    return prefix + version.mid(1, 1) + QLatin1Char('.') + version.mid(2, 1) + QLatin1Char('.') + version.mid(3, 1);
}

} // namespace mirvek
