#pragma once

#include <QString>

#include <array>

#include "app/config.h"

namespace mirvek {

/** The field a check of the account values failed on (the dialog focuses it). */
enum class AccountField {
    None,
    InetId,
    KanyushaNo,
    AnshoNo,
    ParsNo,
    CardNo,
    Birthday,
    CardAnshoNo,
    Id, ///< the ID of an index provider's account
    Password, ///< its password
};

/** The first failure of a check of account values; ok() when there was none. */
struct AccountCheck
{
    QString message; ///< the Japanese text shown to the user; empty when every check passed
    int account = 0; ///< 1..5 an IPAT row, 6 the card (provider checks leave 0)
    AccountField field = AccountField::None;
    bool ok() const { return message.isEmpty(); }
};

/**
 * Checks the voting accounts as the account dialog does on OK, in its order:
 * every IPAT row with any of its four codes filled (INET-ID and 加入者番号 8
 * characters, 暗証番号 and P-ARS番号 4), then the card when it is ticked (card
 * number 12, birthday 8, 暗証番号 4), then a ticked IPAT row with an empty
 * code. A row with all four codes empty is not checked. The window program
 * and the console command share this one function, so both refuse the same
 * values with the same words.
 */
AccountCheck checkVotingAccounts(const std::array<IpatAccount, 5> &ipat, const UmacaAccount &card);

/** Whether any account is ticked ("使用"); without one the dialog asks before it closes. */
bool anyAccountSelected(const std::array<IpatAccount, 5> &ipat, const UmacaAccount &card);

/** The question asked when no account is ticked. */
QString noAccountSelectedQuestion();

/** Index data providers whose account the user enters: A (1), B (2) and C (3). */
enum class IndexProvider { A = 1, B = 2, C = 3 };

/** Longest ID and password the account entry dialog takes. */
inline constexpr int ProviderIdMaxLength = 80;
inline constexpr int ProviderPasswordMaxLength = 12;

/**
 * Checks an index provider's ID and password as the account entry dialog does
 * on "登録": an ID of 3 characters or fewer is refused, so is a password
 * shorter than 6 characters (provider B) or 4 (A and C). Values longer than
 * the dialog's fields take are refused with the same words.
 */
AccountCheck checkProviderAccount(IndexProvider provider, const QString &id, const QString &password);

/** The secret-store names of a provider's ID and password ("TankyuID", "TalvorinPass", ...). */
QString providerIdName(IndexProvider provider);
QString providerPasswordName(IndexProvider provider);

} // namespace mirvek
