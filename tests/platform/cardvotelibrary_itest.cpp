#include <gtest/gtest.h>

#include "platform/cardvotelibrary.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

QString builtLibrary()
{
    return QStringLiteral(MIRVEK_BINARY_DIR "/src/cardvote/libcardvote.so");
}

} // namespace

// The binding loads the library built here by name, frees every out string
// through the library, and says which file it could not use.
TEST(CardvoteLibrary, BindsTheBuiltLibraryAndNamesAMissingOne)
{
    CardvoteLibrary missing;
    EXPECT_FALSE(missing.load(QStringLiteral("/nonexistent/libcardvote.so")));
    EXPECT_TRUE(missing.error().contains(QStringLiteral("/nonexistent/libcardvote.so"))) << qPrintable(missing.error());
    EXPECT_EQ(missing.bet(0, {}, {}, {}, QStringLiteral("x"), 1).code, -999);

    CardvoteLibrary library;
    ASSERT_TRUE(library.load(builtLibrary())) << qPrintable(library.error());
    // No bet record: refused before anything else happens.
    const CardBetResult none = library.bet(
        0, QStringLiteral("123456789012"), QStringLiteral("19800101"), QStringLiteral("1234"), QString(), 1);
    EXPECT_EQ(none.code, -4);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(library.errorInfo(-12011),
        QStringLiteral("IPAT連携エラー詳細\r\n処理：ログイン\r\n"
                       "理由：ログインに失敗しました。アカウントをご確認いただくか、再試行して下さい。"));
    EXPECT_TRUE(library.errorInfo(0).isEmpty());
}
