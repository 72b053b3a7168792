/*
 * Checks account values by length and tick state, and names the secret-store entries for provider
 * accounts. Each check returns at its first failure, so the order of the tests decides which
 * message and field the user sees. Success is a default AccountCheck, whose empty message makes
 * ok() true. Nothing is stored between calls.
 */
#include "app/accountcheck.h"

namespace mirvek {
namespace {

// The message must not be empty, or ok() would report the failure as a pass.
AccountCheck failure(const char *message, int account, AccountField field)
{
    return AccountCheck { QString::fromUtf8(message), account, field };
}

} // namespace

AccountCheck checkVotingAccounts(const std::array<IpatAccount, 5> &ipat, const UmacaAccount &card)
{
    for (int n = 1; n <= 5; ++n) {
        const IpatAccount &a = ipat[n - 1];
        // The tick is not consulted here: one filled code is enough to have an unticked row
        // checked.
        if (a.inetId.isEmpty() && a.kanyushaNo.isEmpty() && a.anshoNo.isEmpty() && a.parsNo.isEmpty())
            continue;
        if (a.inetId.size() != 8)
            return failure("INET-IDは8文字でなければなりません", n, AccountField::InetId);
        if (a.kanyushaNo.size() != 8)
            return failure("加入者番号は8文字でなければなりません", n, AccountField::KanyushaNo);
        if (a.anshoNo.size() != 4)
            return failure("暗証番号は4文字でなければなりません", n, AccountField::AnshoNo);
        if (a.parsNo.size() != 4)
            return failure("P-ARS番号は4文字でなければなりません", n, AccountField::ParsNo);
    }
    // Unlike the rows above, an unticked card is skipped even when it holds values.
    if (card.selected) {
        if (card.cardNo.size() != 12)
            return failure("カード番号は12文字でなければなりません", 6, AccountField::CardNo);
        if (card.birthday.size() != 8)
            return failure("生年月日は8文字でなければなりません", 6, AccountField::Birthday);
        if (card.anshoNo.size() != 4)
            return failure("暗証番号は4文字でなければなりません", 6, AccountField::CardAnshoNo);
    }
    // Rows reaching this pass are either complete or wholly blank, since the first loop refused
    // partly filled ones. A failure here therefore means a ticked blank row, reported on its
    // INET-ID.
    for (int n = 1; n <= 5; ++n) {
        const IpatAccount &a = ipat[n - 1];
        if (!a.selected)
            continue;
        const std::pair<const QString *, AccountField> codes[] = {
            { &a.inetId, AccountField::InetId },
            { &a.kanyushaNo, AccountField::KanyushaNo },
            { &a.anshoNo, AccountField::AnshoNo },
            { &a.parsNo, AccountField::ParsNo },
        };
        for (const auto &[code, field] : codes) {
            if (code->isEmpty())
                return failure("選択された口座の項目に不備があります", n, field);
        }
    }
    return {};
}

bool anyAccountSelected(const std::array<IpatAccount, 5> &ipat, const UmacaAccount &card)
{
    for (const IpatAccount &a : ipat) {
        if (a.selected)
            return true;
    }
    return card.selected;
}

QString noAccountSelectedQuestion()
{
    return QStringLiteral("使用する口座が選択されていませんが終了しますか？");
}

AccountCheck checkProviderAccount(IndexProvider provider, const QString &id, const QString &password)
{
    if (id.size() <= 3 || id.size() > ProviderIdMaxLength)
        return failure("IDの桁数が不正です", 0, AccountField::Id);
    // A password of 5 characters passes for A and C but fails for B.
    const int shortest = provider == IndexProvider::B ? 6 : 4;
    if (password.size() < shortest || password.size() > ProviderPasswordMaxLength)
        return failure("パスワードの桁数が不正です", 0, AccountField::Password);
    return {};
}

// Values are found under these exact strings, so a changed name no longer reaches what was stored
// under the old one.
QString providerIdName(IndexProvider provider)
{
    switch (provider) {
    case IndexProvider::A:
        return QStringLiteral("TankyuID");
    case IndexProvider::B:
        return QStringLiteral("TalvorinID");
    case IndexProvider::C:
        return QStringLiteral("MultiCrossID");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the name is then a
    // null string.
    return {};
}

QString providerPasswordName(IndexProvider provider)
{
    switch (provider) {
    case IndexProvider::A:
        return QStringLiteral("TankyuPass");
    case IndexProvider::B:
        return QStringLiteral("TalvorinPass");
    case IndexProvider::C:
        return QStringLiteral("MultiCrossPass");
    }
    return {};
}

} // namespace mirvek
